/*
 * Runs an AppState against fakes and checks what passes through it: the secret and client
 * settings, captured chunks going out, translated audio going to the player, transcript text and
 * log lines. A session starts with a toggle, goes on when the secret is answered, and listens once
 * the client's confirmation has run on the main thread. Captured chunks wait in a bounded buffer
 * until then and are sent directly afterwards. Tests call the callbacks held by the fakes, often
 * from other threads, then let the intake go idle or run the main thread before they check
 * results. Time is moved by the test scheduler, so limits in seconds are met exactly.
 */
#include "ModelFixture.h"

#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {
// The payload is the index as decimal text, so order, gaps and duplicates can be read back from
// what a client was sent.
QByteArray numbered(int n)
{
    return QByteArray::number(n);
}
} // namespace

class AppStateDataPathTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void languageCodes_data();
    void languageCodes();
    void clientPerMode_data();
    void clientPerMode();
    void secretAfterStopMakesNoClient();
    void confirmationAfterStopIsIgnored();
    void resumeBufferKeepsTheNewest300InOrderUnderConcurrentIntake();
    void backlogFlush_data();
    void backlogFlush();
    void backlogFlushesOnceWhileThePlayerCatchesUp();
    void captureThatPiledUpDuringAStopIsDropped();
    void nextSessionsCaptureStartsAfresh_data();
    void nextSessionsCaptureStartsAfresh();
    void segmentStart_data();
    void segmentStart();
    void transcriptKeepsTheLast160Characters_data();
    void transcriptKeepsTheLast160Characters();
    void serverInputLineAtMostEvery5s();
    void telemetryCountsOnlyChunksSentWhileReady();
    void trafficOnEveryThreadAcrossStandbyWakeAndStop();
};

void AppStateDataPathTest::languageCodes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    // Paired by position with AppState::languages(), so both must keep the same order. The size
    // check below keeps at(i) in range: on a mismatch QCOMPARE leaves the function before a row is
    // added.
    const QStringList codes {"en", "ru", "en", "es", "de", "fr", "it", "pt", "zh", "ja", "ko", "uk", "tr", "ar", "hi"};
    QCOMPARE(AppState::languages().size(), 15);
    for (int i = 0; i < codes.size(); ++i)
        QTest::newRow(qPrintable(AppState::languages().at(i))) << AppState::languages().at(i) << codes.at(i);
    // The lookup is case sensitive, and a name it does not find gives "en": "german" yields "en",
    // while "German" yields "de".
    QTest::newRow("lower case") << "german"
                                << "en";
    QTest::newRow("empty") << ""
                           << "en";
}

void AppStateDataPathTest::languageCodes()
{
    QFETCH(QString, name);
    QFETCH(QString, code);
    QCOMPARE(AppState::languageCode(name), code);
}

void AppStateDataPathTest::clientPerMode_data()
{
    QTest::addColumn<bool>("voiceMode");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("voice");
    // Both rows choose German and cedar. The sync client gets the code "de" and no voice, while
    // the voice client gets the language's name and the voice.
    QTest::newRow("sync") << false << "gpt-realtime-translate"
                          << "de"
                          << "";
    QTest::newRow("voice") << true << "gpt-realtime-2.1-mini"
                           << "German"
                           << "cedar";
}

