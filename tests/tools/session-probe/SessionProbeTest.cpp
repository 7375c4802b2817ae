// session-probe against the local backend and realtime doubles, with the sign-in stored in the
// test Secret Service as the program stores it.

#include "BackendDouble.h"
#include "RealtimeServiceDouble.h"

#include "account/AuthKeychain.h"
#include "account/SupabaseAuthManager.h"
#include "platform/core/SystemClock.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <functional>

class SessionProbeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void runsOneSessionAndPrintsItsRecord();
    void aStoppedProgramHeardNoSilenceAndTranslatedNothing_data();
    void aStoppedProgramHeardNoSilenceAndTranslatedNothing();
    void withoutSignInPrintsTheErrorAndNoRecord();

private:
    /** Runs the probe to its end; @p whileRunning, when given, acts on it once it has started. */
    QList<QJsonObject> runProbe(
        const QStringList &arguments, const std::function<void(QProcess &probe)> &whileRunning = {});
    BackendDouble m_backend;
    RealtimeServiceDouble m_service;
};

void SessionProbeTest::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs the test services (scripts/with-test-services.sh)");
    QVERIFY(m_backend.start());
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    m_service.setEchoAudio(
        QStringLiteral("session.input_audio_buffer.append"), QStringLiteral("session.output_audio.delta"));
}

QList<QJsonObject> SessionProbeTest::runProbe(
    const QStringList &arguments, const std::function<void(QProcess &probe)> &whileRunning)
{
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUENLITH_BACKEND_URL"), m_backend.baseURL());
    environment.insert(QStringLiteral("QUENLITH_PUBLISHABLE_KEY"), m_backend.publishableKey());
    environment.insert(QStringLiteral("QUENLITH_REALTIME_HOST"), m_service.hostAndPort());
    environment.insert(QStringLiteral("QUENLITH_EXTRA_CA_FILE"), RealtimeServiceDouble::caFile());
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(QUENLITH_PROBE_PATH), arguments);
    if (!probe.waitForStarted())
        return {};
    if (whileRunning)
        whileRunning(probe);
    // The doubles live on this thread: keep its event loop running while the probe works.
    QDeadlineTimer deadline(30000);
    while (probe.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    if (probe.state() != QProcess::NotRunning) {
        probe.kill();
        probe.waitForFinished();
        qWarning() << "probe did not finish";
        return {};
    }
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        qWarning() << "probe failed:" << probe.readAllStandardError();
        return {};
    }
    QList<QJsonObject> lines;
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    }
    return lines;
}

void SessionProbeTest::runsOneSessionAndPrintsItsRecord()
{
    const QString userID = m_backend.addUser(QStringLiteral("probe@example.org"), QStringLiteral("secret words"));
    {
        // Sign in as the program would, so the session lands in the Secret Service item.
        QNetworkAccessManager network;
        AuthKeychain keychain;
        SupabaseAuthManager account(&network, &keychain, &SystemClock::shared(),
            SupabaseAuthManager::Settings {m_backend.baseURL(), m_backend.publishableKey()});
        QTRY_VERIFY(!account.isCheckingSession());
        QCoro::waitFor(account.signIn(QStringLiteral("probe@example.org"), QStringLiteral("secret words")));
        QVERIFY(account.isAuthenticated());
    }
    const QList<QJsonObject> lines = runProbe({QStringLiteral("--source"), QStringLiteral("mic"),
        QStringLiteral("--target"), QStringLiteral("German"), QStringLiteral("--seconds"), QStringLiteral("2")});
    QVERIFY(!lines.isEmpty());
    QStringList statuses;
    for (const QJsonObject &line : lines) {
        if (line.contains("status")) {
            QVERIFY(line.value("t").isDouble());
            statuses << line.value("status").toString();
        }
    }
    QCOMPARE(statuses.first(), QStringLiteral("CONNECTING"));
    QVERIFY2(statuses.contains(QStringLiteral("LISTENING")) || statuses.contains(QStringLiteral("TRANSLATING")),
        qPrintable(statuses.join(' ')));
    QCOMPARE(statuses.last(), QStringLiteral("IDLE"));
    const QJsonObject last = lines.last();
    QVERIFY(last.contains("record"));
    const QJsonObject record = last.value("record").toObject();
    QCOMPARE(record.value("sourceID").toString(), QStringLiteral("mic"));
    QCOMPARE(record.value("targetLanguage").toString(), QStringLiteral("German"));
    QCOMPARE(m_backend.usageRows().size(), 1);
    QCOMPARE(m_backend.usageRows().first().value("id").toString(), record.value("id").toString().toLower());
    QCOMPARE(m_backend.usageRows().first().value("user_id").toString(), userID);
    QVERIFY(m_service.connection().handshake.header("Authorization").has_value());
}

