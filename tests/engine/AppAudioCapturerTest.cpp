// Capture of other applications against the private test server, with real child processes that
// play tones: the process tree of a target, the whole system without this program's own playback,
// streams that start during capture, the mute move and its undoing, the sweep of a crashed run's
// sink, an application between two streams (connected, paused), one that opens a stream while a
// mute switch rebuilds the capture, a stop right after a mute switch, a target that plays nothing,
// the sound server's loss, the kill of a recording stream and the drop of the connection, and a
// captured stream that moves to another sink.

#include "engine/AppAudioCapturer.h"
#include "engine/AudioPlayer.h"

#include "PulseTestServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>

#include <csignal>

#include <unistd.h>

namespace {

const QString guardProgram = QStringLiteral(GUARD_PROGRAM);

struct Collected {
    std::mutex mutex;
    std::vector<int16_t> samples;
    std::vector<QString> failures;
    size_t chunks = 0;

    std::vector<int16_t> since(size_t from)
    {
        std::lock_guard lock(mutex);
        return {samples.begin() + qsizetype(std::min(from, samples.size())), samples.end()};
    }
    size_t size()
    {
        std::lock_guard lock(mutex);
        return samples.size();
    }
};

void start(AppAudioCapturer &capturer, Collected &collected)
{
    capturer.start(
        [&](const QByteArray &chunk) {
            std::lock_guard lock(collected.mutex);
            const auto *data = reinterpret_cast<const int16_t *>(chunk.constData());
            collected.samples.insert(collected.samples.end(), data, data + chunk.size() / 2);
            ++collected.chunks;
        },
        [](float) {},
        [&](const QString &failure) {
            std::lock_guard lock(collected.mutex);
            collected.failures.push_back(failure);
        });
}

// Amplitude of one frequency (Goertzel-style projection), in full-scale units, averaged over 50 ms
// windows: a tone that is there all along measures its full amplitude even when the sound server
// skips or repeats a few frames on a busy machine (a jump in phase that cancels a projection over
// the whole stretch), while one missing for part of the time measures that much less.
template<typename T> double amplitudeAt(const std::vector<T> &samples, double frequency, double rate, double scale)
{
    const size_t window = std::min(samples.size(), size_t(rate / 20));
    if (window == 0)
        return 0;
    double sum = 0;
    size_t windows = 0;
    for (size_t from = 0; from + window <= samples.size(); from += window, ++windows) {
        double s = 0, c = 0;
        for (size_t i = 0; i < window; ++i) {
            const double t = 2 * std::numbers::pi * frequency * double(i) / rate;
            s += double(samples[from + i]) * std::sin(t);
            c += double(samples[from + i]) * std::cos(t);
        }
        sum += 2 * std::hypot(s, c) / double(window) / scale;
    }
    return sum / double(windows);
}

double captured(const std::vector<int16_t> &samples, double frequency)
{
    return amplitudeAt(samples, frequency, 24000, 32768);
}

} // namespace

class AppAudioCapturerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void applicationTreeIsCaptured();
    void systemCaptureSkipsOwnPlaybackAndAddsNewStreams();
    void mutedStreamIsSilentButCaptured();
    void leftoverOfAKilledRunIsSwept();
    void pausedApplicationIsFollowedAcrossItsStreams_data();
    void pausedApplicationIsFollowedAcrossItsStreams();
    void muteSwitchWhilePausedSucceeds();
    void streamThatStartsDuringAMuteSwitchIsCaptured();
    void stopRightAfterAMuteSwitchEndsCleanly();
    void silentTargetFails();
    void lostServerOrStreamEndsTheCapture_data();
    void lostServerOrStreamEndsTheCapture();
    void streamMovedToAnotherSinkIsFollowed_data();
    void streamMovedToAnotherSinkIsFollowed();

private:
    QProcess *spawn(const QStringList &frequencies, int streams);
    size_t sinkInputCount();
    size_t clientCount();
    QProcess *spawnIdle(double frequency);
    bool toggle(QProcess *player, size_t streamsAfter);
    std::vector<int16_t> captureFor(Collected &collected, int milliseconds);
    bool waitForTone(Collected &collected, double frequency, bool present = true);
    void verifyNothingLeft();

    PulseTestServer m_server;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void AppAudioCapturerTest::initTestCase()
{
    QVERIFY2(m_server.ready(), "the test sound server is reachable");
}

