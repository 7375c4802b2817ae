// One whole session with the real parts: speech played into the test sound server's microphone,
// the real microphone capture, the real realtime client of each mode against the local realtime
// double (which echoes the received audio back as translation), the real player into the test
// server's speakers, the real account manager against the local backend double with the Secret
// Service keychain, the client secret issued by the double or by the backend's own edge function
// under Deno (which verifies the user's signed token and asks the realtime service's stand-in for
// the secret), and the record stored and uploaded once. And for each source (microphone, system, application) the
// test sound server restarted during a session: the session ends with the capture's error, and the
// next start records on the new server.

#include "BackendDouble.h"
#include "ConnectionLockWatch.h"
#include "FakeClientSecretProvider.h"
#include "FakeRunningApplications.h"
#include "FakeUsageUploader.h"
#include "FunctionServer.h"
#include "LogCapture.h"
#include "PulseTestServer.h"
#include "RealtimeServiceDouble.h"

#include "account/AuthKeychain.h"
#include "account/SupabaseAuthManager.h"
#include "app/AccountEngineServices.h"
#include "app/ProgramServices.h"
#include "engine/AppState.h"
#include "engine/SystemSessionComponents.h"
#include "engine/TabLister.h"

#include "platform/core/Config.h"
#include "platform/core/QtMainScheduler.h"
#include "platform/core/SystemClock.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {
/** Root mean square of PCM16 little-endian samples, 0 to 1. */
double rms(const QByteArray &pcm16)
{
    const qsizetype samples = pcm16.size() / 2;
    if (samples == 0)
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i < samples; ++i) {
        const auto sample = qint16(quint16(quint8(pcm16[2 * i])) | quint16(quint8(pcm16[2 * i + 1])) << 8);
        sum += double(sample) * sample;
    }
    return std::sqrt(sum / double(samples)) / 32768.0;
}
} // namespace

class AppStateEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void wholeSession_data();
    void wholeSession();
    void lostSoundServerEndsTheSession_data();
    void lostSoundServerEndsTheSession();
    void sharedModelUsesTheProgramsSettings();
};

void AppStateEndToEndTest::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs the test services (scripts/with-test-services.sh)");
    Config config = Config::defaults();
    config.extraCAFile = RealtimeServiceDouble::caFile();
    QString error;
    QVERIFY2(config.installExtraCertificateAuthorities(&error), qPrintable(error));
}

void AppStateEndToEndTest::wholeSession_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("edgeFunction");
    QTest::newRow("sync, the double's secret") << "sync" << false;
    QTest::newRow("sync, the edge function's secret") << "sync" << true;
    QTest::newRow("voice, the edge function's secret") << "voice" << true;
}

