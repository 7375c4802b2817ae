#include "ModelFixture.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {
const QString standbyLine = QStringLiteral("standby: 8s of silence — connection closed");
const QString wakeLine = QStringLiteral("wake: sound detected — reconnecting");
} // namespace

class AppStateStandbyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void translatingReturnsToListening();
    void steadyTranslationReturnsAfterItsLastChunk();
    void steadyTranslationWakesTheMainThreadForItsFirstChunkOnly();
    void revertAfterStopLeavesIdle();
    void levelThrottle();
    void levelsWakeTheMainThreadOnlyAtTheGate();
    void soundBeforeTheMainThreadHearsOfSilenceKeepsTheSessionAwake();
    void timeTheProgramDidNotRunIsNoSilence();
    void soundGate_data();
    void soundGate();
    void silentSourceGoesToStandbyEvenWhileConnecting();
    void playbackKeepsTheSessionAwakeButNeverWakesIt();
    void noStandbyWhileTranslating();
    void standbyAndWakeUseAFreshSecretPerConnection();
    void chunksInStandbyAreNeverSent();
    void stopInStandby();
};

void AppStateStandbyTest::translatingReturnsToListening()
{
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    for (int i = 0; i < 3; ++i) {
        f.lastClient().onAudio(QByteArray("x"));
        f.runMain();
        QCOMPARE(model.status(), EngineStatus::translating);
        f.scheduler.advance(1s);
    }
    QCOMPARE(model.status(), EngineStatus::translating);
    f.scheduler.advance(499ms);
    QCOMPARE(model.status(), EngineStatus::translating);
    f.scheduler.advance(1ms);
    QCOMPARE(model.status(), EngineStatus::listening);
}

void AppStateStandbyTest::steadyTranslationReturnsAfterItsLastChunk()
{
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    // A translated chunk every 40 ms for 3 s, as a steady translation delivers them.
    for (int i = 0; i < 75; ++i) {
        f.lastClient().onAudio(QByteArray("x"));
        f.runMain();
        f.scheduler.advance(40ms);
    }
    QCOMPARE(model.status(), EngineStatus::translating);
    // 1.5 s after the last chunk, not after the first.
    f.scheduler.advance(1459ms);
    QCOMPARE(model.status(), EngineStatus::translating);
    f.scheduler.advance(1ms);
    QCOMPARE(model.status(), EngineStatus::listening);
    // A stop clears the pending return; the next session's translation returns on its own time.
    f.lastClient().onAudio(QByteArray("x"));
    f.runMain();
    model.toggle();
    f.scheduler.advance(2s);
    f.startConnected();
    f.lastClient().onAudio(QByteArray("x"));
    f.runMain();
    f.scheduler.advance(1499ms);
    QCOMPARE(model.status(), EngineStatus::translating);
    f.scheduler.advance(1ms);
    QCOMPARE(model.status(), EngineStatus::listening);
}

// The mark that shows is kept by the chunks' time alone; a chunk after it came down, or after the
// status moved elsewhere, puts it back at once.
void AppStateStandbyTest::steadyTranslationWakesTheMainThreadForItsFirstChunkOnly()
{
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    const auto chunkPosts = [&f] {
        const int before = f.scheduler.pendingCount();
        f.lastClient().onAudio(QByteArray("x"));
        return f.scheduler.pendingCount() - before;
    };
    QCOMPARE(chunkPosts(), 1);
    f.runMain();
    QCOMPARE(model.status(), EngineStatus::translating);
    for (int i = 0; i < 50; ++i) {
        f.scheduler.advance(40ms);
        QCOMPARE(chunkPosts(), 0);
    }
    f.scheduler.advance(1500ms);
    QCOMPARE(model.status(), EngineStatus::listening);
    QCOMPARE(chunkPosts(), 1);
    f.runMain();
    QCOMPARE(model.status(), EngineStatus::translating);
    // A chunk that comes just as the mark's hold ends keeps it up.
    f.scheduler.advance(1499ms);
    QCOMPARE(chunkPosts(), 0);
    f.scheduler.advance(1ms);
    QCOMPARE(model.status(), EngineStatus::translating);
    // Until 1.5 s after that chunk.
    f.scheduler.advance(1498ms);
    QCOMPARE(model.status(), EngineStatus::translating);
    f.scheduler.advance(1ms);
    QCOMPARE(model.status(), EngineStatus::listening);

    // Moved elsewhere while it showed (the service confirmed its session anew), the mark comes
    // back with the next chunk.
    QCOMPARE(chunkPosts(), 1);
    f.runMain();
    f.confirm();
    QCOMPARE(model.status(), EngineStatus::listening);
    f.scheduler.advance(40ms);
    QCOMPARE(chunkPosts(), 1);
    f.runMain();
    QCOMPARE(model.status(), EngineStatus::translating);
}