void AppAudioCapturerTest::cleanup()
{
    // A test that failed halfway through a restart leaves the server as the next one needs it.
    QVERIFY2(m_server.ensureRunning(), "the test sound server is back");
    for (auto &process : m_processes) {
        process->kill();
        process->waitForFinished(3000);
    }
    m_processes.clear();
    QTRY_COMPARE_WITH_TIMEOUT(sinkInputCount(), size_t(0), 5000);
}

size_t AppAudioCapturerTest::sinkInputCount()
{
    PulseConnection::Locker lock(m_server.connection());
    return m_server.connection().sinkInputs().size();
}

size_t AppAudioCapturerTest::clientCount()
{
    PulseConnection::Locker lock(m_server.connection());
    return m_server.connection().clients().size();
}

QProcess *AppAudioCapturerTest::spawnIdle(double frequency)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral(TONE_PROCESS), {QStringLiteral("idle:%1").arg(frequency)});
    if (!process->waitForStarted(3000))
        return nullptr;
    const qint64 pid = process->processId();
    m_processes.push_back(std::move(process));
    // Its own client, known to the server with its process id: another client coming or going
    // meanwhile is no sign that this one is there.
    const auto connected = [this, pid] {
        PulseConnection::Locker lock(m_server.connection());
        const auto clients = m_server.connection().clients();
        return std::any_of(clients.begin(), clients.end(), [pid](const auto &client) { return client.pid == pid; });
    };
    if (!QTest::qWaitFor(connected, 5000))
        return nullptr;
    return m_processes.back().get();
}

// Opens or closes the idle player's stream and waits until the server shows the change.
bool AppAudioCapturerTest::toggle(QProcess *player, size_t streamsAfter)
{
    ::kill(pid_t(player->processId()), SIGUSR1);
    return QTest::qWaitFor([&] { return sinkInputCount() == streamsAfter; }, 5000);
}

QProcess *AppAudioCapturerTest::spawn(const QStringList &frequencies, int streams)
{
    const size_t before = sinkInputCount();
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral(TONE_PROCESS), frequencies);
    if (!process->waitForStarted(3000))
        return nullptr;
    m_processes.push_back(std::move(process));
    if (!QTest::qWaitFor([&] { return sinkInputCount() >= before + size_t(streams); }, 5000))
        return nullptr;
    return m_processes.back().get();
}

std::vector<int16_t> AppAudioCapturerTest::captureFor(Collected &collected, int milliseconds)
{
    // Past the start, however long the machine's load makes it, and the streams' first fragments.
    // A start that never delivers shows in the caller's checks of what was captured.
    (void)QTest::qWaitFor([&collected] { return collected.size() > 0; }, 5000);
    QTest::qWait(300);
    const size_t from = collected.size();
    QTest::qWait(milliseconds);
    return collected.since(from);
}

// Waits until the last 100 ms captured carry @p frequency (or, with @p present false, no longer
// carry it): a stream that appeared during capture has been picked up, or one that ended has left
// the capture (how soon depends on the machine's load, not on the capturer alone).
bool AppAudioCapturerTest::waitForTone(Collected &collected, double frequency, bool present)
{
    return QTest::qWaitFor(
        [&] {
            const size_t size = collected.size();
            if (size < 2400)
                return false;
            const double amplitude = captured(collected.since(size - 2400), frequency);
            return present ? amplitude > 0.15 : amplitude < 0.01;
        },
        5000);
}

