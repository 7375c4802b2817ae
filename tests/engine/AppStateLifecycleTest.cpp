/*
 * Checks how a session of AppState begins and ends: by toggle, by stop(), by a failure from one of
 * its parts, or by the model being destroyed. ModelFixture supplies the model with fakes and a
 * test clock, and the tests move that clock past the toggle guard before they toggle again.
 * Callbacks are often copied out of a fake first and called after their session is over, to show
 * that late events change nothing. Failures from other threads take effect once the main thread
 * runs.
 */
#include "ModelFixture.h"
#include "engine/EngineErrorText.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class AppStateLifecycleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toggleGuard_data();
    void toggleGuard();
    void stopAndFailOutsideTheGuard();
    void startPreparesTheSessionBeforeTheSecretLeaves();
    void stopWithoutASessionDoesNothing();
    void failureAfterTheSessionEndedIsIgnored();
    void earlierSessionsPlayerFailingLeavesTheNextSessionRunning();
    void failures_data();
    void failures();
    void stopReleasesEverything();
    void nextStartClearsTheError();
    void sourceChoice_data();
    void sourceChoice();
    void diagnosticTimer();
    void modelGoneBeforeItsWorkRuns();
};

void AppStateLifecycleTest::toggleGuard_data()
{
    // Times count from the start of the test, not from the previous click.
    QTest::addColumn<QList<int>>("clicksAtMs");
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("sessions");
    QTest::newRow("second click 0.3 s later is ignored") << QList<int> {0, 300} << true << 1;
    QTest::newRow("a click 0.7 s later stops") << QList<int> {0, 700} << false << 1;
    // The guard lasts 650 ms with the end free: a click at 649 is ignored, one at 650 counts.
    QTest::newRow("0.649 s is still guarded") << QList<int> {0, 649} << true << 1;
    QTest::newRow("0.65 s is free again") << QList<int> {0, 650} << false << 1;
    QTest::newRow("start, stop, start") << QList<int> {0, 700, 1400} << true << 2;
    // Only the click at 0 was accepted, so at 660 the guard is over. Had the ignored click at 600
    // restarted it, just 60 ms would have passed and the session would still run.
    QTest::newRow("ignored clicks do not extend the guard") << QList<int> {0, 300, 600, 660} << false << 1;
}

void AppStateLifecycleTest::toggleGuard()
{
    QFETCH(QList<int>, clicksAtMs);
    QFETCH(bool, running);
    QFETCH(int, sessions);
    ModelFixture f;
    AppState &model = f.make();
    int at = 0;
    for (int click : clicksAtMs) {
        // Turns the absolute times into steps: 0, 700, 1400 advance the clock by 0, 700 and 700
        // ms.
        f.scheduler.advance(std::chrono::milliseconds(click - at));
        at = click;
        model.toggle();
    }
    QCOMPARE(model.isRunning(), running);
    // Each start makes a player of its own, so the number of players tells how many sessions were
    // started.
    QCOMPARE(int(f.components.players.size()), sessions);
}

void AppStateLifecycleTest::stopAndFailOutsideTheGuard()
{
    ModelFixture f;
    AppState &model = f.make();
    model.toggle();
    // A failure within the guard still ends the session; the guard then ignores a toggle.
    f.runMain();
    f.secrets.failWith(0, QStringLiteral("Sign in to start translation"));
    QVERIFY(!model.isRunning());
    model.toggle();
    QVERIFY(!model.isRunning());
    // The clock has not moved since the first toggle, so this ends exactly the guard set there;
    // the failure in between did not renew it.
    f.scheduler.advance(650ms);
    model.toggle();
    QVERIFY(model.isRunning());
    // stop() at termination neither tests nor sets the guard.
    model.stop();
    QVERIFY(!model.isRunning());
    // The clock still stands at the moment of the last start. Had stop() cleared the guard, this
    // toggle would start a session.
    model.toggle();
    QVERIFY(!model.isRunning()); // still the guard of the start above
}