void AppStateStandbyTest::revertAfterStopLeavesIdle()
{
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    f.lastClient().onAudio(QByteArray("x"));
    f.runMain();
    f.scheduler.advance(700ms);
    model.toggle();
    f.scheduler.advance(2s);
    QCOMPARE(model.status(), EngineStatus::idle);
    // Audio still arriving from a client after the stop does not revive the status.
    f.lastClient().onAudio(QByteArray("y"));
    f.runMain();
    QCOMPARE(model.status(), EngineStatus::idle);
}

void AppStateStandbyTest::levelThrottle()
{
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    FakeCapturer &capturer = f.lastCapturer();
    capturer.level(0.3f);
    f.runMain();
    QCOMPARE(model.meter()->input(), 0.3f);
    f.scheduler.advance(20ms);
    capturer.level(0.7f); // 0.02 s after the last forwarded one: dropped
    f.runMain();
    QCOMPARE(model.meter()->input(), 0.3f);
    f.scheduler.advance(13ms); // 0.033 s exactly: still dropped
    capturer.level(0.7f);
    f.runMain();
    QCOMPARE(model.meter()->input(), 0.3f);
    f.scheduler.advance(1ms);
    capturer.level(0.7f);
    f.runMain();
    QCOMPARE(model.meter()->input(), 0.7f);
    // Each kind has its own throttle: a playback level right after is forwarded.
    f.lastPlayer().level(0.5f);
    f.runMain();
    QCOMPARE(model.meter()->output(), 0.5f);
    f.lastPlayer().level(0.9f);
    f.runMain();
    QCOMPARE(model.meter()->output(), 0.5f);
}

void AppStateStandbyTest::levelsWakeTheMainThreadOnlyAtTheGate()
{
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    FakeCapturer &capturer = f.lastCapturer();
    // Sound and silence within the standby limit, both kinds: the meter has them, the main thread
    // has nothing to do.
    const std::pair<float, float> levels[] = {{0.3f, 0.0f}, {0.0f, 0.6f}, {0.02f, 0.01f}};
    for (const auto &[input, output] : levels) {
        f.scheduler.advance(34ms);
        const int before = f.scheduler.pendingCount();
        capturer.level(input);
        f.lastPlayer().level(output);
        QCOMPARE(f.scheduler.pendingCount(), before);
        QCOMPARE(model.meter()->input(), input);
        QCOMPARE(model.meter()->output(), output);
    }
    // Past the limit, silence is for the main thread: it sends the session to standby.
    f.scheduler.advance(8100ms);
    int before = f.scheduler.pendingCount();
    capturer.level(0.0f);
    QCOMPARE(f.scheduler.pendingCount(), before + 1);
    f.runMain();
    QCOMPARE(model.status(), EngineStatus::standby);
    // Silence in standby changes nothing; sound wakes.
    f.scheduler.advance(34ms);
    before = f.scheduler.pendingCount();
    capturer.level(0.0f);
    QCOMPARE(f.scheduler.pendingCount(), before);
    f.captureLevel(0.5f);
    QCOMPARE(model.status(), EngineStatus::connecting);
    QCOMPARE(f.logs.count(wakeLine), 1);
}

