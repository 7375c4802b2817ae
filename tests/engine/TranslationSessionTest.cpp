// One session on the engine's doubles, without the model: what reaches a session once it is gone
// (nothing, even with the next session running), the record it ends with, and the choice of
// connection read anew at every connection.

#include "engine/TranslationSession.h"

#include "ConnectionLockWatch.h"
#include "FakeCapturer.h"
#include "FakeClientSecretProvider.h"
#include "FakeComponentFactory.h"
#include "FakePlayer.h"
#include "FakeTranslatorClient.h"
#include "FakeWindowHelper.h"

#include "engine/AudioMeterState.h"
#include "engine/ConnectionLock.h"
#include "engine/TabLister.h"

#include "ManualClock.h"
#include "ManualMainScheduler.h"

#include "platform/core/SerialQueue.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

/** The doubles a session talks to, and the steps of a usual session. GUI thread only. */
struct SessionFixture {
    // Members are built in this order and destroyed in reverse: the clock comes before the
    // scheduler that reads it, and the watch before the two doubles that are given it.
    ManualClock clock;
    ManualMainScheduler scheduler {clock};
    ConnectionLockWatch watch;
    FakeClientSecretProvider secrets {watch};
    FakeComponentFactory components {watch};
    FakeWindowHelper windowHelper;
    TabLister tabs {[this](const QStringList &arguments) { return windowHelper.run(arguments); }, scheduler};
    std::shared_ptr<ConnectionLock> lock = std::make_shared<ConnectionLock>();
    std::shared_ptr<SerialQueue> intake = std::make_shared<SerialQueue>("quenlith.realtime-input");
    AudioMeterState meter;
    // The plan made by make() reads this member through the fixture, so a test can assign a new
    // choice in the middle of a session.
    TranslationSession::ClientChoice choice {TranslationMode::sync, QStringLiteral("German"), QStringLiteral("de"), {}};

    // Returns a session that is already started. It holds references into the fixture, so it has
    // to be destroyed first; the tests get this by declaring the fixture before the session.
    [[nodiscard]] std::unique_ptr<TranslationSession> make(CaptureSource source = CaptureSource::microphone())
    {
        TranslationSession::Plan plan;
        plan.source = std::move(source);
        plan.sourceLanguage = QStringLiteral("Auto");
        plan.targetLanguage = QStringLiteral("German");
        plan.clientChoice = [this] { return choice; };
        auto session = std::make_unique<TranslationSession>(
            TranslationSession::Services {secrets, components, clock, scheduler, tabs, lock, intake, meter.levels()},
            std::move(plan));
        session->start();
        return session;
    }

    /** Answers the newest secret request and lets the newest client confirm. */
    void connect()
    {
        // The request must be in the list before it is answered: with an empty list, size() - 1
        // would wrap round to a huge index.
        scheduler.runPending();
        secrets.succeed(secrets.requests.size() - 1, QStringLiteral("secret"));
        scheduler.runPending();
        // The client exists only once the answered secret has been worked through, hence the run
        // before this line; the run after it carries out what the confirmation posted.
        components.clients.back()->onConnected();
        scheduler.runPending();
    }
};

} // namespace

class TranslationSessionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lateCallbacksOfAFinishedSessionReachNothing();
    void secretAnsweredAfterTheEndMakesNoClient();
    void endsWithItsRecord_data();
    void endsWithItsRecord();
    void eachConnectionReadsTheChoiceAsItIsThen();
};

// Every handler the first session handed out is called once it is gone, while the second one
// waits for its secret: the second stays as it was, and the first one's parts hear nothing more.
void TranslationSessionTest::lateCallbacksOfAFinishedSessionReachNothing()
{
    SessionFixture f;
    auto first = f.make();
    f.connect();
    // Client and player are used by reference after the session is gone, which works because the
    // factory's lists still hold them. The capturer's handlers are copied out below instead.
    FakeTranslatorClient &client = *f.components.clients.back();
    FakePlayer &player = *f.components.players.back();
    const FakeCapturer &capturer = *f.components.capturers.back();
    // The capturer goes with its session: its handlers are what a late capture thread still holds.
    const auto chunk = capturer.chunk;
    const auto level = capturer.level;
    const auto captureFailure = capturer.failure;
    const auto playerFailure = player.failure;
    const auto playerLevel = player.level;
    first.reset();
    // Taken after the session's end, so the stop itself is included and any later call on the
    // player would show as a difference.
    const QStringList playerCallsAtTheEnd = player.calls();
    QCOMPARE(playerCallsAtTheEnd.last(), QStringLiteral("stop"));

    auto second = f.make();
    f.scheduler.runPending();
    QSignalSpy status(second.get(), &TranslationSession::statusChanged);
    QSignalSpy transcript(second.get(), &TranslationSession::transcriptChanged);
    QSignalSpy active(second.get(), &TranslationSession::activeSecondsChanged);
    QSignalSpy failed(second.get(), &TranslationSession::failed);
    f.clock.advance(100ms);
    // The handlers are called from a thread of their own, as network and audio callbacks may be.
    // The join ends all calls before anything is checked, so a passing check cannot just mean that
    // a call was still to come.
    std::thread([&] {
        client.onConnected();
        client.onAudio(QByteArray(4800, 'a'));
        client.onTranscriptDelta(QStringLiteral("late"));
        client.onSegmentStart();
        client.onInputActivity();
        client.onSilent(f.clock.now());
        client.onError(QStringLiteral("late failure"));
        chunk(QByteArray(4800, 'c'));
        level(0.9f);
        captureFailure(QStringLiteral("late capture failure"));
        playerLevel(0.9f);
        playerFailure(QStringLiteral("late player failure"));
    }).join();
    // The order counts: the empty task returns once the intake queue has worked off what was
    // queued before it, and only then does the scheduler run what those tasks may have posted.
    f.intake->sync([] {});
    f.scheduler.runPending();

    QCOMPARE(second->status(), EngineStatus::connecting);
    // Counts cannot be negative, so a sum of 0 means that none of the four signals was emitted.
    QCOMPARE(status.count() + transcript.count() + active.count() + failed.count(), 0);
    QCOMPARE(second->resumeBufferCount(), 0);
    QCOMPARE(player.calls(), playerCallsAtTheEnd);
    // Both late level reports carried 0.9, so a meter still at 0 shows that neither was written to
    // the levels shared by both sessions.
    QCOMPARE(f.meter.levels()->input.load(), 0.0f);
    QCOMPARE(f.meter.levels()->output.load(), 0.0f);
    QVERIFY(client.sent().empty());
    QVERIFY2(f.watch.violations().isEmpty(), qPrintable(f.watch.violations().join(", ")));
}