void AppStateLifecycleTest::startPreparesTheSessionBeforeTheSecretLeaves()
{
    ModelFixture f;
    AppState &model = f.make();
    // Set so that the start has something to undo: a new session opens the overlay uncollapsed.
    model.setOverlayCollapsed(true);
    model.setTargetLanguage(QStringLiteral("German"));
    QSignalSpy running(&model, &AppState::isRunningChanged);
    model.toggle();

    QCOMPARE(running.count(), 1);
    QVERIFY(model.isRunning());
    QCOMPARE(model.status(), EngineStatus::connecting);
    QVERIFY(!model.overlayCollapsed());
    QCOMPARE(f.overlay.calls, QStringList {"show"});
    QCOMPARE(f.overlay.shownFor, &model);
    QCOMPARE(model.currentSessionStartedAt(), f.clock.now());
    QCOMPARE(model.currentSessionActiveSeconds(), 0.0);
    // The volume is set before any sound can be queued, so the first chunk already plays at the
    // right level.
    QCOMPARE(f.lastPlayer().calls(), QStringList {"volume 0.2"});
    QVERIFY(f.lastCapturer().started);
    QVERIFY(f.lastCapturer().isMicrophone);
    // The request is a task of its own: it leaves once the current main-thread work is done.
    QVERIFY(f.secrets.requests.empty());
    f.runMain();
    QCOMPARE(f.secrets.requests.size(), std::size_t(1));
    QCOMPARE(f.secrets.requests[0].mode, TranslationMode::sync);
    QCOMPARE(f.secrets.requests[0].code, QStringLiteral("de"));
    // The request names the voice in sync mode too, here the one in force when none was chosen.
    QCOMPARE(f.secrets.requests[0].voice, QStringLiteral("marin"));
    QVERIFY(f.lockViolations().isEmpty());
}

void AppStateLifecycleTest::stopWithoutASessionDoesNothing()
{
    ModelFixture f;
    AppState &model = f.make();
    // Connected after the model is built, so only signals caused by stop() are counted.
    QSignalSpy status(&model, &AppState::statusChanged);
    model.stop();
    QCOMPARE(status.count(), 0);
    QVERIFY(f.overlay.calls.isEmpty());
    QVERIFY(f.usage.calls.empty());
    QCOMPARE(model.completedSessionCount(), 0);
}

void AppStateLifecycleTest::failureAfterTheSessionEndedIsIgnored()
{
    ModelFixture f;
    AppState &model = f.make();
    model.toggle();
    // Copied before the stop, so that a device error can arrive when its session is already over.
    const auto failure = f.lastCapturer().failure;
    f.scheduler.advance(1s);
    model.toggle();
    failure(QStringLiteral("no audio input device found"));
    f.runMain();
    // No error is a null string, not merely an empty one. The late failure must set neither the
    // text nor the error status.
    QVERIFY(model.errorMessage().isNull());
    QCOMPARE(model.status(), EngineStatus::idle);
    QVERIFY(f.logs.lines().filter(QStringLiteral("ERROR")).isEmpty());
}

void AppStateLifecycleTest::earlierSessionsPlayerFailingLeavesTheNextSessionRunning()
{
    ModelFixture f;
    AppState &model = f.make();
    model.toggle();
    // Belongs to the first session's player. A failure has to be matched to the session it came
    // from, since checking only that some session is running would end the second one.
    const auto oldFailure = f.lastPlayer().failure;
    f.scheduler.advance(1s);
    model.toggle();
    f.scheduler.advance(1s);
    model.toggle();
    // Makes sure that both toggles got past the guard and that a second session is really running
    // when the old player fails.
    QCOMPARE(f.components.players.size(), std::size_t(2));
    // The first session's player, still trying to start with a chunk it had queued.
    oldFailure(QStringLiteral("audio output failed to start: Connection refused"));
    f.runMain();
    QVERIFY(model.isRunning());
    QVERIFY(model.errorMessage().isNull());
    QVERIFY(f.logs.lines().filter(QStringLiteral("ERROR")).isEmpty());
    // The running session's own player still ends it.
    f.lastPlayer().failure(QStringLiteral("audio output failed to start: Connection refused"));
    f.runMain();
    QVERIFY(!model.isRunning());
    QCOMPARE(model.errorMessage(), QStringLiteral("audio output failed to start: Connection refused"));
}

void AppStateLifecycleTest::failures_data()
{
    QTest::addColumn<QString>("via");
    QTest::addColumn<QString>("text");
    // A failed session is kept in the history only if it was connected before, as in the last two
    // rows; the others fail while still connecting.
    QTest::addColumn<bool>("recorded");
    QTest::newRow("not signed in") << "secret"
                                   << "Sign in to start translation" << false;
    QTest::newRow("microphone denied") << "capturer"
                                       << "microphone access denied — enable it in System Settings → Privacy & Security"
                                       << false;
    QTest::newRow("capture from another thread") << "capturer thread"
                                                 << "audio capture failed: x" << false;
    QTest::newRow("connection lost after connecting") << "client"
                                                      << "connection lost" << true;
    QTest::newRow("player cannot start on the first translation")
        << "player"
        << "audio output failed to start: Connection refused" << true;
}