void AppStateDataPathTest::clientPerMode()
{
    QFETCH(bool, voiceMode);
    QFETCH(QString, model);
    QFETCH(QString, target);
    QFETCH(QString, voice);
    ModelFixture f;
    AppState &state = f.make();
    state.setTargetLanguage(QStringLiteral("German"));
    state.setVoice(QStringLiteral("cedar"));
    if (voiceMode)
        state.setMode(TranslationMode::voice);
    state.toggle();
    f.answerSecret(QStringLiteral("ek_123"));
    // The secret request carries the code in both modes, even when the client is later given the
    // name "German".
    QCOMPARE(f.secrets.requests.at(0).code, QStringLiteral("de"));
    QCOMPARE(f.secrets.requests.at(0).mode, voiceMode ? TranslationMode::voice : TranslationMode::sync);
    QCOMPARE(f.components.clients.size(), std::size_t(1));
    const FakeTranslatorClient &client = f.lastClient();
    QCOMPARE(client.mode, voiceMode ? TranslationMode::voice : TranslationMode::sync);
    QCOMPARE(client.apiKey, QStringLiteral("ek_123"));
    QCOMPARE(client.model, model);
    QCOMPARE(client.targetLanguage, target);
    QCOMPARE(client.voice, voice);
    QCOMPARE(client.connectCount, 1);
    // The callbacks have to be in place by the time the client is connected, because audio, text
    // or an error may follow at once.
    QVERIFY(client.onAudio && client.onTranscriptDelta && client.onInputActivity && client.onConnected && client.onError
        && client.onSegmentStart);
    // Calling connect on the client is not enough to listen; the status moves on only after the
    // client's confirmation.
    QCOMPARE(state.status(), EngineStatus::connecting);
    f.confirm();
    QCOMPARE(state.status(), EngineStatus::listening);
}

void AppStateDataPathTest::secretAfterStopMakesNoClient()
{
    ModelFixture f;
    AppState &model = f.make();
    model.toggle();
    // The request leaves as a main-thread task of its own, so without this run there would be no
    // request 0 to answer below.
    f.runMain();
    // Gets past the 650 ms guard of toggle(); otherwise the second toggle would be ignored and the
    // session would still be running when the secret comes.
    f.scheduler.advance(1s);
    model.toggle();
    f.secrets.succeed(0, QStringLiteral("late"));
    f.runMain();
    QVERIFY(f.components.clients.empty());
    QCOMPARE(model.status(), EngineStatus::idle);
}

void AppStateDataPathTest::confirmationAfterStopIsIgnored()
{
    ModelFixture f;
    AppState &model = f.make();
    model.toggle();
    f.answerSecret();
    // Copied out while the session runs, so that the confirmation can be delivered after the stop,
    // as a connection that completes late would do.
    const auto confirm = f.lastClient().onConnected;
    f.scheduler.advance(1s);
    model.toggle();
    confirm();
    f.runMain();
    QCOMPARE(model.status(), EngineStatus::idle);
    // A session enters the history only if it was confirmed, so an entry here would mean that the
    // late confirmation had counted.
    QVERIFY(model.sessionHistory().isEmpty());
}

void AppStateDataPathTest::resumeBufferKeepsTheNewest300InOrderUnderConcurrentIntake()
{
    ModelFixture f;
    AppState &model = f.make();
    model.toggle();
    f.answerSecret();
    const auto chunk = f.lastCapturer().chunk;

    // 350 chunks before the confirmation, from the capture thread: the first 50 are lost.
    std::thread([&] {
        for (int i = 0; i < 350; ++i)
            chunk(numbered(i));
    }).join();
    // chunk() may return before its data has been handled, so the buffer count is settled only
    // once the intake is idle.
    model.waitUntilIntakeIdle();
    QCOMPARE(model.resumeBufferCount(), 300);
    // All 300 kept chunks, numbers 50 to 349, are still held back: nothing goes to a client that
    // has not confirmed.
    QVERIFY(f.lastClient().sent().empty());

    // Capture goes on while the main thread runs the connected step.
    constexpr int total = 3000;
    std::atomic<bool> go = false;
    std::thread capture([&] {
        // Spins until released right before confirm(), so that starting the thread does not delay
        // the 2650 remaining chunks until the connected step is over.
        while (!go) { }
        for (int i = 350; i < total; ++i)
            chunk(numbered(i));
    });
    go = true;
    f.confirm();
    capture.join();
    model.waitUntilIntakeIdle();

    const std::vector<QByteArray> sent = f.lastClient().sent();
    QCOMPARE(int(sent.size()), total - 50);
    // Slot i must hold number i + 50, from 50 in slot 0 to 2999 in slot 2949. A loss, a repeat or
    // a swap where the buffer hands over to live sending shows at its first index.
    for (int i = 0; i < int(sent.size()); ++i)
        QCOMPARE(sent[i], numbered(i + 50));
    QCOMPARE(model.resumeBufferCount(), 0);
    QVERIFY2(f.lockViolations().isEmpty(), qPrintable(f.lockViolations().join(", ")));
}

