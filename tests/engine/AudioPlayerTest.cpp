// The player against the private test server: a tone recorded back from the default sink's
// monitor shows the volume law (0.2 unity, 0.02 -20 dB, 1.0 about +14 dB); each chunk's level
// follows the capturers' rule; a short chunk plays at once; flush drops the backlog; a backlog over
// the limit is flushed once, also while that flush is still on its way; stop leaves no backlog; an
// unreachable server fails to start, tells its failure handler and the log each time, and retries
// per chunk. On a session's thread, a server that never answers keeps none of the player's calls
// waiting there, and one lost while the stream plays lets the next chunk play again; a session's
// thread whose loop runs no GLib sources leaves the player a thread of its own.

#include "engine/AudioPlayer.h"
#include "engine/SessionThread.h"

#include "LogCapture.h"
#include "PulseTestServer.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <numbers>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QByteArray tone(double seconds, double frequency, double amplitude)
{
    const int frames = int(24000 * seconds);
    QByteArray bytes(frames * 2, Qt::Uninitialized);
    auto *data = reinterpret_cast<int16_t *>(bytes.data());
    for (int i = 0; i < frames; ++i)
        data[i] = int16_t(std::lround(amplitude * 32767 * std::sin(2 * std::numbers::pi * frequency * i / 24000.0)));
    return bytes;
}

/** Runs @p work on @p thread and waits for it. */
void onThread(const SessionThread &thread, const std::function<void()> &work)
{
    // The thread's event dispatcher is an object that lives there.
    QMetaObject::invokeMethod(thread.thread()->eventDispatcher(), work, Qt::BlockingQueuedConnection);
}

/** A sound server that takes connections and never answers: a Unix socket nobody accepts on. */
class SilentServer
{
public:
    SilentServer()
    {
        const QByteArray path = m_folder.filePath(QStringLiteral("native")).toUtf8();
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_socket >= 0 && ::bind(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0
            && ::listen(m_socket, 8) == 0)
            m_name = QStringLiteral("unix:") + QString::fromUtf8(path);
    }
    ~SilentServer()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;

    /** @brief The server's name for libpulse; empty when the socket could not be made. */
    [[nodiscard]] const QString &name() const { return m_name; }

private:
    QTemporaryDir m_folder;
    int m_socket = -1;
    QString m_name;
};

} // namespace

class AudioPlayerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void volumeLaw_data();
    void volumeLaw();
    void gainTable_data();
    void gainTable();
    void levelFollowsTheMeterRule_data();
    void levelFollowsTheMeterRule();
    void shortChunkPlaysAtOnce_data();
    void shortChunkPlaysAtOnce();
    void flushDropsTheBacklog();
    void stopLeavesNoBacklog();
    void backlogRuleFlushesOnceWhileItsFlushIsOnItsWay();
    void unreachableServerRetriesWithTheNextChunk();
    void eachFailedStartIsReportedAndLogged();
    void silentServerKeepsNothingWaitingOnTheSessionThread();
    void sessionThreadWithoutGlibLeavesThePlayerItsOwn();
    void lostServerLetsTheNextChunkPlay_data();
    void lostServerLetsTheNextChunkPlay();
};

void AudioPlayerTest::volumeLaw_data()
{
    QTest::addColumn<float>("volume");
    QTest::addColumn<double>("gainDb");
    QTest::newRow("0.2 unity") << 0.2f << 0.0;
    QTest::newRow("0.02 -20 dB") << 0.02f << -20.0;
    QTest::newRow("1.0 +14 dB") << 1.0f << 20 * std::log10(5.0);
}

