// A newer version installed over the one that ran keeps what the user had: the settings, the
// history of sessions and the stored sign-in, which the new version's next session uses without a
// new sign-in. The program runs from QUENLITH_TEST_PROGRAM (the installed one) on the test desktop
// against the local doubles; QUENLITH_TEST_UPGRADE is the command that installs the newer version
// (scripts/test-package.sh gives it the newer package), QUENLITH_TEST_UPGRADED_VERSION the version
// the program then says it is. Without them there is nothing to upgrade to, and the test skips.

#include "ProgramHarness.h"

#include "account/AuthKeychain.h"

#include <QSettings>
#include <QTest>

#include <csignal>
#include <optional>

class ProgramUpgradeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void aNewerVersionKeepsTheSettingsHistoryAndSignIn();

private:
    /** @brief Runs one session from a second start's --translate and ends the program by SIGTERM,
     * which keeps the session's record. */
    void runOneSession(ProgramHarness::Launch &launch);
    /** @brief The program's answer to --version, without its line's end. */
    static QString versionOf(const QString &program);

    ProgramHarness m_harness;
};

void ProgramUpgradeTest::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("QUENLITH_TEST_UPGRADE"))
        QSKIP("nothing to upgrade to: scripts/test-package.sh sets QUENLITH_TEST_UPGRADE to a newer package's install");
    if (!ProgramHarness::servicesAvailable())
        QSKIP("needs the test services (scripts/with-test-services.sh)");
    QVERIFY2(!qEnvironmentVariableIsEmpty("QUENLITH_TEST_UPGRADED_VERSION"), "the newer version is named");
    QString error;
    QVERIFY2(m_harness.start(QStringLiteral("upgrade@example.org"), QStringLiteral("secret words"), &error),
        qPrintable(error));
}

void ProgramUpgradeTest::cleanupTestCase()
{
    AuthKeychain().remove();
}

QString ProgramUpgradeTest::versionOf(const QString &program)
{
    QProcess process;
    process.start(program, {QStringLiteral("--version")});
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void ProgramUpgradeTest::runOneSession(ProgramHarness::Launch &launch)
{
    QVERIFY(m_harness.launch(launch, ProgramHarness::program()));
    const int connections = m_harness.service().connectionCount();
    QProcess action;
    action.setProcessEnvironment(launch.env);
    action.start(ProgramHarness::program(), {QStringLiteral("--translate")});
    QVERIFY(ProgramHarness::waitForEnd(action, 10000));
    QCOMPARE(action.exitCode(), 0);
    // The session asks the backend for the realtime service's secret with the stored sign-in's
    // token: without it no connection comes.
    QVERIFY2(m_harness.service().waitForConnections(connections + 1, 15000), "no session reached the service");
    ProgramHarness::serve(1500);
    ::kill(pid_t(launch.program.processId()), SIGTERM);
    QVERIFY(ProgramHarness::waitForEnd(launch.program, 15000));
    QCOMPARE(launch.program.exitCode(), 0);
}

void ProgramUpgradeTest::aNewerVersionKeepsTheSettingsHistoryAndSignIn()
{
    const QString before = versionOf(ProgramHarness::program());
    QVERIFY(!before.isEmpty());
    ProgramHarness::Launch launch;
    runOneSession(launch);
    if (QTest::currentTestFailed())
        return;
    const QString settingsFile = launch.config.filePath(QStringLiteral("Quenlith/Quenlith.conf"));
    const QStringList keysBefore = QSettings(settingsFile, QSettings::IniFormat).allKeys();
    const QList<TranslationSessionRecord> historyBefore = ProgramHarness::historyOnDisk(launch);
    QCOMPARE(historyBefore.size(), 1);
    const std::optional<QByteArray> signInBefore = AuthKeychain().load();
    QVERIFY2(signInBefore.has_value(), "the sign-in is stored before the upgrade");

    QProcess upgrade;
    upgrade.setProcessChannelMode(QProcess::ForwardedChannels);
    upgrade.start(QStringLiteral("sh"), {QStringLiteral("-c"), qEnvironmentVariable("QUENLITH_TEST_UPGRADE")});
    QVERIFY(upgrade.waitForFinished(300000));
    QCOMPARE(upgrade.exitCode(), 0);
    const QString after = versionOf(ProgramHarness::program());
    QCOMPARE(after, QStringLiteral("Quenlith ") + qEnvironmentVariable("QUENLITH_TEST_UPGRADED_VERSION"));
    QVERIFY2(after != before, qPrintable(QStringLiteral("still %1 after the upgrade").arg(after)));

    // The new version's first start takes the stored sign-in, and its session adds to the history.
    runOneSession(launch);
    if (QTest::currentTestFailed())
        return;
    const QList<TranslationSessionRecord> history = ProgramHarness::historyOnDisk(launch);
    QCOMPARE(history.size(), 2);
    QCOMPARE(history.last(), historyBefore.first());
    QSettings settings(settingsFile, QSettings::IniFormat);
    QCOMPARE(settings.value("completedSessionCount").toLongLong(), 2);
    const QStringList keysAfter = settings.allKeys();
    for (const QString &key : keysBefore)
        QVERIFY2(keysAfter.contains(key), qPrintable(QStringLiteral("the setting %1 is gone").arg(key)));
    QVERIFY2(AuthKeychain().load().has_value(), "the sign-in is still stored");
}

QTEST_GUILESS_MAIN(ProgramUpgradeTest)
#include "ProgramUpgradeTest.moc"