// The provider still holds the answer handler of a session that is gone; calling it must neither
// touch that session nor lead to a client.
void TranslationSessionTest::secretAnsweredAfterTheEndMakesNoClient()
{
    SessionFixture f;
    auto session = f.make();
    f.scheduler.runPending();
    // Makes sure that a request is really waiting; without one, the missing client at the end
    // would prove nothing.
    QCOMPARE(f.secrets.requests.size(), std::size_t(1));
    session.reset();
    f.secrets.succeed(0, QStringLiteral("secret"));
    f.scheduler.runPending();
    QVERIFY(f.components.clients.empty());
}

void TranslationSessionTest::endsWithItsRecord_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<CaptureSource>("source");
    QTest::addColumn<double>("duration");
    // The duration of this row is not compared, since the test returns as soon as there is no
    // record.
    QTest::newRow("never connected: no record") << false << CaptureSource::microphone() << 0.0;
    QTest::newRow("microphone, 5 s") << true << CaptureSource::microphone() << 5.0;
    QTest::newRow("system audio, 5 s") << true << CaptureSource::systemAudio() << 5.0;
}

// The session starts at 0 s, connects at 2 s and ends at 7 s. The record spans all 7 s from
// startedAt to endedAt, but its duration is 5.0, because the wait for the connection does not
// count.
void TranslationSessionTest::endsWithItsRecord()
{
    QFETCH(bool, connected);
    QFETCH(CaptureSource, source);
    QFETCH(double, duration);
    SessionFixture f;
    const QDateTime startedAt = f.clock.now();
    auto session = f.make(source);
    f.scheduler.advance(2s);
    if (connected)
        f.connect();
    f.scheduler.advance(5s);
    const std::optional<TranslationSessionRecord> record = session->end();
    QCOMPARE(record.has_value(), connected);
    if (!record)
        return;
    QCOMPARE(record->startedAt, startedAt);
    QCOMPARE(record->endedAt, f.clock.now());
    QCOMPARE(record->duration, duration);
    QCOMPARE(record->sourceID, source.id());
    QCOMPARE(record->sourceName, source.sessionName());
    QCOMPARE(record->sourceLanguage, QStringLiteral("Auto"));
    QCOMPARE(record->targetLanguage, QStringLiteral("German"));
    // The total stays readable after the end, while no segment is left open that would go on
    // counting.
    QCOMPARE(session->activeSeconds(), duration);
    QVERIFY(!session->activeSegmentStartedAt().isValid());
}

// Standby closes the connection; the one made on waking asks for what is chosen by then.
void TranslationSessionTest::eachConnectionReadsTheChoiceAsItIsThen()
{
    SessionFixture f;
    auto session = f.make();
    f.connect();
    // In sync mode the client is given the language code; in voice mode, further down, it is given
    // the language's name, and the code goes into the secret request.
    QCOMPARE(f.components.clients.back()->targetLanguage, QStringLiteral("de"));
    // The same capturer is used again after standby: capture outlives the connection, and its
    // level is what wakes the session.
    FakeCapturer &capturer = *f.components.capturers.back();
    f.scheduler.advance(8100ms);
    capturer.level(0.0f);
    f.scheduler.runPending();
    QCOMPARE(session->status(), EngineStatus::standby);

    // Changed while no connection is open, so only a choice read at the next connection can carry
    // these values.
    f.choice = {TranslationMode::voice, QStringLiteral("French"), QStringLiteral("fr"), QStringLiteral("marin")};
    f.clock.advance(34ms);
    capturer.level(0.5f);
    f.scheduler.runPending();
    QCOMPARE(session->status(), EngineStatus::connecting);
    // Works for the second connection too, because it answers the newest request and confirms the
    // newest client, not the first ones.
    f.connect();
    QCOMPARE(f.secrets.requests.back().code, QStringLiteral("fr"));
    QCOMPARE(f.secrets.requests.back().voice, QStringLiteral("marin"));
    const FakeTranslatorClient &client = *f.components.clients.back();
    QCOMPARE(client.mode, TranslationMode::voice);
    QCOMPARE(client.targetLanguage, QStringLiteral("French"));
    QCOMPARE(client.voice, QStringLiteral("marin"));
    QCOMPARE(session->status(), EngineStatus::listening);
}

QTEST_GUILESS_MAIN(TranslationSessionTest)
#include "TranslationSessionTest.moc"