void AppAudioCapturerTest::verifyNothingLeft()
{
    const auto speakersIndex = [this] {
        uint32_t speakers = PA_INVALID_INDEX;
        for (const auto &sink : m_server.connection().sinks()) {
            if (sink.name == QStringLiteral("speakers"))
                speakers = sink.index;
        }
        return speakers;
    };
    {
        PulseConnection::Locker lock(m_server.connection());
        for (const auto &module : m_server.connection().modules())
            QVERIFY2(!module.argument.contains(QStringLiteral("quenlith_capture_")), qPrintable(module.argument));
    }
    // A stream being moved back reports no sink for a moment (PipeWire does): wait until it lands.
    (void)QTest::qWaitFor(
        [&] {
            PulseConnection::Locker lock(m_server.connection());
            const uint32_t speakers = speakersIndex();
            for (const auto &input : m_server.connection().sinkInputs()) {
                if (input.sink != speakers)
                    return false;
            }
            return true;
        },
        3000);
    PulseConnection::Locker lock(m_server.connection());
    const uint32_t speakers = speakersIndex();
    for (const auto &input : m_server.connection().sinkInputs())
        QCOMPARE(input.sink, speakers);
}

void AppAudioCapturerTest::applicationTreeIsCaptured()
{
    // The target plays nothing itself; its child plays 500 Hz and its grandchild 700 Hz.
    QProcess *target = spawn({QStringLiteral("0"), QStringLiteral("500"), QStringLiteral("700")}, 2);
    QVERIFY(target);
    QVERIFY(spawn({QStringLiteral("900")}, 1));

    Collected collected;
    AppAudioCapturer capturer(AppInfo {qint32(target->processId()), QString(), QStringLiteral("Tones")}, false);
    start(capturer, collected);
    QVERIFY(waitForTone(collected, 500));
    // Under pipewire-pulse the second of the tree's two streams drops out for stretches (README,
    // limits), at times for as long as this waits: there only the first one must be heard.
    const bool secondHeard = waitForTone(collected, 700);
    if (!m_server.isPipeWire())
        QVERIFY(secondHeard);
    const std::vector<int16_t> samples = captureFor(collected, 700);
    capturer.stop();
    QVERIFY(collected.failures.empty());
    QVERIFY2(captured(samples, 500) > 0.15, qPrintable(QString::number(captured(samples, 500))));
    QVERIFY2(captured(samples, 900) < 0.01, qPrintable(QString::number(captured(samples, 900))));
    if (m_server.isPipeWire())
        QSKIP("under pipewire-pulse the second of two monitored streams of one tree drops out (README, limits)");
    QVERIFY2(captured(samples, 700) > 0.15, qPrintable(QString::number(captured(samples, 700))));
}

void AppAudioCapturerTest::systemCaptureSkipsOwnPlaybackAndAddsNewStreams()
{
    QVERIFY(spawn({QStringLiteral("900")}, 1));
    AudioPlayer player;
    QByteArray own(24000 * 2 * 4, Qt::Uninitialized);
    auto *data = reinterpret_cast<int16_t *>(own.data());
    for (int i = 0; i < 24000 * 4; ++i)
        data[i] = int16_t(6000 * std::sin(2 * std::numbers::pi * 300 * i / 24000.0));
    player.enqueue(own);
    QTRY_VERIFY_WITH_TIMEOUT(sinkInputCount() >= 2, 3000);

    Collected collected;
    AppAudioCapturer capturer(std::nullopt, false);
    start(capturer, collected);
    std::vector<int16_t> samples = captureFor(collected, 800);
    QVERIFY2(captured(samples, 900) > 0.15, qPrintable(QString::number(captured(samples, 900))));
    QVERIFY2(captured(samples, 300) < 0.01, qPrintable(QString::number(captured(samples, 300))));

    QVERIFY(spawn({QStringLiteral("1200")}, 1));
    if (m_server.isPipeWire()) {
        capturer.stop();
        player.stop();
        QSKIP("under pipewire-pulse the second of two monitored streams drops out (README, limits)");
    }
    QVERIFY(waitForTone(collected, 1200));
    samples = captureFor(collected, 500);
    capturer.stop();
    player.stop();
    QVERIFY(collected.failures.empty());
    QVERIFY2(captured(samples, 1200) > 0.15, qPrintable(QString::number(captured(samples, 1200))));
}

