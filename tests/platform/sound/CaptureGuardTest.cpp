// The capture guard against the private test sound server: a program killed with SIGKILL during a
// muted capture gets its streams back on their own sinks within a second, its private sink
// unloaded and its guard gone; a clean stop restores everything itself and ends the guard; the
// sweep at program start restores what a dead earlier run left; a guard whose owner dies after the
// server restarted leaves the new server's streams where they are and ends.

#include "platform/sound/CaptureGuard.h"
#include "platform/sound/CaptureSinkCleanup.h"

#include "PulseTestServer.h"
#include "platform/sound/CaptureGuardProcesses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

const QString guardProgram = QStringLiteral(GUARD_PROGRAM);

using CaptureGuardProcesses::guardOf;

} // namespace

class CaptureGuardTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void killedCaptureIsRestoredWithinASecond_data();
    void killedCaptureIsRestoredWithinASecond();
    void cleanStopRestoresAndEndsTheGuard();
    void sweepRestoresADeadRunsSink();
    void ownerKilledAfterAServerRestartLeavesTheNewServerAlone();

private:
    uint32_t toneSink();
    QString sinkNameOf(uint32_t index);
    bool captureModuleLeft();
    QProcess *startCapture(const QString &sink = {});

    PulseTestServer m_server;
    std::unique_ptr<QProcess> m_tone;
    std::unique_ptr<QProcess> m_capture;
    uint32_t m_extraSinkModule = PA_INVALID_INDEX;
};

void CaptureGuardTest::initTestCase()
{
    QVERIFY2(m_server.ready(), "the test sound server is reachable");
}