void AppStateDataPathTest::backlogFlush_data()
{
    QTest::addColumn<double>("pending");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("line");
    // The limit is exclusive: exactly 10 s is still played. Above it the flush comes before the
    // enqueue, so the new chunk survives, and the log shows one decimal, 12.34 as 12.3.
    QTest::newRow("exactly 10 s") << 10.0 << QStringList {"enqueue pcm"} << QString();
    QTest::newRow("12.34 s") << 12.34 << QStringList {"flush", "enqueue pcm"}
                             << QStringLiteral("backlog 12.3s > 10s — flushed");
}

void AppStateDataPathTest::backlogFlush()
{
    QFETCH(double, pending);
    QFETCH(QStringList, calls);
    QFETCH(QString, line);
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    FakePlayer &player = f.lastPlayer();
    player.setPendingSeconds(pending);
    // Translated audio arrives on the client's own thread.
    std::thread([&] { f.lastClient().onAudio(QByteArray("pcm")); }).join();
    // The first call is left out because starting a session sets the player's volume before any
    // audio arrives.
    QCOMPARE(player.calls().mid(1), calls);
    // The space in the filter matters: the periodic diagnostic line begins with "backlog:" and
    // must not be counted here.
    QCOMPARE(f.logs.lines().filter(QStringLiteral("backlog ")), line.isEmpty() ? QStringList() : QStringList {line});
    // The chunk is already with the player, but the status change waits for the main thread, so it
    // shows only after runMain().
    QCOMPARE(model.status(), EngineStatus::listening);
    f.runMain();
    QCOMPARE(model.status(), EngineStatus::translating);
    QVERIFY2(f.lockViolations().isEmpty(), qPrintable(f.lockViolations().join(", ")));
}

// After the program was stopped, the translated sound that piled up arrives delta after delta; the
// player flushes on its own queue, so it still reports the old backlog for a moment.
void AppStateDataPathTest::backlogFlushesOnceWhileThePlayerCatchesUp()
{
    ModelFixture f;
    f.make();
    f.startConnected();
    FakePlayer &player = f.lastPlayer();
    player.setPendingSeconds(34);
    const QByteArray delta(4800, 'd'); // 0.1 s
    std::thread([&] {
        for (int i = 0; i < 80; ++i)
            f.lastClient().onAudio(delta);
    }).join();
    // Each of the 80 deltas could meet the old 34 s report. Flushing again would throw away
    // translation queued since the first flush, so one flush has to cover them all.
    QCOMPARE(player.calls().count(QStringLiteral("flush")), 1);
    QCOMPARE(player.calls().filter(QRegularExpression(QStringLiteral("^enqueue "))).size(), 80);
    QCOMPARE(f.logs.lines().filter(QStringLiteral("backlog ")),
        QStringList {QStringLiteral("backlog 34.0s > 10s — flushed")});
    // The flush has been done: what the player reports is its backlog again.
    player.setPendingSeconds(7.9);
    // 7.9 s fits within the 8 s queued since the flush (80 deltas of 0.1 s), so the old 34 s are
    // gone and the report can be believed again.
    f.lastClient().onAudio(delta);
    QCOMPARE(player.calls().count(QStringLiteral("flush")), 1);
    // Over 10 s with no flush outstanding, so the next delta causes a second one.
    player.setPendingSeconds(12);
    f.lastClient().onAudio(delta);
    QCOMPARE(player.calls().count(QStringLiteral("flush")), 2);
}