void AudioPlayerTest::volumeLaw()
{
    QFETCH(float, volume);
    QFETCH(double, gainDb);
    const double amplitude = 0.15;
    AudioPlayer player;
    player.setVolume(volume);
    std::vector<float> recorded;
    std::thread recording([&] { recorded = PulseTestServer::record(QStringLiteral("speakers.monitor"), 1.6); });
    const QByteArray whole = tone(1.0, 440, amplitude);
    for (qsizetype at = 0; at < whole.size(); at += 4800)
        player.enqueue(whole.mid(at, 4800));
    recording.join();
    // The server's own round trip (PipeWire's was 3 dB louder before 1.4.2) is measured, not assumed.
    const double server = PulseTestServer::roundTripGain();
    QVERIFY2(server > 0, "a tone played into the test server did not come back");
    const double measured = 20 * std::log10(PulseTestServer::loudestWindow(recorded) / (amplitude / std::sqrt(2.0)))
        - 20 * std::log10(server);
    QVERIFY2(std::abs(measured - gainDb) < 0.5,
        qPrintable(QStringLiteral("%1 dB, the server's round trip %2 dB").arg(measured).arg(20 * std::log10(server))));
}

void AudioPlayerTest::gainTable_data()
{
    QTest::addColumn<float>("volume");
    QTest::addColumn<double>("gain");
    QTest::newRow("nan") << std::nanf("") << 0.0;
    QTest::newRow("negative") << -1.0f << 0.0;
    QTest::newRow("0.001 silence") << 0.001f << 0.0;
    QTest::newRow("0.0011 -45.2 dB") << 0.0011f << std::pow(10.0, -45.19 / 20);
    QTest::newRow("5 like 1") << 5.0f << 5.0;
}

void AudioPlayerTest::gainTable()
{
    QFETCH(float, volume);
    QFETCH(double, gain);
    QVERIFY(std::abs(AudioPlayer::gainForVolume(volume) - gain) < 1e-4);
}

void AudioPlayerTest::levelFollowsTheMeterRule_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<double>("expected");
    // A constant value v has rms |v| / 32768; the level is that times 6, capped at 1, the same
    // rule as the capturers' levels.
    QTest::newRow("1638 gives about 0.3") << 1638 << 1638.0 / 32768 * 6;
    QTest::newRow("full scale caps at 1") << -32768 << 1.0;
    QTest::newRow("silence") << 0 << 0.0;
}

void AudioPlayerTest::levelFollowsTheMeterRule()
{
    QFETCH(int, value);
    QFETCH(double, expected);
    QByteArray chunk(2400 * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < chunk.size(); i += 2) {
        chunk[i] = char(value & 0xff);
        chunk[i + 1] = char((value >> 8) & 0xff);
    }
    AudioPlayer player;
    std::mutex lock;
    std::vector<float> levels;
    player.setOnLevel([&](float level) {
        std::lock_guard guard(lock);
        levels.push_back(level);
    });
    player.enqueue(chunk);
    player.enqueue(QByteArray(1, '\0')); // no whole frame: no level
    player.enqueue(chunk);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            std::lock_guard guard(lock);
            return levels.size() >= 2;
        }(),
        2000);
    std::lock_guard guard(lock);
    QCOMPARE(levels.size(), size_t(2));
    for (const float level : levels)
        QVERIFY2(std::abs(level - expected) < 1e-4, qPrintable(QString::number(level)));
}

void AudioPlayerTest::shortChunkPlaysAtOnce_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("first chunk") << QString();
    QTest::newRow("after running dry") << QStringLiteral("dry");
    QTest::newRow("after a flush") << QStringLiteral("flush");
}