void AppStateStandbyTest::soundBeforeTheMainThreadHearsOfSilenceKeepsTheSessionAwake()
{
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    FakeCapturer &capturer = f.lastCapturer();
    f.scheduler.advance(8100ms);
    capturer.level(0.0f);
    // The next chunk is loud before the main thread has taken its turn.
    f.clock.advance(34ms);
    capturer.level(0.5f);
    f.runMain();
    QCOMPARE(model.status(), EngineStatus::listening);
    QCOMPARE(f.logs.count(standbyLine), 0);
}

// The program stopped for 10 s (the clock jumps, nothing ran meanwhile) 3 s into a silence: the
// first quiet level after it finds 3 s of silence, not 13, and the silence goes on from there.
void AppStateStandbyTest::timeTheProgramDidNotRunIsNoSilence()
{
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    f.captureLevel(0.5f);
    f.scheduler.advance(3s);
    f.clock.advance(10s);
    f.captureLevel(0.0f);
    QCOMPARE(model.status(), EngineStatus::listening);
    QCOMPARE(f.logs.count(standbyLine), 0);
    QCOMPARE(f.logs.lines().filter(QStringLiteral("the program did not run for 10.0s")).size(), 1);
    // 3 s heard before the stop and 5.1 s after it: now it is silence.
    f.scheduler.advance(4900ms);
    f.captureLevel(0.0f);
    QCOMPARE(model.status(), EngineStatus::listening);
    f.scheduler.advance(200ms);
    f.captureLevel(0.0f);
    QCOMPARE(model.status(), EngineStatus::standby);
    QCOMPARE(f.logs.count(standbyLine), 1);
    QVERIFY(f.lockViolations().isEmpty());
}

void AppStateStandbyTest::soundGate_data()
{
    QTest::addColumn<float>("level");
    QTest::addColumn<bool>("standby");
    QTest::newRow("exactly 0.04 is silence") << 0.04f << true;
    QTest::newRow("0.0401 is sound") << 0.0401f << false;
}

void AppStateStandbyTest::soundGate()
{
    QFETCH(float, level);
    QFETCH(bool, standby);
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    f.scheduler.advance(8100ms);
    f.captureLevel(level);
    QCOMPARE(model.status() == EngineStatus::standby, standby);
}

void AppStateStandbyTest::silentSourceGoesToStandbyEvenWhileConnecting()
{
    ModelFixture f;
    AppState &model = f.make();
    model.toggle();
    f.runMain();
    QCOMPARE(f.secrets.requests.size(), std::size_t(1));
    f.scheduler.advance(7900ms);
    f.captureLevel(0.0f); // 7.934 s of silence
    QCOMPARE(model.status(), EngineStatus::connecting);
    f.scheduler.advance(100ms);
    f.captureLevel(0.0f);
    QCOMPARE(model.status(), EngineStatus::standby);
    QCOMPARE(f.logs.count(standbyLine), 1);
    // The pending request was cancelled: its secret makes no client.
    f.secrets.succeed(0, QStringLiteral("late"));
    f.runMain();
    QVERIFY(f.components.clients.empty());
    // At 7.9 s of silence, sound instead: nothing happens.
    f.captureLevel(0.5f);
    QCOMPARE(model.status(), EngineStatus::connecting);
    f.scheduler.advance(7900ms);
    f.captureLevel(0.5f);
    QCOMPARE(model.status(), EngineStatus::connecting);
    QCOMPARE(f.logs.count(standbyLine), 1);
}

void AppStateStandbyTest::playbackKeepsTheSessionAwakeButNeverWakesIt()
{
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    for (int i = 0; i < 6; ++i) {
        f.scheduler.advance(2s);
        f.lastPlayer().level(0.5f);
        f.captureLevel(0.0f);
    }
    QCOMPARE(model.status(), EngineStatus::listening);
    f.scheduler.advance(9s);
    f.captureLevel(0.0f);
    QCOMPARE(model.status(), EngineStatus::standby);
    // Loud playback of queued translation in standby does not wake.
    f.scheduler.advance(1s);
    f.lastPlayer().level(0.9f);
    f.runMain();
    f.captureLevel(0.01f);
    QCOMPARE(model.status(), EngineStatus::standby);
    QCOMPARE(f.logs.count(wakeLine), 0);
}