void AppStateLifecycleTest::failures()
{
    QFETCH(QString, via);
    QFETCH(QString, text);
    QFETCH(bool, recorded);
    ModelFixture f;
    AppState &model = f.make();
    model.toggle();
    QList<EngineStatus> statuses;
    // Connected after toggle(), so the connecting status of the start is not in the list and what
    // follows is the way to the error.
    connect(&model, &AppState::statusChanged, this, [&] { statuses.append(model.status()); });
    if (via == u"secret") {
        f.runMain();
        // The secret can fail only after its request has left, hence the run of the main thread
        // before it.
        f.secrets.failWith(0, text);
    } else if (via == u"capturer") {
        f.lastCapturer().failure(text);
        f.runMain();
    } else if (via == u"player") {
        f.answerSecret();
        f.confirm();
        f.scheduler.advance(2s);
        // The player reports from its own queue.
        const auto failure = f.lastPlayer().failure;
        QVERIFY(failure);
        // Joining shows only that the callback has returned. The session itself ends on the main
        // thread, in the runMain() below.
        std::thread([&] { failure(text); }).join();
        f.runMain();
    } else if (via == u"capturer thread") {
        const auto failure = f.lastCapturer().failure;
        std::thread([&] { failure(text); }).join();
        f.runMain();
    } else {
        f.answerSecret();
        f.confirm();
        // Lets some session time pass between the confirmation and the failure, so the session
        // that is recorded has a length.
        f.scheduler.advance(2s);
        f.lastClient().onError(text);
        f.runMain();
    }
    QVERIFY(!model.isRunning());
    QCOMPARE(model.status(), EngineStatus::error);
    // Straight to the error, without passing through idle on the way.
    QCOMPARE(statuses.last(), EngineStatus::error);
    QVERIFY(!statuses.contains(EngineStatus::idle));
    // A client secret's failure is the account's text, after the engine's word for what failed.
    const QString kept = via == u"secret" ? EngineErrorText::secretFailureLead.toString() + text : text;
    QCOMPARE(model.errorMessage(), kept);
    QCOMPARE(f.logs.count(QStringLiteral("ERROR: ") + kept), 1);
    QCOMPARE(model.sessionHistory().size(), recorded ? 1 : 0);
    // One show and one hide: the overlay is closed exactly once, whichever part failed.
    QCOMPARE(f.overlay.calls, (QStringList {"show", "hide"}));
    QVERIFY(f.lockViolations().isEmpty());
}

void AppStateLifecycleTest::stopReleasesEverything()
{
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    // Holding the client and the player keeps them alive after the model has let go of them, so
    // their last calls can still be read.
    std::shared_ptr<FakeTranslatorClient> client = f.components.clients.back();
    std::shared_ptr<FakePlayer> player = f.components.players.back();
    client->onTranscriptDelta(QStringLiteral("hello"));
    // Both levels are raised above zero first; otherwise the zeros after the stop would prove
    // nothing.
    f.captureLevel(0.5f);
    f.lastPlayer().level(0.3f);
    f.runMain();
    QCOMPARE(model.meter()->input(), 0.5f);
    QCOMPARE(model.meter()->output(), 0.3f);
    f.scheduler.advance(1s);

    model.toggle();
    QVERIFY(!model.isRunning());
    QCOMPARE(model.status(), EngineStatus::idle);
    QCOMPARE(f.components.capturerStops, 1);
    QCOMPARE(client->disconnectCount, 1);
    QCOMPARE(player->calls().last(), QStringLiteral("stop"));
    QCOMPARE(model.meter()->input(), 0.0f);
    QCOMPARE(model.meter()->output(), 0.0f);
    QCOMPARE(model.resumeBufferCount(), 0);
    // The transcript is the one thing here that outlives the stop, so the last words can still be
    // read.
    QCOMPARE(model.transcript(), QStringLiteral("hello"));
    QVERIFY(!model.currentSessionStartedAt().isValid());
    QCOMPARE(f.overlay.calls.last(), QStringLiteral("hide"));
    QVERIFY(f.lockViolations().isEmpty());
}

void AppStateLifecycleTest::nextStartClearsTheError()
{
    ModelFixture f;
    AppState &model = f.make();
    model.toggle();
    f.lastCapturer().failure(QStringLiteral("no audio input device found"));
    f.runMain();
    QCOMPARE(model.status(), EngineStatus::error);
    // The start's guard outlasts the failure, so without this second the toggle would be ignored
    // and the error would remain.
    f.scheduler.advance(1s);
    model.toggle();
    QVERIFY(model.errorMessage().isNull());
    QCOMPARE(model.status(), EngineStatus::connecting);
}