// Stopped for 30 s and continued: the recording that the sound server kept comes back to back;
// only its last 3 s go out, and one line says so.
void AppStateDataPathTest::captureThatPiledUpDuringAStopIsDropped()
{
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    const auto chunk = f.lastCapturer().chunk;
    const QByteArray live(4800, 'a'); // 0.1 s
    // Sets the live pace first: one 0.1 s chunk for each 100 ms of test time. Waiting for the
    // intake keeps a chunk from still being handled when the clock moves.
    for (int i = 0; i < 5; ++i) {
        chunk(live);
        model.waitUntilIntakeIdle();
        f.scheduler.advance(100ms);
    }
    f.scheduler.advance(30s);
    // 300 chunks of 0.1 s hold 30 s of sound, yet the clock stands still between them. That is how
    // a pile-up differs from live capture.
    for (int i = 0; i < 300; ++i)
        chunk(live);
    model.waitUntilIntakeIdle();
    // Kept: the first chunk after the pause, and the last 2.8 s of the 29.9 s after it.
    QCOMPARE(f.lastClient().sent().size(), std::size_t(5 + 29));
    QCOMPARE(f.logs.lines().filter(QStringLiteral("arrived at once")).size(), 1);
    // The live pace again.
    f.scheduler.advance(100ms);
    chunk(live);
    model.waitUntilIntakeIdle();
    QCOMPARE(f.lastClient().sent().size(), std::size_t(5 + 29 + 1));
    QVERIFY(f.lockViolations().isEmpty());
}

void AppStateDataPathTest::nextSessionsCaptureStartsAfresh_data()
{
    QTest::addColumn<bool>("endedByError");
    QTest::newRow("after a stop") << false;
    QTest::newRow("after the service closed the socket") << true;
}

// A session, 5 s idle, then a new one whose capture hands over its first chunks back to back, as
// a new recording stream does: nothing piled up, so nothing is dropped, whatever ended the last one.
void AppStateDataPathTest::nextSessionsCaptureStartsAfresh()
{
    QFETCH(bool, endedByError);
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    // At the rate used above, 4800 bytes for 0.1 s, 2048 bytes last about 42.7 ms, so the 43 ms
    // steps below are the live pace.
    const QByteArray live(2048, 'a');
    for (int i = 0; i < 5; ++i) {
        f.lastCapturer().chunk(live);
        model.waitUntilIntakeIdle();
        f.scheduler.advance(43ms);
    }
    f.scheduler.advance(1s); // past the toggle's guard
    if (endedByError) {
        // An error reported by the client ends the session only when the main thread runs, whereas
        // toggle() in the other branch stops it directly.
        f.lastClient().onError(QStringLiteral("connection closed by the service (code 1011)"));
        f.runMain();
        QCOMPARE(model.status(), EngineStatus::error);
    } else {
        model.toggle();
    }
    // If the new session went on with the old one's timing, this gap and the quick chunks after it
    // would look like a pile-up.
    f.scheduler.advance(5s);

    f.startConnected();
    // Fetched again because the second session has its own capturer; the earlier callback belongs
    // to the session that ended.
    const auto chunk = f.lastCapturer().chunk;
    for (int i = 0; i < 3; ++i)
        chunk(live);
    model.waitUntilIntakeIdle();
    for (int i = 0; i < 3; ++i) {
        f.scheduler.advance(43ms);
        chunk(live);
        model.waitUntilIntakeIdle();
    }
    // Three chunks at once and three at the live pace, all sent by the second session's client.
    QCOMPARE(f.lastClient().sent().size(), std::size_t(6));
    QVERIFY(f.logs.lines().filter(QStringLiteral("arrived at once")).isEmpty());
    QVERIFY(f.lockViolations().isEmpty());
}

void AppStateDataPathTest::segmentStart_data()
{
    QTest::addColumn<double>("pending");
    QTest::addColumn<bool>("flushed");
    // A new segment has a lower limit than arriving audio, 6 s instead of 10 s, and it is
    // exclusive as well. At 6.5 s only the segment rule can cause the flush.
    QTest::newRow("exactly 6 s") << 6.0 << false;
    QTest::newRow("6.5 s") << 6.5 << true;
}

void AppStateDataPathTest::segmentStart()
{
    QFETCH(double, pending);
    QFETCH(bool, flushed);
    ModelFixture f;
    AppState &model = f.make();
    model.setMode(TranslationMode::voice);
    f.startConnected();
    f.lastClient().onTranscriptDelta(QStringLiteral("previous answer"));
    f.lastPlayer().setPendingSeconds(pending);
    f.lastClient().onSegmentStart();
    f.lastClient().onTranscriptDelta(QStringLiteral("next"));
    // The two deltas and the segment start only queue their work; this runs them in the order they
    // were called.
    f.runMain();
    QCOMPARE(f.lastPlayer().calls().contains(QStringLiteral("flush")), flushed);
    // The hops keep the client's order: the delta after the segment start survives it.
    QCOMPARE(model.transcript(), QStringLiteral("next"));
    // A flush at a segment start is expected, so it leaves no backlog line, unlike one caused by
    // late audio.
    QVERIFY(f.logs.lines().filter(QStringLiteral("backlog ")).isEmpty());
}

