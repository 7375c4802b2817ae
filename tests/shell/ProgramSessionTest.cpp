// The program on the test desktop with a stored sign-in and the local backend and realtime doubles:
// a session started from the main window's menu, then the program quit during it (by its Quit item
// or by SIGTERM), a session started and stopped from the control panel, and one ended by the
// island's stop chip; each session's record is in the settings file.

#include "BackendDouble.h"
#include "RealtimeServiceDouble.h"

#include "account/AuthKeychain.h"
#include "account/SupabaseAuthManager.h"
#include "platform/SystemClock.h"
#include "platform/TranslationSessionRecord.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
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

private:
    /** A user's own runtime and settings folders, and the program pointed at the doubles. */
    struct Launch {
        QTemporaryDir runtime;
        QTemporaryDir config;
        QProcessEnvironment env;
        QProcess program;
    };
    void start(Launch &launch);
    static QList<TranslationSessionRecord> historyOnDisk(const Launch &launch);
    /** Presses the control through the accessibility tree, serving the doubles meanwhile. */
    bool press(const QString &role, const QString &name);
    /** Waits for @p process to end while the doubles answer. */
    static bool waitForEnd(QProcess &process, int milliseconds);

    BackendDouble m_backend;
    RealtimeServiceDouble m_service;
};

void ProgramSessionTest::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the test services (scripts/with-test-services.sh)");
    QVERIFY(m_backend.start());
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    m_service.setEchoAudio(
        QStringLiteral("session.input_audio_buffer.append"), QStringLiteral("session.output_audio.delta"));
    m_backend.addUser(QStringLiteral("shell@example.org"), QStringLiteral("secret words"));
    // Signed in earlier, as the program stores it.
    QNetworkAccessManager network;
    AuthKeychain keychain;
    SupabaseAuthManager account(&network, &keychain, &SystemClock::shared(),
        SupabaseAuthManager::Settings {m_backend.baseURL(), m_backend.publishableKey()});
    QTRY_VERIFY(!account.isCheckingSession());
    QCoro::waitFor(account.signIn(QStringLiteral("shell@example.org"), QStringLiteral("secret words")));
    QVERIFY(account.isAuthenticated());
}

void ProgramSessionTest::cleanupTestCase()
{
    AuthKeychain().remove();
}

