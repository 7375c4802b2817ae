// The account-probe tool against the backend double and the real Secret Service.

#include "BackendDouble.h"
#include "platform/records/TranslationSessionRecord.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Launches the probe executable as a child process for each command, pointed through environment
// variables at a backend that runs inside the test, and checks the exit code and the first JSON
// line of its output. Nothing is carried over in the child's memory: what links one run to the
// next is the sign-in kept in the keychain and the rows held by the double. The steps within a
// slot therefore depend on their order, and slots that sign in sign out again at the end. The
// setup slot starts the double, registers the user and clears any sign-in left over from before.
class AccountProbeTest : public QObject
{
    Q_OBJECT

private:
    BackendDouble m_backend;
    QString m_userID;

    // Output that is missing or not JSON leaves line empty. Looking up a missing key then gives an
    // undefined value, for which isNull() is false, so the isNull() checks below also prove that
    // the key was printed.
    struct Run {
        int exitCode = -1;
        QJsonObject line;
    };

    Run probe(const QStringList &arguments)
    {
        QProcess process;
        // Start from the inherited environment, because the child needs the session's own
        // variables to reach the Secret Service; only the backend settings are replaced.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENLITH_BACKEND_URL"), m_backend.baseURL());
        env.insert(QStringLiteral("QUENLITH_PUBLISHABLE_KEY"), m_backend.publishableKey());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ACCOUNT_PROBE), arguments);
        // The double answers on this thread, so wait with the event loop running.
        QSignalSpy finished(&process, &QProcess::finished);
        // A child that hangs is killed after 30 seconds, so it cannot block the whole suite.
        if (!finished.wait(30000))
            process.kill();
        Run run;
        run.exitCode = process.exitCode();
        // Output of "{...}\n" splits into the JSON text and an empty tail; value(0) takes the text
        // and would give an empty array rather than fail on an empty list.
        const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        run.line = QJsonDocument::fromJson(lines.value(0)).object();
        return run;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_backend.start());
        m_userID = m_backend.addUser(QStringLiteral("probe@example.com"), QStringLiteral("probe-pass"));
        // The keychain outlives the processes, so a sign-in left by an interrupted run would break
        // the first "restore" check, which expects nobody to be signed in.
        probe({QStringLiteral("sign-out")});
    }

    void wrongUsageExitsWithTwo_data()
    {
        // Each row is stopped by a different check in the probe: no command, an unknown one, one
        // argument where sign-in takes two, three arguments whose mode is invalid, and a file that
        // cannot be opened.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList();
        QTest::newRow("unknown") << QStringList {QStringLiteral("dance")};
        QTest::newRow("missing argument") << QStringList {QStringLiteral("sign-in"), QStringLiteral("a@b.c")};
        QTest::newRow("bad mode") << QStringList {
            QStringLiteral("secret"), QStringLiteral("loud"), QStringLiteral("ru"), QStringLiteral("marin")};
        QTest::newRow("missing file") << QStringList {QStringLiteral("upload"), QStringLiteral("/nonexistent")};
    }

    void wrongUsageExitsWithTwo()
    {
        QFETCH(QStringList, arguments);
        QCOMPARE(probe(arguments).exitCode, 2);
    }

    // One story told in order: signed out, rejected, signed in, restored, used, signed out again.
    // Moving a step changes the state that the later ones expect.
    void wholeAccountLifecycle()
    {
        Run run = probe({QStringLiteral("restore")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.line.value(QStringLiteral("ok")).toBool(), true);
        QVERIFY(run.line.value(QStringLiteral("result")).isNull());
        QCOMPARE(run.line.value(QStringLiteral("authenticated")).toBool(), false);

        // A refused sign-in still exits with 0, since the command itself ran; the refusal shows
        // only in "ok" and "error". The whole error object is compared, so an additional or
        // missing key fails too.
        run = probe({QStringLiteral("sign-in"), QStringLiteral("probe@example.com"), QStringLiteral("wrong")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.line.value(QStringLiteral("ok")).toBool(), false);
        QCOMPARE(run.line.value(QStringLiteral("error")).toObject(),
            (QJsonObject {{QStringLiteral("kind"), QStringLiteral("server")},
                {QStringLiteral("description"), QStringLiteral("Invalid login credentials")},
                {QStringLiteral("status"), 400}, {QStringLiteral("code"), QStringLiteral("invalid_credentials")}}));

        run = probe({QStringLiteral("sign-in"), QStringLiteral(" Probe@Example.com"), QStringLiteral("probe-pass")});
        QCOMPARE(run.line.value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(run.line.value(QStringLiteral("authenticated")).toBool(), true);
        QCOMPARE(run.line.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString(), m_userID);

        // A new process restores the sign-in from the Secret Service.
        run = probe({QStringLiteral("restore")});
        QCOMPARE(run.line.value(QStringLiteral("authenticated")).toBool(), true);

        run = probe({QStringLiteral("secret"), QStringLiteral("voice"), QStringLiteral("de"), QStringLiteral("marin")});
        QCOMPARE(run.line.value(QStringLiteral("result")).toString(), m_backend.issuedSecrets().constLast());

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("history.json"));
        const TranslationSessionRecord record {QUuid::createUuid(), QDateTime::currentDateTimeUtc().addSecs(-60),
            QDateTime::currentDateTimeUtc(), 55, QStringLiteral("mic"), QStringLiteral("MICROPHONE"),
            QStringLiteral("Auto"), QStringLiteral("Russian")};
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(TranslationSessionRecord::encodeHistory({record}));
        // Close before starting the child, so that buffered bytes are in the file when the other
        // process reads it.
        out.close();
        // The same file, and so the same record UUID, is uploaded twice. Both uploads must
        // succeed, yet the double may hold only one usage row afterwards.
        QCOMPARE(probe({QStringLiteral("upload"), file}).line.value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(probe({QStringLiteral("upload"), file}).line.value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(m_backend.usageRows().size(), 1);

        run = probe({QStringLiteral("plan"), QStringLiteral("pro")});
        QCOMPARE(run.line.value(QStringLiteral("user"))
                     .toObject()
                     .value(QStringLiteral("user_metadata"))
                     .toObject()
                     .value(QStringLiteral("plan"))
                     .toString(),
            QStringLiteral("pro"));

        run = probe({QStringLiteral("sign-out")});
        QCOMPARE(run.line.value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(run.line.value(QStringLiteral("authenticated")).toBool(), false);
        QVERIFY(run.line.value(QStringLiteral("user")).isNull());

        // The arguments are valid here, so the command passes the usage checks and the failure
        // comes from the missing sign-in.
        run = probe({QStringLiteral("secret"), QStringLiteral("sync"), QStringLiteral("ru"), QStringLiteral("marin")});
        QCOMPARE(run.line.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(),
            QStringLiteral("not_authenticated"));
    }

    void signUpWithCode()
    {
        Run run = probe({QStringLiteral("sign-up"), QStringLiteral("Fresh@Example.com"), QStringLiteral("fresh-pass")});
        QCOMPARE(run.line.value(QStringLiteral("result")).toObject(),
            (QJsonObject {{QStringLiteral("outcome"), QStringLiteral("needsConfirmation")},
                {QStringLiteral("email"), QStringLiteral("fresh@example.com")}}));
        // Comparing with QJsonValue(true) instead of calling toBool() makes a missing or
        // non-boolean "ok" visible in the failure message.
        QCOMPARE(
            probe({QStringLiteral("resend"), QStringLiteral("fresh@example.com")}).line.value(QStringLiteral("ok")),
            QJsonValue(true));
        // Read after the resend, so that the code is the one pending at that moment.
        const QString code = *m_backend.pendingCode(QStringLiteral("fresh@example.com"));
        run = probe({QStringLiteral("verify"), QStringLiteral("fresh@example.com"), code});
        QCOMPARE(run.line.value(QStringLiteral("authenticated")).toBool(), true);
        // Leaves no sign-in in the keychain for whatever runs next.
        probe({QStringLiteral("sign-out")});
    }
};

// The guiless main creates a QCoreApplication, which supplies the event loop that probe() needs
// without requiring a display.
QTEST_GUILESS_MAIN(AccountProbeTest)
#include "AccountProbeTest.moc"