void AppStateLifecycleTest::sourceChoice_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("microphone");
    QTest::addColumn<QString>("recordedID");
    QTest::addColumn<QString>("recordedName");
    QTest::newRow("microphone") << "mic" << true << "mic"
                                << "MICROPHONE";
    QTest::newRow("system audio") << "system" << false << "system"
                                  << "SYSTEM AUDIO";
    // A choice that cannot be used falls back to the microphone. The record then names the
    // microphone, the source that was in fact captured, and not the text that was selected.
    QTest::newRow("an application that quit") << "app:999" << true << "mic"
                                              << "MICROPHONE";
    QTest::newRow("any other text") << "speakers" << true << "mic"
                                    << "MICROPHONE";
}

void AppStateLifecycleTest::sourceChoice()
{
    QFETCH(QString, selected);
    QFETCH(bool, microphone);
    QFETCH(QString, recordedID);
    QFETCH(QString, recordedName);
    ModelFixture f;
    AppState &model = f.make();
    // All three settings have to be made before the start, because the session takes its copy
    // then.
    model.setSelectedSourceID(selected);
    model.setSourceLanguage(QStringLiteral("Russian"));
    model.setTargetLanguage(QStringLiteral("Spanish"));
    f.startConnected();
    QCOMPARE(f.lastCapturer().isMicrophone, microphone);
    if (!microphone)
        QCOMPARE(f.lastCapturer().target, std::nullopt);
    // Settings changed during the session do not reach its record.
    model.setTargetLanguage(QStringLiteral("French"));
    f.scheduler.advance(1s);
    model.toggle();
    QCOMPARE(model.sessionHistory().size(), 1);
    const TranslationSessionRecord &record = model.sessionHistory().first();
    QCOMPARE(record.sourceID, recordedID);
    QCOMPARE(record.sourceName, recordedName);
    QCOMPARE(record.sourceLanguage, QStringLiteral("Russian"));
    QCOMPARE(record.targetLanguage, QStringLiteral("Spanish"));
}

void AppStateLifecycleTest::diagnosticTimer()
{
    ModelFixture f;
    AppState &model = f.make();
    model.toggle();
    // One millisecond short of the interval, so that the next step proves the first line comes at
    // exactly 5 s and not earlier.
    f.scheduler.advance(4999ms);
    QVERIFY(f.logs.lines().filter(QStringLiteral("backlog:")).isEmpty());
    f.scheduler.advance(1ms);
    // The colon in the filter picks the periodic line only; the message about a flush has a space
    // there.
    QCOMPARE(f.logs.lines().filter(QStringLiteral("backlog:")),
        QStringList {QStringLiteral("backlog: 0.00s status: CONNECTING")});
    f.answerSecret();
    f.confirm();
    // Shown with two decimals, so 1.234 becomes 1.23. The clock has not moved since the first
    // line, which puts the next one 5 s further on.
    f.lastPlayer().setPendingSeconds(1.234);
    f.scheduler.advance(5s);
    QCOMPARE(
        f.logs.lines().filter(QStringLiteral("backlog:")).last(), QStringLiteral("backlog: 1.23s status: LISTENING"));
    model.toggle();
    // Time for four more lines if the timer were still running; the count stays at two because the
    // stop ended it.
    f.scheduler.advance(20s);
    QCOMPARE(f.logs.lines().filter(QStringLiteral("backlog:")).size(), 2);
    QVERIFY(f.lockViolations().isEmpty());
}

void AppStateLifecycleTest::modelGoneBeforeItsWorkRuns()
{
    ModelFixture f;
    f.make();
    f.startConnected();
    // The shared pointer keeps the client usable after the model is destroyed, and the two copies
    // below do the same for the capturer's callbacks.
    std::shared_ptr<FakeTranslatorClient> client = f.components.clients.back();
    const auto chunk = f.lastCapturer().chunk;
    const auto level = f.lastCapturer().level;
    // Queued but not yet run, so one piece of main-thread work is still waiting when the model
    // goes.
    client->onTranscriptDelta(QStringLiteral("late"));
    f.model.reset();
    // Every handed-out callback and queued hop finds the model gone and does nothing.
    client->onAudio(QByteArray("a"));
    client->onConnected();
    client->onError(QStringLiteral("gone"));
    chunk(QByteArray("c"));
    level(0.9f);
    // Long enough for two rounds of the 5 s diagnostic timer, which must not reach the destroyed
    // model either.
    f.scheduler.advance(10s);
    QVERIFY(f.logs.lines().filter(QStringLiteral("ERROR")).isEmpty());
}

QTEST_GUILESS_MAIN(AppStateLifecycleTest)
#include "AppStateLifecycleTest.moc"