void AppStateDataPathTest::transcriptKeepsTheLast160Characters_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("delta");
    QTest::addColumn<QString>("expected");
    const QString a150(150, QLatin1Char('a'));
    const QString b20(20, QLatin1Char('b'));
    // 150 + 20 makes 170 characters, so the oldest 10 go: 140 of the a's and all 20 b's remain.
    QTest::newRow("150 + 20") << a150 << b20 << QString(140, QLatin1Char('a')) + b20;
    QTest::newRow("short") << "Hallo "
                           << "Welt"
                           << "Hallo Welt";
    // A flag is two code points, each a surrogate pair, so it takes four UTF-16 units. Of 170
    // flags the last 160 stay, which are 640 units; cutting by units would keep only 40 flags.
    QString flags;
    for (int i = 0; i < 170; ++i)
        flags += QStringLiteral("🇩🇪");
    QTest::newRow("flags count as one character each") << QString() << flags << flags.right(160 * 4);
    // Each letter is "e" plus a combining accent, two units but one visible character. Of 161 the
    // first is dropped, and 320 units remain.
    QString accents;
    for (int i = 0; i < 161; ++i)
        accents += QStringLiteral("e\u0301");
    QTest::newRow("combining marks stay with their letter") << QString() << accents << accents.right(320);
}

void AppStateDataPathTest::transcriptKeepsTheLast160Characters()
{
    QFETCH(QString, before);
    QFETCH(QString, delta);
    QFETCH(QString, expected);
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    if (!before.isEmpty())
        f.lastClient().onTranscriptDelta(before);
    f.lastClient().onTranscriptDelta(delta);
    f.runMain();
    QCOMPARE(model.transcript(), expected);
}

void AppStateDataPathTest::serverInputLineAtMostEvery5s()
{
    ModelFixture f;
    f.make();
    f.startConnected();
    const QString line = QStringLiteral("realtime: server is receiving source speech");
    f.lastClient().onInputActivity();
    f.runMain();
    f.scheduler.advance(3s);
    f.lastClient().onInputActivity();
    f.runMain();
    // The first call logs at 0 s and the one at 3 s is held back. At 6 s a line is due again,
    // which also shows that the held-back call did not restart the 5 s.
    QCOMPARE(f.logs.count(line), 1);
    f.scheduler.advance(3s);
    f.lastClient().onInputActivity();
    f.runMain();
    QCOMPARE(f.logs.count(line), 2);
}

void AppStateDataPathTest::telemetryCountsOnlyChunksSentWhileReady()
{
    ModelFixture f;
    AppState &model = f.make();
    model.toggle();
    f.answerSecret();
    const auto chunk = f.lastCapturer().chunk;
    const QByteArray k1(1024, 'x');
    // These 6 KB arrive before the confirmation and wait in the resume buffer. They must not
    // appear in the telemetry, or its first line would say 10 KB.
    for (int i = 0; i < 3; ++i)
        chunk(QByteArray(2048, 'b'));
    model.waitUntilIntakeIdle();
    f.scheduler.advance(1s);
    f.confirm();
    f.scheduler.advance(1s);
    chunk(k1);
    chunk(k1);
    chunk(QByteArray(1500, 'y'));
    model.waitUntilIntakeIdle();
    QVERIFY(f.logs.lines().filter(QStringLiteral("input: sent")).isEmpty());
    f.scheduler.advance(3s); // 5 s after the start
    // The chunk that makes the line due is counted in it: 1024 + 1024 + 1500 + 1024 = 4572 bytes,
    // shown as 4 KB. Without it the sum would be 3548 bytes, or 3 KB.
    chunk(k1);
    model.waitUntilIntakeIdle();
    QCOMPARE(f.logs.lines().filter(QStringLiteral("input: sent")),
        QStringList {QStringLiteral("input: sent 4 KB PCM16 in the last 5s")});
    // 9 s after the start but only 4 s after the last line, so this chunk is just added up. With
    // the one a second later it makes the 2 KB of the second line.
    f.scheduler.advance(4s);
    chunk(k1);
    model.waitUntilIntakeIdle();
    QCOMPARE(f.logs.lines().filter(QStringLiteral("input: sent")).size(), 1);
    f.scheduler.advance(1s);
    chunk(k1);
    model.waitUntilIntakeIdle();
    QCOMPARE(f.logs.lines().filter(QStringLiteral("input: sent")).last(),
        QStringLiteral("input: sent 2 KB PCM16 in the last 5s"));
    QVERIFY(f.lockViolations().isEmpty());
}