// A session with sound playing throughout, whose process is stopped for 10 s (SIGSTOP, then
// SIGCONT) 2 s after it began to listen: it does not go to standby when it continues, and the
// 10 s are not in its record.
void SessionProbeTest::aStoppedProgramHeardNoSilenceAndTranslatedNothing_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("sink");
    // The microphone is the monitor of the "microphone" sink; the system's sound is every stream
    // on the server but the program's own.
    QTest::newRow("microphone") << QStringLiteral("mic") << QStringLiteral("microphone");
    QTest::newRow("system audio") << QStringLiteral("system") << QStringLiteral("speakers");
}

void SessionProbeTest::aStoppedProgramHeardNoSilenceAndTranslatedNothing()
{
    QFETCH(QString, source);
    QFETCH(QString, sink);
    QProcess tone;
    QProcessEnvironment toneEnvironment = QProcessEnvironment::systemEnvironment();
    toneEnvironment.insert(QStringLiteral("PULSE_SINK"), sink);
    tone.setProcessEnvironment(toneEnvironment);
    tone.start(QStringLiteral(TONE_PROCESS), {QStringLiteral("440")});
    QVERIFY(tone.waitForStarted(3000));
    auto stopTone = qScopeGuard([&tone] {
        tone.kill();
        tone.waitForFinished(3000);
    });

    // Long enough that seconds remain after the continue however late the connection listened.
    constexpr int sessionSeconds = 24;
    bool listened = false;
    const QList<QJsonObject> lines
        = runProbe({QStringLiteral("--source"), source, QStringLiteral("--seconds"), QString::number(sessionSeconds)},
            [&listened](QProcess &probe) {
                listened = QTest::qWaitFor([&probe] { return probe.peek(1 << 20).contains("\"LISTENING\""); }, 15000);
                QTest::qWait(2000);
                ::kill(pid_t(probe.processId()), SIGSTOP);
                QTest::qWait(10000);
                ::kill(pid_t(probe.processId()), SIGCONT);
            });
    QVERIFY(listened);
    QVERIFY(!lines.isEmpty());
    QStringList logs;
    for (const QJsonObject &line : lines) {
        if (line.contains("log"))
            logs << line.value("log").toString();
    }
    QVERIFY2(logs.filter(QStringLiteral("standby:")).isEmpty(), qPrintable(logs.join('\n')));
    const QJsonObject record = lines.last().value("record").toObject();
    const double duration = record.value("duration").toDouble();
    // About 13 s of the 24: what the 10 s stopped leave, less the connection's start.
    QVERIFY2(duration > 3 && duration < sessionSeconds - 9, qPrintable(QString::number(duration)));
    // The stop was seen (a loaded machine may also hold the program back for a moment elsewhere).
    QVERIFY2(
        !logs.filter(QStringLiteral("session: the program did not run for")).isEmpty(), qPrintable(logs.join('\n')));
}

void SessionProbeTest::withoutSignInPrintsTheErrorAndNoRecord()
{
    AuthKeychain().remove();
    const QList<QJsonObject> lines = runProbe({QStringLiteral("--seconds"), QStringLiteral("1")});
    QVERIFY(!lines.isEmpty());
    bool sawError = false;
    for (const QJsonObject &line : lines) {
        if (line.value("error").toString() == u"client secret request failed: Sign in to start translation")
            sawError = true;
    }
    QVERIFY(sawError);
    QVERIFY(lines.last().contains("record"));
    QVERIFY(lines.last().value("record").isNull());
}

QTEST_GUILESS_MAIN(SessionProbeTest)
#include "SessionProbeTest.moc"