void AppAudioCapturerTest::mutedStreamIsSilentButCaptured()
{
    QVERIFY(spawn({QStringLiteral("900")}, 1));
    Collected collected;
    {
        AppAudioCapturer capturer(std::nullopt, true, {}, guardProgram);
        start(capturer, collected);
        std::vector<int16_t> samples = captureFor(collected, 800);
        QVERIFY2(captured(samples, 900) > 0.15, qPrintable(QString::number(captured(samples, 900))));
        std::vector<float> heard = PulseTestServer::record(QStringLiteral("speakers.monitor"), 0.5);
        QVERIFY2(amplitudeAt(heard, 900, 48000, 1) < 0.01, "muted on the speakers");

        capturer.setSourceMuted(false);
        QTest::qWait(500);
        heard = PulseTestServer::record(QStringLiteral("speakers.monitor"), 0.5);
        QVERIFY2(amplitudeAt(heard, 900, 48000, 1) > 0.15, "audible again");
        samples = captureFor(collected, 600);
        QVERIFY2(captured(samples, 900) > 0.15, qPrintable(QString::number(captured(samples, 900))));

        capturer.setSourceMuted(true);
        QTest::qWait(500);
        capturer.stop();
    }
    QVERIFY(collected.failures.empty());
    verifyNothingLeft();
}

void AppAudioCapturerTest::leftoverOfAKilledRunIsSwept()
{
    QVERIFY(spawn({QStringLiteral("900")}, 1));
    // A pid that no longer runs: a process that has ended.
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    QVERIFY(ended.waitForStarted(3000));
    const qint64 endedPid = ended.processId();
    QVERIFY(endedPid > 0);
    QVERIFY(ended.waitForFinished(3000));
    const QString name = QStringLiteral("quenlith_capture_") + QString::number(endedPid);
    QVERIFY(
        m_server.loadModule(QStringLiteral("module-null-sink"), QStringLiteral("sink_name=%1 norewinds=1").arg(name))
        != PA_INVALID_INDEX);
    {
        PulseConnection::Locker lock(m_server.connection());
        for (const auto &input : m_server.connection().sinkInputs())
            QVERIFY(m_server.connection().moveSinkInput(input.index, name));
    }
    Collected collected;
    AppAudioCapturer capturer(std::nullopt, false);
    start(capturer, collected);
    const std::vector<int16_t> samples = captureFor(collected, 800);
    capturer.stop();
    QVERIFY(collected.failures.empty());
    QVERIFY2(captured(samples, 900) > 0.15, qPrintable(QString::number(captured(samples, 900))));
    verifyNothingLeft();
}

void AppAudioCapturerTest::pausedApplicationIsFollowedAcrossItsStreams_data()
{
    QTest::addColumn<bool>("muted");
    QTest::newRow("audible") << false;
    QTest::newRow("muted") << true;
}

void AppAudioCapturerTest::pausedApplicationIsFollowedAcrossItsStreams()
{
    QFETCH(bool, muted);
    // Chosen while paused: connected to the server, no stream of its own yet.
    QProcess *player = spawnIdle(500);
    QVERIFY(player);
    QCOMPARE(sinkInputCount(), size_t(0));
    Collected collected;
    {
        AppAudioCapturer capturer(
            AppInfo {qint32(player->processId()), QString(), QStringLiteral("Player")}, muted, {}, guardProgram);
        start(capturer, collected);
        std::vector<int16_t> samples = captureFor(collected, 500);
        QVERIFY2(samples.size() > 24000 / 4, "silence is recorded while paused");
        QVERIFY(captured(samples, 500) < 0.01);

        // Play, pause, play again: each new stream is picked up.
        QVERIFY(toggle(player, 1));
        QVERIFY(waitForTone(collected, 500));
        samples = captureFor(collected, 500);
        QVERIFY2(captured(samples, 500) > 0.15, qPrintable(QString::number(captured(samples, 500))));
        const std::vector<float> heard = PulseTestServer::record(QStringLiteral("speakers.monitor"), 0.4);
        QCOMPARE(amplitudeAt(heard, 500, 48000, 1) > 0.15, !muted);
        QVERIFY(toggle(player, 0));
        // The ended stream's last fragments reach the capture a moment later: the tone waited for
        // next must come from the new stream.
        QVERIFY(waitForTone(collected, 500, false));
        QVERIFY(toggle(player, 1));
        QVERIFY(waitForTone(collected, 500));
        capturer.stop();
    }
    QVERIFY(collected.failures.empty());
    verifyNothingLeft();
}