void CaptureGuardTest::cleanup()
{
    // A test that failed halfway through a restart leaves the server as the next one needs it.
    QVERIFY2(m_server.ensureRunning(), "the test sound server is back");
    for (auto *process : {m_capture.get(), m_tone.get()}) {
        if (process) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    m_capture.reset();
    m_tone.reset();
    if (m_extraSinkModule != PA_INVALID_INDEX)
        m_server.unloadModule(m_extraSinkModule);
    m_extraSinkModule = PA_INVALID_INDEX;
}

uint32_t CaptureGuardTest::toneSink()
{
    PulseConnection::Locker lock(m_server.connection());
    const auto inputs = m_server.connection().sinkInputs();
    return inputs.size() == 1 ? inputs.front().sink : PA_INVALID_INDEX;
}

QString CaptureGuardTest::sinkNameOf(uint32_t index)
{
    PulseConnection::Locker lock(m_server.connection());
    for (const auto &sink : m_server.connection().sinks()) {
        if (sink.index == index)
            return sink.name;
    }
    return {};
}

bool CaptureGuardTest::captureModuleLeft()
{
    PulseConnection::Locker lock(m_server.connection());
    for (const auto &module : m_server.connection().modules()) {
        if (module.argument.contains(QStringLiteral("quenlith_capture_")))
            return true;
    }
    return false;
}

// Plays a tone, on @p sink or the default sink, and waits until the server lists its stream. The
// stream starts on its sink rather than being moved there: PipeWire reports a moved stream on its
// old and its new sink by turns for a moment, which would make the origin a test expects uncertain.
QProcess *CaptureGuardTest::startCapture(const QString &sink)
{
    m_tone = std::make_unique<QProcess>();
    if (!sink.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SINK"), sink);
        m_tone->setProcessEnvironment(environment);
    }
    m_tone->start(QStringLiteral(TONE_PROCESS), {QStringLiteral("900")});
    if (!QTest::qWaitFor([&] { return toneSink() != PA_INVALID_INDEX; }, 5000))
        return nullptr;
    return m_tone.get();
}

void CaptureGuardTest::killedCaptureIsRestoredWithinASecond_data()
{
    QTest::addColumn<QString>("origin");
    QTest::newRow("from the default sink") << QStringLiteral("speakers");
    QTest::newRow("from another sink") << QStringLiteral("headphones");
}

void CaptureGuardTest::killedCaptureIsRestoredWithinASecond()
{
    QFETCH(QString, origin);
    if (origin != QStringLiteral("speakers")) {
        m_extraSinkModule = m_server.loadModule(
            QStringLiteral("module-null-sink"), QStringLiteral("sink_name=%1 norewinds=1").arg(origin));
        QVERIFY(m_extraSinkModule != PA_INVALID_INDEX);
    }
    QVERIFY(startCapture(origin == QStringLiteral("speakers") ? QString() : origin));
    // PipeWire lists the stream a moment before it links it.
    QTRY_COMPARE_WITH_TIMEOUT(sinkNameOf(toneSink()), origin, 2000);

    m_capture = std::make_unique<QProcess>();
    m_capture->start(QStringLiteral(MUTED_CAPTURE_PROCESS), {guardProgram});
    QVERIFY(m_capture->waitForReadyRead(5000));
    QCOMPARE(m_capture->readLine().trimmed(), QByteArray("capturing"));
    const qint64 owner = m_capture->processId();
    QTRY_COMPARE_WITH_TIMEOUT(sinkNameOf(toneSink()), CaptureSinkCleanup::sinkName(owner), 2000);
    const qint64 guard = guardOf(owner);
    QVERIFY2(guard > 0, "the guard runs while muted");

    QElapsedTimer sinceDeath;
    ::kill(pid_t(owner), SIGKILL);
    sinceDeath.start();
    QVERIFY(m_capture->waitForFinished(3000));
    QTRY_VERIFY_WITH_TIMEOUT(sinkNameOf(toneSink()) == origin && !captureModuleLeft(), 3000);
    QVERIFY2(sinceDeath.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(sinceDeath.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(guardOf(owner), qint64(0), 2000);
}

void CaptureGuardTest::cleanStopRestoresAndEndsTheGuard()
{
    QVERIFY(startCapture());
    m_capture = std::make_unique<QProcess>();
    m_capture->start(QStringLiteral(MUTED_CAPTURE_PROCESS), {guardProgram});
    QVERIFY(m_capture->waitForReadyRead(5000));
    QCOMPARE(m_capture->readLine().trimmed(), QByteArray("capturing"));
    const qint64 owner = m_capture->processId();
    QVERIFY(guardOf(owner) > 0);

    m_capture->write("stop\n");
    QVERIFY(m_capture->waitForFinished(5000));
    QCOMPARE(m_capture->exitCode(), 0);
    // Restored by the program itself: nothing was left for the guard, which has ended too.
    QTRY_COMPARE_WITH_TIMEOUT(sinkNameOf(toneSink()), QStringLiteral("speakers"), 2000);
    QVERIFY(!captureModuleLeft());
    QCOMPARE(guardOf(owner), qint64(0));
}

void CaptureGuardTest::sweepRestoresADeadRunsSink()
{
    // A process that has ended: its id is read while it still has one (QProcess forgets it after).
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    QVERIFY(ended.waitForStarted(3000));
    const qint64 deadOwner = ended.processId();
    QVERIFY(ended.waitForFinished(3000));
    const QString name = CaptureSinkCleanup::sinkName(deadOwner);
    m_extraSinkModule
        = m_server.loadModule(QStringLiteral("module-null-sink"), QStringLiteral("sink_name=%1").arg(name));
    QVERIFY(m_extraSinkModule != PA_INVALID_INDEX);
    QVERIFY(startCapture(name));
    QTRY_COMPARE_WITH_TIMEOUT(sinkNameOf(toneSink()), name, 2000);
    QVERIFY(CaptureGuard::sweepDetached(guardProgram));
    QTRY_VERIFY_WITH_TIMEOUT(sinkNameOf(toneSink()) == QStringLiteral("speakers") && !captureModuleLeft(), 3000);
}

void CaptureGuardTest::ownerKilledAfterAServerRestartLeavesTheNewServerAlone()
{
    QVERIFY(startCapture());
    m_capture = std::make_unique<QProcess>();
    m_capture->start(QStringLiteral(MUTED_CAPTURE_PROCESS), {guardProgram});
    QVERIFY(m_capture->waitForReadyRead(5000));
    QCOMPARE(m_capture->readLine().trimmed(), QByteArray("capturing"));
    const qint64 owner = m_capture->processId();
    QTRY_COMPARE_WITH_TIMEOUT(sinkNameOf(toneSink()), CaptureSinkCleanup::sinkName(owner), 2000);
    QVERIFY(guardOf(owner) > 0);

    // The owner never hears of the restart: its guard still holds the moves made on the old server.
    ::kill(pid_t(owner), SIGSTOP);
    QVERIFY(m_server.restart());
    m_tone->kill();
    m_tone->waitForFinished(3000);
    QVERIFY(startCapture());
    QTRY_COMPARE_WITH_TIMEOUT(sinkNameOf(toneSink()), QStringLiteral("speakers"), 2000);

    ::kill(pid_t(owner), SIGKILL);
    QVERIFY(m_capture->waitForFinished(3000));
    QTRY_COMPARE_WITH_TIMEOUT(guardOf(owner), qint64(0), 5000);
    QCOMPARE(sinkNameOf(toneSink()), QStringLiteral("speakers"));
    QVERIFY(!captureModuleLeft());
}

QTEST_GUILESS_MAIN(CaptureGuardTest)
#include "CaptureGuardTest.moc"
