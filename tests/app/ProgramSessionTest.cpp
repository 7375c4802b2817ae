// The program on the test desktop with a stored sign-in and the local backend and realtime doubles:
// a session started from the main window's menu, then the program quit during it (by its Quit item
// or by SIGTERM), a session started and stopped from the control panel, and one ended by the
// island's stop chip, and one started and stopped through the desktop entry's actions; each
// session's record is in the settings file.

#include "ProgramHarness.h"

#include "account/AuthKeychain.h"
#include "platform/records/TranslationSessionRecord.h"

#include <QFile>
#include <QSettings>
#include <QTest>

#include <csignal>

class ProgramSessionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void quittingDuringASessionKeepsItsRecord_data();
    void quittingDuringASessionKeepsItsRecord();
    void startAndStopFromThePanel();
    void theIslandsStopChipEndsTheSession();
    void theDesktopEntrysActionsReachTheRunningProgram();

private:
    using Launch = ProgramHarness::Launch;

    ProgramHarness m_harness;
};

void ProgramSessionTest::initTestCase()
{
    if (!ProgramHarness::servicesAvailable())
        QSKIP("needs the test services (scripts/with-test-services.sh)");
    QString error;
    QVERIFY2(m_harness.start(QStringLiteral("shell@example.org"), QStringLiteral("secret words"), &error),
        qPrintable(error));
}

void ProgramSessionTest::cleanupTestCase()
{
    AuthKeychain().remove();
}

void ProgramSessionTest::quittingDuringASessionKeepsItsRecord_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("the Quit item") << true;
    QTest::newRow("SIGTERM") << false;
}

void ProgramSessionTest::quittingDuringASessionKeepsItsRecord()
{
    QFETCH(bool, byMenu);
    Launch launch;
    QVERIFY(m_harness.launch(launch, QStringLiteral(QUENLITH_PROGRAM)));
    const int connections = m_harness.service().connectionCount();
    QVERIFY(m_harness.press(QStringLiteral("menu bar"), QStringLiteral("Quenlith")));
    QVERIFY(m_harness.press(QStringLiteral("menu item"), QStringLiteral("Запустить перевод")));
    QVERIFY(m_harness.service().waitForConnections(connections + 1, 15000));
    QTest::qWait(1500);
    QCOMPARE(launch.program.state(), QProcess::Running);

    if (byMenu) {
        QVERIFY(m_harness.press(QStringLiteral("menu bar"), QStringLiteral("Quenlith")));
        QVERIFY(m_harness.press(QStringLiteral("menu item"), QStringLiteral("Завершить Quenlith")));
    } else {
        ::kill(pid_t(launch.program.processId()), SIGTERM);
    }
    QVERIFY(ProgramHarness::waitForEnd(launch.program, 15000));
    QCOMPARE(launch.program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launch.program.exitCode(), 0);
    // The link to the service was closed, not dropped with the process.
    QVERIFY(m_harness.service().waitForClosed(-1, 2000));
    QCOMPARE(m_harness.service().connection().closeCode, 1000);

    const QList<TranslationSessionRecord> history = ProgramHarness::historyOnDisk(launch);
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.first().sourceID, QStringLiteral("mic"));
    QSettings onDisk(launch.config.filePath(QStringLiteral("Quenlith/Quenlith.conf")), QSettings::IniFormat);
    QCOMPARE(onDisk.value("completedSessionCount").toLongLong(), 1);
}

void ProgramSessionTest::startAndStopFromThePanel()
{
    Launch launch;
    QVERIFY(m_harness.launch(launch, QStringLiteral(QUENLITH_PROGRAM)));
    const int connections = m_harness.service().connectionCount();

    // The panel from a second start, as a user without a tray would open it.
    QProcess second;
    second.setProcessEnvironment(launch.env);
    second.start(QStringLiteral(QUENLITH_PROGRAM), {QStringLiteral("--panel")});
    QVERIFY(ProgramHarness::waitForEnd(second, 10000));
    QCOMPARE(second.exitCode(), 0);

    QVERIFY(m_harness.press(QStringLiteral("push button"), QStringLiteral("[ ▶ СТАРТ ]")));
    QVERIFY(m_harness.service().waitForConnections(connections + 1, 15000));
    QTest::qWait(1500);
    QVERIFY(m_harness.press(QStringLiteral("push button"), QStringLiteral("[ ■ СТОП ]")));
    // Stopping ends the connection: the session is over before the program is.
    QVERIFY(m_harness.service().waitForClosed(-1, 10000));
    QCOMPARE(m_harness.service().connection().closeCode, 1000);

    ::kill(pid_t(launch.program.processId()), SIGTERM);
    QVERIFY(ProgramHarness::waitForEnd(launch.program, 15000));
    QCOMPARE(launch.program.exitCode(), 0);
    const QList<TranslationSessionRecord> history = ProgramHarness::historyOnDisk(launch);
    QCOMPARE(history.size(), 1);
    QVERIFY(history.first().duration > 0);
}