void AppAudioCapturerTest::muteSwitchWhilePausedSucceeds()
{
    QProcess *player = spawnIdle(500);
    QVERIFY(player);
    Collected collected;
    {
        AppAudioCapturer capturer(
            AppInfo {qint32(player->processId()), QString(), QStringLiteral("Player")}, false, {}, guardProgram);
        start(capturer, collected);
        QTest::qWait(300);
        // The rebuild finds the application between two streams and carries on.
        capturer.setSourceMuted(true);
        QTest::qWait(300);
        QVERIFY(toggle(player, 1));
        QVERIFY(waitForTone(collected, 500));
        const std::vector<float> heard = PulseTestServer::record(QStringLiteral("speakers.monitor"), 0.4);
        QVERIFY2(amplitudeAt(heard, 500, 48000, 1) < 0.01, "muted on the speakers");
        capturer.stop();
    }
    std::lock_guard lock(collected.mutex);
    QVERIFY2(collected.failures.empty(), qPrintable(collected.failures.empty() ? QString() : collected.failures[0]));
    verifyNothingLeft();
}

// The application opens its next stream while the capture is being rebuilt for the switch: the
// rebuild must take it, whether it came before or after the rebuild listed the streams, and play
// it where the switch says. The stream opens at a few delays after the switch, each both ways,
// since the two race.
void AppAudioCapturerTest::streamThatStartsDuringAMuteSwitchIsCaptured()
{
    QProcess *player = spawnIdle(500);
    QVERIFY(player);
    Collected collected;
    {
        AppInfo target {qint32(player->processId()), QString(), QStringLiteral("Player")};
        AppAudioCapturer capturer(target, false, {}, guardProgram);
        start(capturer, collected);
        QTest::qWait(300);
        bool muted = false;
        for (const int delay : {0, 0, 2, 2, 5, 5, 10, 10, 20, 20}) {
            muted = !muted;
            const QString round
                = QStringLiteral("%1 ms after the switch to %2").arg(delay).arg(muted ? "muted" : "audible");
            capturer.setSourceMuted(muted);
            if (delay > 0)
                QThread::msleep(delay);
            ::kill(pid_t(player->processId()), SIGUSR1);
            QVERIFY2(waitForTone(collected, 500), qPrintable(round));
            const std::vector<float> heard = PulseTestServer::record(QStringLiteral("speakers.monitor"), 0.3);
            const double onSpeakers = amplitudeAt(heard, 500, 48000, 1);
            QVERIFY2(muted ? onSpeakers < 0.01 : onSpeakers > 0.15,
                qPrintable(round + QStringLiteral(", on the speakers ") + QString::number(onSpeakers)));
            // The ended stream's last fragments leave the capture before the next round listens.
            QVERIFY2(toggle(player, 0), qPrintable(round));
            QVERIFY2(waitForTone(collected, 500, false), qPrintable(round));
        }
        capturer.stop();
    }
    std::lock_guard lock(collected.mutex);
    QVERIFY2(collected.failures.empty(), qPrintable(collected.failures.empty() ? QString() : collected.failures[0]));
    verifyNothingLeft();
}