void AppStateDataPathTest::trafficOnEveryThreadAcrossStandbyWakeAndStop()
{
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    const auto chunk = f.lastCapturer().chunk;
    // The client and the callbacks are copied out before the threads start, so the threads need
    // not read the fixture's lists while the main thread drives it.
    std::shared_ptr<FakeTranslatorClient> first = f.components.clients.back();
    const auto audio = first->onAudio;
    const auto playbackLevel = f.lastPlayer().level;

    // Capture, translated audio and playback levels keep coming on their own threads while the main
    // thread goes to standby, wakes, connects again and finally stops. Capture levels come from this
    // thread only: each kind of level has one reporting thread.
    std::atomic<bool> done = false;
    std::thread capture([&] {
        for (int i = 0; !done; ++i)
            chunk(numbered(i));
    });
    // Translated audio flows only while connected; the main thread waits until the client thread has
    // seen a pause, so that no translating status keeps the session from its standby.
    std::atomic<bool> audioAllowed = true;
    std::atomic<int> epoch = 0;
    std::atomic<int> seen = 0;
    std::thread translated([&] {
        while (!done) {
            // The epoch must be read before audioAllowed. pauseAudio() clears the flag before it
            // raises the epoch, so a pass that sees the new epoch also sees the flag cleared; read
            // the other way round, a pass that sent audio could report the pause as seen.
            const int now = epoch;
            if (audioAllowed)
                audio(QByteArray("pcm"));
            playbackLevel(0.0f);
            seen = now;
        }
    });
    // On return no audio call is under way, and none starts until audioAllowed is set again.
    const auto pauseAudio = [&] {
        audioAllowed = false;
        const int wanted = ++epoch;
        while (seen < wanted) { }
    };
    for (int round = 0; round < 20; ++round) {
        pauseAudio();
        f.scheduler.advance(9s);
        f.captureLevel(0.0f);
        QCOMPARE(model.status(), EngineStatus::standby);
        f.captureLevel(0.5f);
        f.answerSecret();
        f.confirm();
        QCOMPARE(model.status(), EngineStatus::listening);
        // Set only after the listening check, since a chunk of translated audio would turn the
        // status to translating.
        audioAllowed = true;
    }
    // The threads are still running here on purpose: chunks, audio and levels go on arriving
    // during and after the stop, and the checks below must hold all the same.
    model.stop();
    done = true;
    capture.join();
    translated.join();
    // With the threads joined nothing new can arrive. The intake finishes first, then the main
    // thread runs what is still queued, and only then are the final status and buffer count
    // settled.
    model.waitUntilIntakeIdle();
    f.runMain();
    QCOMPARE(model.status(), EngineStatus::idle);
    QCOMPARE(model.resumeBufferCount(), 0);
    // Every client got its chunks in capture order, each at most once.
    for (const auto &client : f.components.clients) {
        const std::vector<QByteArray> sent = client->sent();
        // Strictly rising numbers rule out repeats and swaps but allow gaps, as chunks may be
        // dropped between connections. A client with no or one chunk passes.
        for (std::size_t i = 1; i < sent.size(); ++i)
            QVERIFY(sent[i - 1].toInt() < sent[i].toInt());
    }
    QVERIFY2(f.lockViolations().isEmpty(), qPrintable(f.lockViolations().join(", ")));
}

// A QCoreApplication is enough, so no display is needed. The moc include has to follow because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(AppStateDataPathTest)
#include "AppStateDataPathTest.moc"
