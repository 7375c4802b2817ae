// The program's capture guard, as the program itself starts it: a run killed with SIGKILL while it
// captures an application with that application's own sound muted leaves nothing behind. The guard
// it started, from the folder the program takes its helpers from (beside it in a build,
// /usr/libexec/quenlith once installed), moves the application's stream back to its sink and
// unloads the private sink within a second, and ends. On the test desktop, with a stored sign-in
// and the local backend and realtime doubles.

#include "ProgramHarness.h"
#include "PulseTestServer.h"
#include "platform/sound/CaptureGuardProcesses.h"

#include "account/AuthKeychain.h"
#include "platform/sound/CaptureSinkCleanup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>

using CaptureGuardProcesses::guardOf;

class ProgramCaptureGuardTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void aKilledRunGivesTheMutedApplicationItsSoundBack();

private:
    /** @brief The sink of the tone's stream (the program plays on the speakers too), by name;
     * empty while it has none. */
    QString toneSink();
    bool captureModuleLeft();

    ProgramHarness m_harness;
    PulseTestServer m_server;
    QProcess m_tone;
    ProgramHarness::Launch m_launch;
};

void ProgramCaptureGuardTest::initTestCase()
{
    if (!ProgramHarness::servicesAvailable() || qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        QSKIP("needs the test services (scripts/with-test-services.sh)");
    QVERIFY2(m_server.ready(), "the test sound server is reachable");
    QString error;
    QVERIFY2(m_harness.start(QStringLiteral("guard@example.org"), QStringLiteral("secret words"), &error),
        qPrintable(error));
}

void ProgramCaptureGuardTest::cleanupTestCase()
{
    // A failed check leaves the program running; its own end restores the stream.
    if (m_launch.program.state() != QProcess::NotRunning) {
        ::kill(pid_t(m_launch.program.processId()), SIGTERM);
        ProgramHarness::waitForEnd(m_launch.program, 15000);
    }
    if (m_tone.state() != QProcess::NotRunning) {
        m_tone.kill();
        m_tone.waitForFinished(3000);
    }
    AuthKeychain().remove();
}

QString ProgramCaptureGuardTest::toneSink()
{
    PulseConnection::Locker lock(m_server.connection());
    uint32_t index = PA_INVALID_INDEX;
    for (const auto &input : m_server.connection().sinkInputs()) {
        if (input.pid == m_tone.processId())
            index = input.sink;
    }
    for (const auto &sink : m_server.connection().sinks()) {
        if (sink.index == index)
            return sink.name;
    }
    return {};
}

bool ProgramCaptureGuardTest::captureModuleLeft()
{
    PulseConnection::Locker lock(m_server.connection());
    for (const auto &module : m_server.connection().modules()) {
        if (module.argument.contains(QStringLiteral("quenlith_capture_")))
            return true;
    }
    return false;
}

void ProgramCaptureGuardTest::aKilledRunGivesTheMutedApplicationItsSoundBack()
{
    // A player with a name of its own on the speakers, the application the user picks.
    m_tone.start(QStringLiteral("bash"),
        {QStringLiteral("-c"), QStringLiteral("exec -a tone-player \"$0\" 900"), QStringLiteral(TONE_PROCESS)});
    QVERIFY(m_tone.waitForStarted(5000));
    QTRY_COMPARE_WITH_TIMEOUT(toneSink(), QStringLiteral("speakers"), 5000);

    QVERIFY(m_harness.launch(m_launch, ProgramHarness::program(), {QStringLiteral("--panel")}));
    QVERIFY(m_harness.press(QStringLiteral("page tab"), QStringLiteral("ПРИЛОЖЕНИЯ")));
    QVERIFY(m_harness.press(QStringLiteral("push button"), QStringLiteral("TONE-PLAYER")));
    const int connections = m_harness.service().connectionCount();
    QVERIFY(m_harness.press(QStringLiteral("push button"), QStringLiteral("[ ▶ СТАРТ ]")));
    QVERIFY(m_harness.service().waitForConnections(connections + 1, 15000));
    QVERIFY(m_harness.press(QStringLiteral("push button"), QStringLiteral("Оригинальный звук приложения")));

    // Muted: the player's stream sits on the run's private sink, under the guard's watch.
    const qint64 owner = m_launch.program.processId();
    QTRY_COMPARE_WITH_TIMEOUT(toneSink(), CaptureSinkCleanup::sinkName(owner), 5000);
    const qint64 guard = guardOf(owner);
    QVERIFY2(guard > 0, "no capture guard runs for the muted capture");
    // Started from where the program under test keeps its helpers.
    const QString helper = ProgramHarness::helper(QStringLiteral("quenlith-capture-guard"));
    const QString expected = QFileInfo(helper).canonicalFilePath();
    QVERIFY2(!expected.isEmpty(), qPrintable(QStringLiteral("no %1").arg(helper)));
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(guard)).canonicalFilePath(), expected);

    QElapsedTimer sinceDeath;
    ::kill(pid_t(owner), SIGKILL);
    sinceDeath.start();
    QVERIFY(ProgramHarness::waitForEnd(m_launch.program, 5000));
    QTRY_VERIFY_WITH_TIMEOUT(toneSink() == QStringLiteral("speakers") && !captureModuleLeft(), 3000);
    QVERIFY2(sinceDeath.elapsed() < 1000, qPrintable(QStringLiteral("restored after %1 ms").arg(sinceDeath.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(guardOf(owner), qint64(0), 2000);
}

QTEST_GUILESS_MAIN(ProgramCaptureGuardTest)
#include "ProgramCaptureGuardTest.moc"