void AppStateStandbyTest::noStandbyWhileTranslating()
{
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    // Translation keeps arriving while the source is silent for more than 8 s.
    for (int i = 0; i < 10; ++i) {
        f.scheduler.advance(1s);
        f.lastClient().onAudio(QByteArray("x"));
        f.runMain();
        f.captureLevel(0.0f);
    }
    QCOMPARE(model.status(), EngineStatus::translating);
    f.scheduler.advance(1500ms);
    QCOMPARE(model.status(), EngineStatus::listening);
    f.captureLevel(0.0f);
    QCOMPARE(model.status(), EngineStatus::standby);
}

void AppStateStandbyTest::standbyAndWakeUseAFreshSecretPerConnection()
{
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    std::shared_ptr<FakeTranslatorClient> first = f.components.clients.back();
    FakePlayer &player = f.lastPlayer();
    f.scheduler.advance(9s);
    f.captureLevel(0.0f);
    QCOMPARE(model.status(), EngineStatus::standby);
    QCOMPARE(first->disconnectCount, 1);
    QVERIFY(!player.calls().contains(QStringLiteral("flush")) && !player.calls().contains(QStringLiteral("stop")));
    // A confirmation of the old client arriving in standby is ignored.
    first->onConnected();
    f.runMain();
    QCOMPARE(model.status(), EngineStatus::standby);

    model.setTargetLanguage(QStringLiteral("French"));
    f.captureLevel(0.2f);
    QCOMPARE(model.status(), EngineStatus::connecting);
    QCOMPARE(f.logs.count(wakeLine), 1);
    f.runMain();
    QCOMPARE(f.secrets.requests.size(), std::size_t(2));
    QCOMPARE(f.secrets.requests[1].code, QStringLiteral("fr"));
    f.secrets.succeed(1, QStringLiteral("second"));
    f.runMain();
    QCOMPARE(f.components.clients.size(), std::size_t(2));
    QCOMPARE(f.lastClient().apiKey, QStringLiteral("second"));
    QCOMPARE(f.lastClient().targetLanguage, QStringLiteral("fr"));
    f.confirm();
    QCOMPARE(model.status(), EngineStatus::listening);
    QVERIFY(f.lockViolations().isEmpty());
}

void AppStateStandbyTest::chunksInStandbyAreNeverSent()
{
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    const auto chunk = f.lastCapturer().chunk;
    f.scheduler.advance(9s);
    f.captureLevel(0.0f);
    chunk(QByteArray("in standby"));
    model.waitUntilIntakeIdle();
    QCOMPARE(model.resumeBufferCount(), 0);
    f.captureLevel(0.3f); // wake
    chunk(QByteArray("after wake 1"));
    chunk(QByteArray("after wake 2"));
    model.waitUntilIntakeIdle();
    f.answerSecret();
    f.confirm();
    chunk(QByteArray("ready"));
    model.waitUntilIntakeIdle();
    const std::vector<QByteArray> expected {"after wake 1", "after wake 2", "ready"};
    QCOMPARE(f.lastClient().sent(), expected);
}

void AppStateStandbyTest::stopInStandby()
{
    ModelFixture f;
    AppState &model = f.make();
    f.startConnected();
    f.scheduler.advance(9s);
    f.captureLevel(0.0f);
    f.scheduler.advance(30s);
    f.scheduler.advance(1s);
    model.toggle();
    QCOMPARE(model.status(), EngineStatus::idle);
    QCOMPARE(model.sessionHistory().size(), 1);
    QVERIFY(model.sessionHistory().first().duration > 9.0 && model.sessionHistory().first().duration < 9.1);
    // The diagnostic timer wrote its line in standby too.
    QVERIFY(f.logs.lines().contains(QStringLiteral("backlog: 0.00s status: STANDBY")));
}

QTEST_GUILESS_MAIN(AppStateStandbyTest)
#include "AppStateStandbyTest.moc"