// A chunk shorter than the server's prebuffer would wait there for more audio unless the player
// starts the stream: at the start, after the stream has run dry, and after a flush.
void AudioPlayerTest::shortChunkPlaysAtOnce()
{
    QFETCH(QString, before);
    AudioPlayer player;
    if (before == u"dry") {
        // Long enough to be seen playing between two looks of a loaded machine's test.
        player.enqueue(tone(0.5, 440, 0.2));
        QTRY_VERIFY_WITH_TIMEOUT(player.pendingSeconds() > 0.05, 2000);
        // What the server still counts as its own latency may stay once the stream has run dry.
        QTRY_VERIFY_WITH_TIMEOUT(player.pendingSeconds() < 0.05, 2000);
        QTest::qWait(300);
    } else if (before == u"flush") {
        player.enqueue(tone(2.0, 440, 0.2));
        QTRY_VERIFY_WITH_TIMEOUT(player.pendingSeconds() > 1.0, 2000);
        player.flush();
        QTest::qWait(300);
    }
    std::vector<float> recorded;
    std::thread recording([&] { recorded = PulseTestServer::record(QStringLiteral("speakers.monitor"), 1.0); });
    QTest::qWait(200);
    player.enqueue(tone(0.03, 440, 0.2));
    recording.join();
    QVERIFY2(PulseTestServer::loudestWindow(recorded) > 0.02,
        qPrintable(QString::number(PulseTestServer::loudestWindow(recorded))));
}

void AudioPlayerTest::flushDropsTheBacklog()
{
    AudioPlayer player;
    std::atomic<int> zeroLevels = 0;
    player.setOnLevel([&](float level) {
        if (level == 0)
            ++zeroLevels;
    });
    player.flush(); // before any chunk: nothing, not even a level
    player.enqueue(tone(5.0, 440, 0.2));
    QTRY_VERIFY_WITH_TIMEOUT(player.pendingSeconds() > 4.0, 2000);
    QCOMPARE(zeroLevels.load(), 0);
    player.flush();
    QTRY_COMPARE_WITH_TIMEOUT(zeroLevels.load(), 1, 2000);
    QVERIFY2(player.pendingSeconds() < 0.2, qPrintable(QString::number(player.pendingSeconds())));
    // Nothing of the dropped backlog reaches the speakers any more.
    const std::vector<float> after = PulseTestServer::record(QStringLiteral("speakers.monitor"), 0.5);
    QVERIFY2(PulseTestServer::loudestWindow({after.begin() + 9600, after.end()}) < 0.001, "the backlog went silent");
    // Playback goes on with later chunks.
    player.enqueue(tone(1.0, 440, 0.2));
    QTRY_VERIFY_WITH_TIMEOUT(player.pendingSeconds() > 0.5, 2000);
}

