// The program as a user starts it: its version, a clean quit on SIGTERM, and a refusal to start
// with a malformed configuration.

#include <QProcess>
#include <QTest>

#include <csignal>

// Runs the built program as a child process in each test and judges it from outside, by how it
// exits and what it prints, so the tests share no state.
class ProgramTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void printsItsVersion();
    void quitsCleanlyOnSigterm();
    void refusesAMalformedConfiguration();
};

void ProgramTest::printsItsVersion()
{
    QProcess program;
    program.start(QStringLiteral(QUENLITH_PROGRAM), {QStringLiteral("--version")});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
    // Only the prefix is compared, so any 0.x version passes.
    QVERIFY(QString::fromUtf8(program.readAllStandardOutput()).startsWith(QStringLiteral("Quenlith 0.")));
}

void ProgramTest::quitsCleanlyOnSigterm()
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform lets the program start without a display server.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUENLITH_PROGRAM), {});
    QVERIFY(program.waitForStarted(10000));
    QVERIFY(!program.waitForFinished(1500)); // it keeps running on its own
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(10000));
    // A process ended by SIGTERM's default action would give CrashExit; NormalExit shows the
    // program caught the signal and returned by itself.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void ProgramTest::refusesAMalformedConfiguration()
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Malformed as a host because it carries a scheme and a path.
    env.insert(QStringLiteral("QUENLITH_REALTIME_HOST"), QStringLiteral("wss://bad/host"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUENLITH_PROGRAM), {});
    // The program must exit unprompted; one that accepted the value and kept running would time
    // out here.
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 2);
    const QString error = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(error.contains(QStringLiteral("QUENLITH_REALTIME_HOST")), qPrintable(error));
    // Exactly one mention: reporting the same variable twice fails too.
    QCOMPARE(error.count(QStringLiteral("QUENLITH_REALTIME_HOST")), 1);
}

QTEST_GUILESS_MAIN(ProgramTest)
#include "ProgramTest.moc"