// The capture is stopped and destroyed while the rebuild for a mute switch still runs, and another
// program opens a stream meanwhile: the sound server's announcement of it reaches a capturer on its
// way out, which must neither crash nor report a failure nor leave its private sink behind. The
// capture moves no stream here (the target has none), so where the other stream plays is not its
// doing: under PipeWire a stream that appears just as a sink goes may be left on no sink.
void AppAudioCapturerTest::stopRightAfterAMuteSwitchEndsCleanly()
{
    QProcess *target = spawnIdle(500);
    QVERIFY(target);
    const size_t clients = clientCount();
    for (int round = 0; round < 10; ++round) {
        const bool muted = round % 2 == 0;
        const QString name = QStringLiteral("round %1, switched to %2").arg(round).arg(muted ? "muted" : "audible");
        // A new one each round: one whose stream was left on no sink hangs in its write.
        QProcess *other = spawnIdle(700);
        QVERIFY2(other, qPrintable(name));
        Collected collected;
        {
            AppAudioCapturer capturer(
                AppInfo {qint32(target->processId()), QString(), QStringLiteral("Player")}, !muted, {}, guardProgram);
            start(capturer, collected);
            QVERIFY2(QTest::qWaitFor([&] { return collected.size() > 0; }, 5000), qPrintable(name));
            capturer.setSourceMuted(muted);
            ::kill(pid_t(other->processId()), SIGUSR1);
            capturer.stop();
        }
        {
            std::lock_guard lock(collected.mutex);
            QVERIFY2(collected.failures.empty(), qPrintable(collected.failures.empty() ? name : collected.failures[0]));
        }
        {
            PulseConnection::Locker lock(m_server.connection());
            for (const auto &module : m_server.connection().modules())
                QVERIFY2(!module.argument.contains(QStringLiteral("quenlith_capture_")), qPrintable(name));
        }
        other->kill();
        QVERIFY2(other->waitForFinished(3000), qPrintable(name));
        QVERIFY2(
            QTest::qWaitFor([&] { return sinkInputCount() == 0 && clientCount() == clients; }, 5000), qPrintable(name));
    }
}

void AppAudioCapturerTest::silentTargetFails()
{
    QProcess *target = spawn({QStringLiteral("0")}, 0);
    QVERIFY(target);
    Collected collected;
    AppAudioCapturer capturer(AppInfo {qint32(target->processId()), QString(), QStringLiteral("Silent")}, false);
    start(capturer, collected);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            std::lock_guard lock(collected.mutex);
            return !collected.failures.empty();
        }(),
        5000);
    std::lock_guard lock(collected.mutex);
    QCOMPARE(collected.failures.size(), size_t(1));
    QCOMPARE(collected.failures[0], QStringLiteral("audio capture failed: Silent is not producing capturable audio"));
    QCOMPARE(collected.chunks, size_t(0));
}

namespace {
enum class Fault { restart, killStream, dropClient };
}

void AppAudioCapturerTest::lostServerOrStreamEndsTheCapture_data()
{
    QTest::addColumn<bool>("application");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("error");
    const QString terminated = QStringLiteral("Connection terminated");
    const QString killed = QStringLiteral("Entity killed");
    QTest::newRow("system, server restarted") << false << false << Fault::restart << terminated;
    QTest::newRow("system, stream killed") << false << false << Fault::killStream << killed;
    QTest::newRow("system muted, server restarted") << false << true << Fault::restart << terminated;
    QTest::newRow("system muted, stream killed") << false << true << Fault::killStream << killed;
    QTest::newRow("application, server restarted") << true << false << Fault::restart << terminated;
    QTest::newRow("application, stream killed") << true << false << Fault::killStream << killed;
    QTest::newRow("application muted, server restarted") << true << true << Fault::restart << terminated;
    // The server runs on: the streams on the private sink go back through a new connection.
    QTest::newRow("application muted, connection dropped") << true << true << Fault::dropClient << terminated;
}