// The server's figure still holds the old backlog until the flush has run on the player's side;
// the chunks that come meanwhile must neither flush again nor be lost.
void AudioPlayerTest::backlogRuleFlushesOnceWhileItsFlushIsOnItsWay()
{
    AudioPlayer player;
    player.enqueue(tone(12.0, 440, 0.2));
    QTRY_VERIFY_WITH_TIMEOUT(player.pendingSeconds() > 11.0, 3000);
    std::vector<double> dropped;
    const QByteArray delta = tone(0.1, 440, 0.2);
    for (int i = 0; i < 50; ++i) {
        if (const auto flushed = player.enqueueKeepingUp(delta))
            dropped.push_back(*flushed);
    }
    QCOMPARE(dropped.size(), std::size_t(1));
    QVERIFY2(dropped.front() > 10.0 && dropped.front() <= 12.0, qPrintable(QString::number(dropped.front())));
    // What came after the flush plays: 5 s, less what has played since.
    const auto keptAfterTheFlush = [&player] {
        const double pending = player.pendingSeconds();
        return pending > 4.0 && pending <= 5.1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(keptAfterTheFlush(), 2000);

    // At a new response segment the limit is 6 s, and a flush on its way counts as done.
    QVERIFY(!player.flushAtSegmentStart());
    player.enqueue(tone(3.0, 440, 0.2));
    QTRY_VERIFY_WITH_TIMEOUT(player.pendingSeconds() > 6.5, 2000);
    QVERIFY(player.flushAtSegmentStart());
    QVERIFY(!player.flushAtSegmentStart());
    QTRY_VERIFY_WITH_TIMEOUT(player.pendingSeconds() < 0.2, 2000);
}

void AudioPlayerTest::stopLeavesNoBacklog()
{
    AudioPlayer player;
    std::atomic<int> zeroLevels = 0;
    player.setOnLevel([&](float level) {
        if (level == 0)
            ++zeroLevels;
    });
    player.enqueue(tone(3.0, 440, 0.2));
    QTRY_VERIFY_WITH_TIMEOUT(player.pendingSeconds() > 2.0, 2000);
    player.stop();
    QTRY_COMPARE_WITH_TIMEOUT(zeroLevels.load(), 1, 2000);
    QCOMPARE(player.pendingSeconds(), 0.0);
    QTest::qWait(100);
    QCOMPARE(player.pendingSeconds(), 0.0);
}

void AudioPlayerTest::unreachableServerRetriesWithTheNextChunk()
{
    AudioPlayer player(QStringLiteral("unix:/nonexistent/quenlith-test-socket"));
    std::atomic<int> levels = 0;
    player.setOnLevel([&](float) { ++levels; });
    player.enqueue(tone(0.1, 440, 0.2));
    player.enqueue(tone(0.1, 440, 0.2));
    QTRY_COMPARE_WITH_TIMEOUT(levels.load(), 2, 5000);
    QCOMPARE(player.pendingSeconds(), 0.0);
}

void AudioPlayerTest::eachFailedStartIsReportedAndLogged()
{
    const LogCapture logs;
    AudioPlayer player(QStringLiteral("unix:/nonexistent/quenlith-test-socket"));
    std::mutex mutex;
    QStringList failures;
    player.setOnFailure([&](const QString &message) {
        std::lock_guard lock(mutex);
        failures << message;
    });
    player.enqueue(tone(0.1, 440, 0.2));
    player.enqueue(tone(0.1, 440, 0.2));
    const auto reported = [&] {
        std::lock_guard lock(mutex);
        return failures;
    };
    QTRY_COMPARE_WITH_TIMEOUT(reported().size(), 2, 5000);
    for (const QString &failure : reported())
        QVERIFY2(failure.startsWith(QLatin1String("audio output failed to start: ")), qPrintable(failure));
    // The text after the prefix is the sound server's, so the user can tell what went wrong.
    QVERIFY(reported().first().size() > int(qstrlen("audio output failed to start: ")));
    QCOMPARE(logs.lines(),
        (QStringList {
            QStringLiteral("Quenlith: ") + reported().at(0), QStringLiteral("Quenlith: ") + reported().at(1)}));
    QCOMPARE(player.pendingSeconds(), 0.0);
}

// Connecting, flushing and stopping are requests whose answers the thread's loop waits for: each
// call returns at once, the loop goes on serving its other work, and the server's silence counts
// as a failed start after the connect limit.
void AudioPlayerTest::silentServerKeepsNothingWaitingOnTheSessionThread()
{
    const SilentServer server;
    QVERIFY(!server.name().isEmpty());
    const auto thread = std::make_shared<SessionThread>(QStringLiteral("test.session"));
    AudioPlayer player(server.name(), thread);
    std::mutex mutex;
    QStringList failures;
    player.setOnFailure([&](const QString &message) {
        std::lock_guard lock(mutex);
        failures << message;
    });
    const auto reported = [&] {
        std::lock_guard lock(mutex);
        return failures;
    };
    QElapsedTimer clock;
    clock.start();
    qint64 longestCall = 0;
    onThread(*thread, [&] {
        const std::vector<std::function<void()>> calls {[&] { player.enqueue(tone(0.1, 440, 0.2)); },
            [&] { player.flush(); }, [&] { player.enqueue(tone(0.1, 440, 0.2)); }, [&] { player.setVolume(0.5f); }};
        for (const auto &call : calls) {
            QElapsedTimer timed;
            timed.start();
            call();
            longestCall = std::max(longestCall, timed.elapsed());
        }
    });
    QVERIFY2(longestCall < 100, qPrintable(QString::number(longestCall)));
    // The thread answers within moments all the while the server says nothing.
    qint64 longestTurn = 0;
    while (reported().isEmpty() && clock.elapsed() < 10000) {
        QElapsedTimer turn;
        turn.start();
        onThread(*thread, [] {});
        longestTurn = std::max(longestTurn, turn.elapsed());
        QTest::qWait(50);
    }
    QVERIFY2(longestTurn < 200, qPrintable(QString::number(longestTurn)));
    QCOMPARE(reported().size(), 1);
    QVERIFY2(
        clock.elapsed() >= AudioPlayer::connectTimeout.count() - 100, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(reported().first(), QStringLiteral("audio output failed to start: Timeout"));
    QCOMPARE(player.pendingSeconds(), 0.0);
    // A stop on the thread while the next attempt waits returns at once too.
    onThread(*thread, [&] {
        player.enqueue(tone(0.1, 440, 0.2));
        QElapsedTimer timed;
        timed.start();
        player.stop();
        longestCall = timed.elapsed();
    });
    QVERIFY2(longestCall < 100, qPrintable(QString::number(longestCall)));
}

// Qt runs a thread's loop without GLib when told to (QT_NO_GLIB, or QT_NO_THREADED_GLIB for the
// threads it starts): libpulse's GLib loop cannot run there, so the player plays from a thread of
// its own.
void AudioPlayerTest::sessionThreadWithoutGlibLeavesThePlayerItsOwn()
{
    qputenv("QT_NO_THREADED_GLIB", "1");
    const auto thread = std::make_shared<SessionThread>(QStringLiteral("test.session"));
    qunsetenv("QT_NO_THREADED_GLIB");
    QVERIFY(!thread->glibContext());
    AudioPlayer player({}, thread);
    std::mutex mutex;
    QList<QThread *> playedOn;
    player.setOnLevel([&](float) {
        std::lock_guard lock(mutex);
        playedOn << QThread::currentThread();
    });
    onThread(*thread, [&] { player.enqueue(tone(1.0, 440, 0.2)); });
    QTRY_VERIFY_WITH_TIMEOUT(player.pendingSeconds() > 0.5, 3000);
    std::lock_guard lock(mutex);
    QCOMPARE(playedOn.size(), 1);
    QVERIFY(playedOn.first() != thread->thread());
}

void AudioPlayerTest::lostServerLetsTheNextChunkPlay_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("connection dropped by the server") << false;
    QTest::newRow("server killed and started again") << true;
}

void AudioPlayerTest::lostServerLetsTheNextChunkPlay()
{
    QFETCH(bool, restart);
    PulseTestServer server;
    QVERIFY(server.ready());
    const LogCapture logs;
    const auto thread = std::make_shared<SessionThread>(QStringLiteral("test.session"));
    AudioPlayer player({}, thread);
    std::atomic<int> failures = 0;
    player.setOnFailure([&](const QString &) { ++failures; });
    onThread(*thread, [&] { player.enqueue(tone(3.0, 440, 0.2)); });
    QTRY_VERIFY_WITH_TIMEOUT(player.pendingSeconds() > 2.0, 3000);
    if (restart)
        QVERIFY(server.restart());
    else
        QVERIFY(server.killClients(QStringLiteral("Quenlith")) >= 1);
    const auto lost = [&] {
        const QStringList lines = logs.lines();
        return std::any_of(lines.cbegin(), lines.cend(),
            [](const QString &line) { return line.startsWith(QLatin1String("Quenlith: audio output lost: ")); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(lost(), 5000);
    QCOMPARE(player.pendingSeconds(), 0.0);
    onThread(*thread, [&] { player.enqueue(tone(1.0, 440, 0.2)); });
    QTRY_VERIFY_WITH_TIMEOUT(player.pendingSeconds() > 0.5, 3000);
    const std::vector<float> heard = PulseTestServer::record(QStringLiteral("speakers.monitor"), 0.3);
    QVERIFY2(PulseTestServer::loudestWindow(heard) > 0.02, "the next chunk is heard");
    QCOMPARE(failures.load(), 0);
    player.stop();
    QVERIFY(server.ensureRunning());
}

QTEST_GUILESS_MAIN(AudioPlayerTest)
#include "AudioPlayerTest.moc"
