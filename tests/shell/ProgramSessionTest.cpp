// The program on the test desktop with a stored sign-in and the local backend and realtime doubles:
// a session started from the main window's menu, then the program quit during it (by its Quit item
// or by SIGTERM); the session's record is in the settings file when the process has ended.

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

private:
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

void ProgramSessionTest::quittingDuringASessionKeepsItsRecord_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("the Quit item") << true;
    QTest::newRow("SIGTERM") << false;
}

void ProgramSessionTest::quittingDuringASessionKeepsItsRecord()
{
    QFETCH(bool, byMenu);
    QTemporaryDir runtime;
    QTemporaryDir config;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("QUENLITH_BACKEND_URL"), m_backend.baseURL());
    env.insert(QStringLiteral("QUENLITH_PUBLISHABLE_KEY"), m_backend.publishableKey());
    env.insert(QStringLiteral("QUENLITH_REALTIME_HOST"), m_service.hostAndPort());
    env.insert(QStringLiteral("QUENLITH_EXTRA_CA_FILE"), RealtimeServiceDouble::caFile());

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(QUENLITH_PROGRAM), {});
    QVERIFY(program.waitForStarted(10000));

    // The restored sign-in needs the backend's answer before a session can start.
    QTest::qWait(1500);
    QVERIFY(press(QStringLiteral("menu bar"), QStringLiteral("Quenlith")));
    QVERIFY(press(QStringLiteral("menu item"), QStringLiteral("Запустить перевод")));
    QTRY_VERIFY_WITH_TIMEOUT(m_service.connection().handshake.header("Authorization").has_value(), 15000);
    QTest::qWait(1500);
    QCOMPARE(program.state(), QProcess::Running);

    if (byMenu) {
        QVERIFY(press(QStringLiteral("menu bar"), QStringLiteral("Quenlith")));
        QVERIFY(press(QStringLiteral("menu item"), QStringLiteral("Завершить Quenlith")));
    } else {
        ::kill(pid_t(program.processId()), SIGTERM);
    }
    QVERIFY(waitForEnd(program, 15000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    QSettings onDisk(config.filePath(QStringLiteral("Quenlith/Quenlith.conf")), QSettings::IniFormat);
    const auto history
        = TranslationSessionRecord::decodeHistory(onDisk.value("translationSessionHistory").toByteArray());
    QVERIFY2(history.has_value(), "the session's record is in the settings file");
    QCOMPARE(history->size(), 1);
    QCOMPARE(history->first().sourceID, QStringLiteral("mic"));
    QCOMPARE(onDisk.value("completedSessionCount").toLongLong(), 1);
}

QTEST_GUILESS_MAIN(ProgramSessionTest)
#include "ProgramSessionTest.moc"