void AppStateEndToEndTest::wholeSession()
{
    QFETCH(QString, mode);
    QFETCH(bool, edgeFunction);
    const bool voice = mode == u"voice";
    const QString appendType
        = voice ? QStringLiteral("input_audio_buffer.append") : QStringLiteral("session.input_audio_buffer.append");
    BackendDouble backend;
    QVERIFY(backend.start());
    backend.addUser(QStringLiteral("ada@example.org"), QStringLiteral("correct horse"));
    FunctionServer function(QStringLiteral("realtime-token"));
    if (edgeFunction) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SUPABASE_URL"), backend.baseURL());
        env.insert(QStringLiteral("OPENAI_API_KEY"), backend.openAIKey());
        env.insert(QStringLiteral("OPENAI_BASE_URL"), backend.openAIBaseURL());
        QVERIFY2(function.start(env), qPrintable(function.errorString()));
        backend.setFunctionsUpstream(function.url());
    }
    RealtimeServiceDouble service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    service.setEchoAudio(appendType,
        voice ? QStringLiteral("response.output_audio.delta") : QStringLiteral("session.output_audio.delta"));

    QNetworkAccessManager network;
    AuthKeychain keychain(QStringLiteral("app.quenlith.test.engine-e2e"), QStringLiteral("session"));
    keychain.remove();
    SupabaseAuthManager account(&network, &keychain, &SystemClock::shared(),
        SupabaseAuthManager::Settings {backend.baseURL(), backend.publishableKey()});
    QTRY_VERIFY(!account.isCheckingSession());
    QCoro::waitFor(account.signIn(QStringLiteral("ada@example.org"), QStringLiteral("correct horse")));
    QVERIFY(account.isAuthenticated());

    AccountEngineServices accountServices(account);
    SystemSessionComponents components(service.hostAndPort(), QtMainScheduler::shared());
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("Quenlith.conf")), QSettings::IniFormat);
    FakeRunningApplications applications;
    TabLister tabs([](const QStringList &) { return QByteArray(); }, QtMainScheduler::shared());
    const LogCapture logs;
    AppState model(AppState::Services {accountServices, accountServices, components, SystemClock::shared(),
        QtMainScheduler::shared(), settings, applications, tabs, nullptr});
    model.setTargetLanguage(QStringLiteral("German"));
    model.setMode(voice ? TranslationMode::voice : TranslationMode::sync);

    // What reaches the speakers, recorded in the format of the translation.
    QProcess speakers;
    speakers.start(QStringLiteral("parec"),
        {QStringLiteral("--device=speakers.monitor"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
            QStringLiteral("--rate=24000"), QStringLiteral("--channels=1")});
    QVERIFY(speakers.waitForStarted());

    model.toggle();
    // The double echoes the microphone's silence too, so translation may already be arriving.
    QTRY_VERIFY_WITH_TIMEOUT(
        model.status() == EngineStatus::listening || model.status() == EngineStatus::translating, 10000);
    const auto secretRequests = backend.requests(QStringLiteral("/functions/v1/realtime-token"));
    QCOMPARE(secretRequests.size(), 1);
    QCOMPARE(secretRequests.first().json().toObject().value("target_language").toString(), QStringLiteral("de"));
    QCOMPARE(service.connection(0).handshake.header("Authorization"),
        std::optional(QByteArray("Bearer ") + backend.issuedSecrets().first().toUtf8()));
    if (edgeFunction) {
        // The function asked the realtime service for a secret bound to the session this client opens.
        const auto asked = backend.requests(voice ? QStringLiteral("/openai/v1/realtime/client_secrets")
                                                  : QStringLiteral("/openai/v1/realtime/translations/client_secrets"));
        QCOMPARE(asked.size(), 1);
        const QJsonObject session = asked.first().json().toObject().value("session").toObject();
        QCOMPARE(QStringLiteral("model=") + session.value("model").toString(), service.connection(0).handshake.query);
        QVERIFY(asked.first().json().toObject().contains("expires_after"));
        // Nothing the function printed holds the user's token, the service's key or the secret.
        const QString printed = function.output();
        QVERIFY(!printed.contains(backend.openAIKey()));
        QVERIFY(!printed.contains(backend.issuedSecrets().first()));
        QVERIFY(!printed.contains(QString::fromUtf8(secretRequests.first().header("authorization").mid(7))));
    }

    // Speech into the test server's microphone.
    QProcess speech;
    speech.start(QStringLiteral("sh"),
        {QStringLiteral("-c"),
            QStringLiteral("espeak-ng --stdout 'Good morning, this is a translation test.' | paplay -d microphone")});
    QTRY_COMPARE_WITH_TIMEOUT(speech.state(), QProcess::NotRunning, 20000);
    QCOMPARE(speech.exitCode(), 0);

    // The speech went to the service, came back as translation and was played.
    const auto sentToService = [&service, &appendType] {
        QByteArray sent;
        for (const auto &frame : service.connection(0).frames) {
            if (frame.type() == appendType)
                sent += QByteArray::fromBase64(frame.json().value("audio").toString().toLatin1());
        }
        return rms(sent);
    };
    QTRY_VERIFY_WITH_TIMEOUT(sentToService() > 0.01, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(model.status(), EngineStatus::translating, 5000);
    service.sendJson({{"type", voice ? "response.output_audio_transcript.delta" : "session.output_transcript.delta"},
        {"delta", "Guten Morgen"}});
    QTRY_COMPARE(model.transcript(), QStringLiteral("Guten Morgen"));
    QTest::qWait(500);
    speakers.kill();
    speakers.waitForFinished();
    QVERIFY2(rms(speakers.readAllStandardOutput()) > 0.005, "the translation was not heard on the speakers");

    model.toggle();
    QVERIFY(!model.isRunning());
    QCOMPARE(model.sessionHistory().size(), 1);
    const TranslationSessionRecord record = model.sessionHistory().first();
    QCOMPARE(record.targetLanguage, QStringLiteral("German"));
    QVERIFY(record.duration > 0);
    QTRY_VERIFY(!model.isSyncingUsage());
    const QList<QJsonObject> rows = backend.usageRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("id").toString(), record.id.toString(QUuid::WithoutBraces));
    QCOMPARE(backend.requests(QStringLiteral("/rest/v1/translation_sessions")).size(), 1);
    QVERIFY(TranslationSessionRecord::decodeHistory(settings.value("translationSessionHistory").toByteArray()));
    QVERIFY(logs.lines().filter(QStringLiteral("ERROR")).isEmpty());
    keychain.remove();
}

void AppStateEndToEndTest::lostSoundServerEndsTheSession_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("error");
    const QString appError = QStringLiteral("audio capture failed: Connection terminated");
    QTest::newRow("microphone") << QStringLiteral("mic") << QStringLiteral("mic engine failed: Connection terminated");
    QTest::newRow("system") << QStringLiteral("system") << appError;
    QTest::newRow("application") << QStringLiteral("app") << appError;
}