void ProgramSessionTest::theIslandsStopChipEndsTheSession()
{
    Launch launch;
    QVERIFY(m_harness.launch(launch, QStringLiteral(QUENLITH_PROGRAM)));
    const int connections = m_harness.service().connectionCount();
    QVERIFY(m_harness.press(QStringLiteral("menu bar"), QStringLiteral("Quenlith")));
    QVERIFY(m_harness.press(QStringLiteral("menu item"), QStringLiteral("Запустить перевод")));
    QVERIFY(m_harness.service().waitForConnections(connections + 1, 15000));

    // The island shows while the session runs; its stop chip ends it, once the model takes a
    // toggle again (it ignores one within 0.65 s of the start).
    QTest::qWait(1000);
    QVERIFY(m_harness.press(QStringLiteral("push button"), QStringLiteral("Остановить перевод")));
    QVERIFY(m_harness.service().waitForClosed(-1, 10000));
    QCOMPARE(ProgramHarness::historyOnDisk(launch).size(), 1);

    ::kill(pid_t(launch.program.processId()), SIGTERM);
    QVERIFY(ProgramHarness::waitForEnd(launch.program, 15000));
    QCOMPARE(launch.program.exitCode(), 0);
}

namespace {

// The arguments of the desktop entry's action @p action, as a launcher runs them ("quenlith" the
// program under test); empty when the entry has no such action.
QStringList desktopActionArguments(const QString &action)
{
    QFile entry(QStringLiteral(QUENLITH_FIXTURES_DIR "/../../resources/quenlith.desktop"));
    if (!entry.open(QIODevice::ReadOnly))
        return {};
    const QString header = QStringLiteral("[Desktop Action %1]").arg(action);
    bool inAction = false;
    for (const QString &line : QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inAction = line == header;
        else if (inAction && line.startsWith(QStringLiteral("Exec=")))
            return line.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return {};
}

} // namespace

void ProgramSessionTest::theDesktopEntrysActionsReachTheRunningProgram()
{
    const QStringList translate = desktopActionArguments(QStringLiteral("translate"));
    const QStringList panel = desktopActionArguments(QStringLiteral("panel"));
    QCOMPARE(translate.value(0), QStringLiteral("quenlith"));
    QCOMPARE(panel.value(0), QStringLiteral("quenlith"));

    Launch launch;
    QVERIFY(m_harness.launch(launch, QStringLiteral(QUENLITH_PROGRAM)));
    const int connections = m_harness.service().connectionCount();
    const auto runAction = [&launch](const QStringList &arguments) {
        QProcess action;
        action.setProcessEnvironment(launch.env);
        action.start(QStringLiteral(QUENLITH_PROGRAM), arguments.mid(1));
        return ProgramHarness::waitForEnd(action, 10000) && action.exitCode() == 0;
    };

    // "Запустить перевод" starts a session; chosen again it leaves the running one alone.
    QVERIFY(runAction(translate));
    QVERIFY(m_harness.service().waitForConnections(connections + 1, 15000));
    QTest::qWait(1000);
    QVERIFY(runAction(translate));
    QVERIFY(!m_harness.service().waitForClosed(-1, 1500));

    // "Панель управления" opens the panel, whose stop button ends the session.
    QVERIFY(runAction(panel));
    QVERIFY(m_harness.press(QStringLiteral("push button"), QStringLiteral("[ ■ СТОП ]")));
    QVERIFY(m_harness.service().waitForClosed(-1, 10000));
    QCOMPARE(ProgramHarness::historyOnDisk(launch).size(), 1);

    ::kill(pid_t(launch.program.processId()), SIGTERM);
    QVERIFY(ProgramHarness::waitForEnd(launch.program, 15000));
    QCOMPARE(launch.program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(ProgramSessionTest)
#include "ProgramSessionTest.moc"