void AppAudioCapturerTest::lostServerOrStreamEndsTheCapture()
{
    QFETCH(bool, application);
    QFETCH(bool, muted);
    QFETCH(Fault, fault);
    QFETCH(QString, error);
    if (fault == Fault::killStream && !muted && m_server.isPipeWire())
        QSKIP("pipewire-pulse sometimes shows a killed stream monitor as the end of the stream it "
              "records, which the capture lets go without an error (see the README); the private "
              "sink's monitor of a muted capture is no stream's");
    const auto targetOf = [&](QProcess *player) {
        return application ? std::optional(AppInfo {qint32(player->processId()), QString(), QStringLiteral("Tones")})
                           : std::nullopt;
    };
    QProcess *player = spawn({QStringLiteral("900")}, 1);
    QVERIFY(player);
    QElapsedTimer stopping;
    {
        Collected collected;
        AppAudioCapturer capturer(targetOf(player), muted, {}, guardProgram);
        start(capturer, collected);
        QVERIFY(waitForTone(collected, 900));
        switch (fault) {
        case Fault::restart:
            QVERIFY(m_server.restart());
            break;
        case Fault::killStream:
            QCOMPARE(m_server.killRecordStreams(getpid()), 1);
            break;
        case Fault::dropClient:
            QCOMPARE(m_server.killClients(QStringLiteral("Quenlith")), 1);
            break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                std::lock_guard lock(collected.mutex);
                return !collected.failures.empty();
            }(),
            5000);
        // No more chunks: the capture has ended, not gone on recording silence.
        const size_t ended = collected.size();
        QTest::qWait(300);
        QCOMPARE(collected.size(), ended);
        std::lock_guard lock(collected.mutex);
        QCOMPARE(collected.failures, std::vector<QString> {QStringLiteral("audio capture failed: ") + error});
        stopping.start();
        capturer.stop();
    }
    // The stop and the teardown it waits for: nothing waits on the lost server.
    QVERIFY2(stopping.elapsed() < 2000, qPrintable(QString::number(stopping.elapsed())));
    // The streams it moved are back where they were, or went with the server.
    verifyNothingLeft();
    if (fault != Fault::restart) {
        const std::vector<float> heard = PulseTestServer::record(QStringLiteral("speakers.monitor"), 0.4);
        QVERIFY2(amplitudeAt(heard, 900, 48000, 1) > 0.15, "audible again");
    }

    // The next capture connects afresh and records what plays now.
    player = spawn({QStringLiteral("700")}, 1);
    QVERIFY(player);
    Collected collected;
    {
        AppAudioCapturer capturer(targetOf(player), muted, {}, guardProgram);
        start(capturer, collected);
        QVERIFY(waitForTone(collected, 700));
        capturer.stop();
    }
    std::lock_guard lock(collected.mutex);
    QVERIFY2(collected.failures.empty(), qPrintable(collected.failures.empty() ? QString() : collected.failures[0]));
    verifyNothingLeft();
}

void AppAudioCapturerTest::streamMovedToAnotherSinkIsFollowed_data()
{
    QTest::addColumn<bool>("application");
    QTest::newRow("system") << false;
    QTest::newRow("application") << true;
}

void AppAudioCapturerTest::streamMovedToAnotherSinkIsFollowed()
{
    QFETCH(bool, application);
    QProcess *player = spawn({QStringLiteral("900")}, 1);
    QVERIFY(player);
    const uint32_t headphones = m_server.loadModule(
        QStringLiteral("module-null-sink"), QStringLiteral("sink_name=quenlith_test_headphones norewinds=1"));
    QVERIFY(headphones != PA_INVALID_INDEX);
    auto unload = qScopeGuard([&] { m_server.unloadModule(headphones); });
    Collected collected;
    {
        AppAudioCapturer capturer(application
                ? std::optional(AppInfo {qint32(player->processId()), QString(), QStringLiteral("Tones")})
                : std::nullopt,
            false);
        start(capturer, collected);
        QVERIFY(waitForTone(collected, 900));
        {
            PulseConnection::Locker lock(m_server.connection());
            const auto inputs = m_server.connection().sinkInputs();
            QCOMPARE(inputs.size(), size_t(1));
            QVERIFY(
                m_server.connection().moveSinkInput(inputs.front().index, QStringLiteral("quenlith_test_headphones")));
        }
        // PulseAudio ended the monitor with the move: the tone comes again, from the new sink.
        const size_t moved = collected.size();
        QVERIFY(QTest::qWaitFor(
            [&] {
                const std::vector<int16_t> since = collected.since(moved);
                return since.size() >= 2400
                    && captured(std::vector<int16_t>(since.end() - 2400, since.end()), 900) > 0.15;
            },
            5000));
        const std::vector<int16_t> samples = captureFor(collected, 500);
        QVERIFY2(captured(samples, 900) > 0.15, qPrintable(QString::number(captured(samples, 900))));
        capturer.stop();
    }
    std::lock_guard lock(collected.mutex);
    QVERIFY2(collected.failures.empty(), qPrintable(collected.failures.empty() ? QString() : collected.failures[0]));
}

QTEST_GUILESS_MAIN(AppAudioCapturerTest)
#include "AppAudioCapturerTest.moc"