void AppStateEndToEndTest::lostSoundServerEndsTheSession()
{
    QFETCH(QString, source);
    QFETCH(QString, error);
    PulseTestServer server;
    QVERIFY(server.ready());
    // Whatever happens below, the tests after this one find the server as it was.
    auto restore = qScopeGuard([&] { QVERIFY(server.ensureRunning()); });
    RealtimeServiceDouble service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    ConnectionLockWatch watch;
    FakeClientSecretProvider secrets(watch);
    FakeUsageUploader usage(watch);
    SystemSessionComponents components(service.hostAndPort(), QtMainScheduler::shared());
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("Quenlith.conf")), QSettings::IniFormat);
    FakeRunningApplications applications;
    TabLister tabs([](const QStringList &) { return QByteArray(); }, QtMainScheduler::shared());
    const LogCapture logs;
    AppState model(AppState::Services {secrets, usage, components, SystemClock::shared(), QtMainScheduler::shared(),
        settings, applications, tabs, nullptr});

    // Selects the source, with a player on the server for the system and application sources: the
    // application source is it.
    std::unique_ptr<QProcess> player;
    const auto play = [&] {
        if (source == u"mic") {
            model.setSelectedSourceID(source);
            return model.selectedSourceID() == source;
        }
        if (player) {
            player->kill();
            player->waitForFinished(3000);
        }
        player = std::make_unique<QProcess>();
        player->start(QStringLiteral(TONE_PROCESS), {QStringLiteral("900")});
        if (!player->waitForStarted(3000))
            return false;
        const qint32 pid = qint32(player->processId());
        applications.candidates = {{pid, QString(), QStringLiteral("Tones")}};
        model.refreshApps();
        const QString id = source == u"app" ? QStringLiteral("app:%1").arg(pid) : source;
        model.setSelectedSourceID(id);
        return model.selectedSourceID() == id
            && QTest::qWaitFor(
                [&] {
                    PulseConnection::Locker lock(server.connection());
                    return !server.connection().sinkInputs().empty();
                },
                5000);
    };
    auto stopPlayer = qScopeGuard([&] {
        if (player) {
            player->kill();
            player->waitForFinished(3000);
        }
    });
    // Toggles once the model takes a toggle again (it ignores those right after another).
    const auto toggleTo = [&](bool running) {
        return QTest::qWaitFor(
            [&] {
                if (model.isRunning() != running)
                    model.toggle();
                return model.isRunning() == running;
            },
            5000);
    };
    // Starts a session and waits until its capture's audio reaches the service.
    const auto startSession = [&] {
        const int connections = service.connectionCount();
        if (!toggleTo(true))
            return false;
        if (!QTest::qWaitFor([&] { return !secrets.requests.empty() && !secrets.requests.back().answered; }, 5000))
            return false;
        secrets.succeed(secrets.requests.size() - 1, QStringLiteral("secret"));
        return QTest::qWaitFor(
            [&] {
                if (service.connectionCount() <= connections)
                    return false;
                for (const auto &frame : service.connection().frames) {
                    if (frame.type() == u"session.input_audio_buffer.append")
                        return model.status() == EngineStatus::listening;
                }
                return false;
            },
            10000);
    };
    QVERIFY(play());
    QVERIFY(startSession());

    QVERIFY(server.restart());
    QTRY_COMPARE_WITH_TIMEOUT(model.status(), EngineStatus::error, 5000);
    QVERIFY(!model.isRunning());
    QCOMPARE(model.errorMessage(), error);

    // Pressed again, on the restarted server.
    QVERIFY(play());
    QVERIFY(startSession());
    QVERIFY(toggleTo(false));
    QCOMPARE(model.status(), EngineStatus::idle);
    QCOMPARE(logs.lines().filter(QStringLiteral("ERROR")), QStringList {QStringLiteral("ERROR: ") + error});
}

void AppStateEndToEndTest::sharedModelUsesTheProgramsSettings()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quenlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Quenlith"));
    ProgramServices services;
    services.installShared();
    AppState &model = AppState::shared();
    QCOMPARE(&model, &services.model());
    QCOMPARE(&SupabaseAuthManager::shared(), &services.account());
    QCOMPARE(model.status(), EngineStatus::idle);
    QCOMPARE(model.mode(), TranslationMode::sync);
    model.setTargetLanguage(QStringLiteral("Korean"));
    // The program's QSettings: ~/.config/Quenlith/Quenlith.conf.
    QSettings program(QStringLiteral("Quenlith"), QStringLiteral("Quenlith"));
    QCOMPARE(program.value("targetLanguage").toString(), QStringLiteral("Korean"));
    QCOMPARE(program.value("translationVolumeScaleVersion").toInt(), 2);
}

QTEST_GUILESS_MAIN(AppStateEndToEndTest)
#include "AppStateEndToEndTest.moc"