bool ProgramSessionTest::press(const QString &role, const QString &name)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral(QUENLITH_ATSPI_PRESS), {role, name, QStringLiteral("20")});
    return waitForEnd(tool, 30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool ProgramSessionTest::waitForEnd(QProcess &process, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    return process.state() == QProcess::NotRunning;
}

void ProgramSessionTest::start(Launch &launch)
{
    QFile::setPermissions(launch.runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    launch.env = QProcessEnvironment::systemEnvironment();
    launch.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    launch.env.insert(QStringLiteral("XDG_RUNTIME_DIR"), launch.runtime.path());
    launch.env.insert(QStringLiteral("XDG_CONFIG_HOME"), launch.config.path());
    launch.env.insert(QStringLiteral("QUENLITH_BACKEND_URL"), m_backend.baseURL());
    launch.env.insert(QStringLiteral("QUENLITH_PUBLISHABLE_KEY"), m_backend.publishableKey());
    launch.env.insert(QStringLiteral("QUENLITH_REALTIME_HOST"), m_service.hostAndPort());
    launch.env.insert(QStringLiteral("QUENLITH_EXTRA_CA_FILE"), RealtimeServiceDouble::caFile());
    launch.program.setProcessEnvironment(launch.env);
    launch.program.setProcessChannelMode(QProcess::ForwardedChannels);
    launch.program.start(QStringLiteral(QUENLITH_PROGRAM), {});
    QVERIFY(launch.program.waitForStarted(10000));
    // The restored sign-in needs the backend's answer before a session can start.
    QTest::qWait(1500);
}

QList<TranslationSessionRecord> ProgramSessionTest::historyOnDisk(const Launch &launch)
{
    QSettings onDisk(launch.config.filePath(QStringLiteral("Quenlith/Quenlith.conf")), QSettings::IniFormat);
    return TranslationSessionRecord::decodeHistory(onDisk.value("translationSessionHistory").toByteArray())
        .value_or(QList<TranslationSessionRecord>());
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
    start(launch);
    const int connections = m_service.connectionCount();
    QVERIFY(press(QStringLiteral("menu bar"), QStringLiteral("Quenlith")));
    QVERIFY(press(QStringLiteral("menu item"), QStringLiteral("Запустить перевод")));
    QVERIFY(m_service.waitForConnections(connections + 1, 15000));
    QTest::qWait(1500);
    QCOMPARE(launch.program.state(), QProcess::Running);

    if (byMenu) {
        QVERIFY(press(QStringLiteral("menu bar"), QStringLiteral("Quenlith")));
        QVERIFY(press(QStringLiteral("menu item"), QStringLiteral("Завершить Quenlith")));
    } else {
        ::kill(pid_t(launch.program.processId()), SIGTERM);
    }
    QVERIFY(waitForEnd(launch.program, 15000));
    QCOMPARE(launch.program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launch.program.exitCode(), 0);

    const QList<TranslationSessionRecord> history = historyOnDisk(launch);
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.first().sourceID, QStringLiteral("mic"));
    QSettings onDisk(launch.config.filePath(QStringLiteral("Quenlith/Quenlith.conf")), QSettings::IniFormat);
    QCOMPARE(onDisk.value("completedSessionCount").toLongLong(), 1);
}

void ProgramSessionTest::startAndStopFromThePanel()
{
    Launch launch;
    start(launch);
    const int connections = m_service.connectionCount();

    // The panel from a second start, as a user without a tray would open it.
    QProcess second;
    second.setProcessEnvironment(launch.env);
    second.start(QStringLiteral(QUENLITH_PROGRAM), {QStringLiteral("--panel")});
    QVERIFY(waitForEnd(second, 10000));
    QCOMPARE(second.exitCode(), 0);

    QVERIFY(press(QStringLiteral("push button"), QStringLiteral("[ ▶ СТАРТ ]")));
    QVERIFY(m_service.waitForConnections(connections + 1, 15000));
    QTest::qWait(1500);
    QVERIFY(press(QStringLiteral("push button"), QStringLiteral("[ ■ СТОП ]")));
    // Stopping ends the connection: the session is over before the program is.
    QVERIFY(m_service.waitForClosed(-1, 10000));

    ::kill(pid_t(launch.program.processId()), SIGTERM);
    QVERIFY(waitForEnd(launch.program, 15000));
    QCOMPARE(launch.program.exitCode(), 0);
    const QList<TranslationSessionRecord> history = historyOnDisk(launch);
    QCOMPARE(history.size(), 1);
    QVERIFY(history.first().duration > 0);
}

void ProgramSessionTest::theIslandsStopChipEndsTheSession()
{
    Launch launch;
    start(launch);
    const int connections = m_service.connectionCount();
    QVERIFY(press(QStringLiteral("menu bar"), QStringLiteral("Quenlith")));
    QVERIFY(press(QStringLiteral("menu item"), QStringLiteral("Запустить перевод")));
    QVERIFY(m_service.waitForConnections(connections + 1, 15000));

    // The island shows while the session runs; its stop chip ends it.
    QVERIFY(press(QStringLiteral("push button"), QStringLiteral("Остановить перевод")));
    QVERIFY(m_service.waitForClosed(-1, 10000));
    QCOMPARE(historyOnDisk(launch).size(), 1);

    ::kill(pid_t(launch.program.processId()), SIGTERM);
    QVERIFY(waitForEnd(launch.program, 15000));
    QCOMPARE(launch.program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(ProgramSessionTest)
#include "ProgramSessionTest.moc"
