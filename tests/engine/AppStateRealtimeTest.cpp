// The model with the real realtime clients against the local realtime double: secrets, session
// configuration, buffered and live audio, translated audio, standby's close and the wake's new
// connection. Capture, playback and the account stay doubles here; the end-to-end test uses them all.

#include "ConnectionLockWatch.h"
#include "FakeComponentFactory.h"
#include "FakeDiagnosticLog.h"
#include "FakeRunningApplications.h"
#include "FakeUsageUploader.h"
#include "RealtimeServiceDouble.h"

#include "engine/AppState.h"
#include "engine/ClientSecretProvider.h"
#include "engine/RealtimeClient.h"
#include "engine/TabLister.h"
#include "engine/VoiceRealtimeClient.h"

#include "platform/core/Config.h"
#include "platform/core/QtMainScheduler.h"
#include "platform/core/SystemClock.h"

#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
/** Real clients against the double; everything else from the doubles' factory. */
class RealClients final : public SessionComponentFactory
{
public:
    // Only a reference to the doubles' factory is kept, so it has to outlive this object. Setup
    // sees to that by declaring its fakes before its components.
    RealClients(FakeComponentFactory &fakes, QString host)
        : m_fakes(fakes)
        , m_host(std::move(host))
    { }
    std::shared_ptr<TranslatorClient> makeSyncClient(
        const QString &apiKey, const QString &model, const QString &target) override
    {
        // The clients get the double's host and port in place of a public service, and the main
        // scheduler. The tests therefore have to let the Qt event loop run, which their waiting
        // macros do.
        return std::make_shared<RealtimeClient>(apiKey, model, target, m_host, QtMainScheduler::shared());
    }
    std::shared_ptr<TranslatorClient> makeVoiceClient(
        const QString &apiKey, const QString &model, const QString &voice, const QString &target) override
    {
        return std::make_shared<VoiceRealtimeClient>(apiKey, model, voice, target, m_host, QtMainScheduler::shared());
    }
    std::unique_ptr<SessionCapturer> makeMicCapturer() override { return m_fakes.makeMicCapturer(); }
    std::unique_ptr<SessionCapturer> makeAppCapturer(const std::optional<AppInfo> &target, bool muted) override
    {
        return m_fakes.makeAppCapturer(target, muted);
    }
    std::shared_ptr<SessionPlayer> makePlayer() override { return m_fakes.makePlayer(); }

private:
    FakeComponentFactory &m_fakes;
    QString m_host;
};

/** Answers every secret request at once, numbering the secrets. */
class CountingSecrets final : public ClientSecretProvider
{
public:
    // The completion runs before this method returns, so the model gets its secret while still
    // inside its own request. The code is appended first and the list's size then gives the
    // number, which makes the first secret "ek_1" and the second "ek_2". The outcome's second
    // field stays at its default.
    void requestClientSecret(TranslationMode, const QString &code, const QString &, Completion completion) override
    {
        codes << code;
        completion(ClientSecretOutcome {QStringLiteral("ek_%1").arg(codes.size()), {}});
    }
    // The language codes in the order they were asked for, so a test can check both which language
    // was requested and how often.
    QStringList codes;
};
} // namespace

class AppStateRealtimeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sessionThroughTheRealClient();
    void serviceClosingTheConnectionFailsTheSession();

private:
    // One test's whole world, built in order of declaration. The watch comes before the doubles
    // that take it by reference, the directory before the settings file inside it, and the model
    // last because it works on nearly all the others.
    struct Setup {
        RealtimeServiceDouble service;
        ConnectionLockWatch watch;
        FakeComponentFactory fakes {watch};
        FakeUsageUploader usage {watch};
        CountingSecrets secrets;
        QTemporaryDir dir;
        QSettings settings {dir.filePath(QStringLiteral("q.conf")), QSettings::IniFormat};
        FakeRunningApplications applications;
        // The tab listing's command is replaced by a function that returns empty output, so no
        // helper process is started here.
        TabLister tabs {[](const QStringList &) { return QByteArray(); }, QtMainScheduler::shared()};
        FakeDiagnosticLog logs {watch};
        std::unique_ptr<RealClients> components;
        std::unique_ptr<AppState> model;

        // Has to be called, and its result checked, before the model is used: when the double
        // cannot start, the model is still null.
        bool start()
        {
            // The double starts first because the clients' factory needs the host and port it
            // listens on.
            if (!service.start())
                return false;
            components = std::make_unique<RealClients>(fakes, service.hostAndPort());
            model = std::make_unique<AppState>(AppState::Services {secrets, usage, *components, SystemClock::shared(),
                QtMainScheduler::shared(), settings, applications, tabs, nullptr});
            // The doubles got the watch when they were constructed, but the model to be watched
            // exists only from here on.
            watch.watch(model.get());
            return true;
        }
        // The model is destroyed by hand before the members go. The watch can then drop its
        // pointer to it while the doubles that refer to the watch are still there.
        ~Setup()
        {
            model.reset();
            watch.watch(nullptr);
        }
    };
};

// Qt Test calls this once, before the test functions, and runs none of them if it fails. The
// double's certificate authority is thus installed for the process before the first connection is
// made.
void AppStateRealtimeTest::initTestCase()
{
    Config config = Config::defaults();
    config.extraCAFile = RealtimeServiceDouble::caFile();
    QString error;
    QVERIFY2(config.installExtraCertificateAuthorities(&error), qPrintable(error));
}

// Follows one session from the toggle that starts it to the toggle that ends it. The double's list
// of received frames gives the order on the wire: configuration at index 0, the early audio at 1,
// the live audio at 2 and the close message last.
void AppStateRealtimeTest::sessionThroughTheRealClient()
{
    Setup s;
    QVERIFY2(s.start(), qPrintable(s.service.errorString()));
    // Audio received in an append message is sent back as an output delta, so the player should
    // get exactly the bytes the capturer delivered.
    s.service.setEchoAudio(
        QStringLiteral("session.input_audio_buffer.append"), QStringLiteral("session.output_audio.delta"));
    AppState &model = *s.model;
    model.setTargetLanguage(QStringLiteral("German"));
    model.toggle();
    FakeCapturer &capturer = *s.fakes.capturers.back();
    // This chunk arrives before the test has waited for any connection. The client has to hold it
    // back and send it after the configuration, not drop it.
    capturer.chunk(QByteArray("early!"));

    QVERIFY(s.service.waitForConnections(1));
    const auto &handshake = s.service.connection(0).handshake;
    QCOMPARE(handshake.path, QStringLiteral("/v1/realtime/translations"));
    QCOMPARE(handshake.query, QStringLiteral("model=gpt-realtime-translate"));
    // "ek_1" shows that the connection carries the first secret handed out by CountingSecrets.
    QCOMPARE(handshake.header("Authorization"), std::optional(QByteArray("Bearer ek_1")));
    QTRY_COMPARE(model.status(), EngineStatus::listening);
    // The first frame has to be the configuration, with the chosen "German" turned into the code
    // "de". Audio sent ahead of it would make this lookup yield an empty string.
    QCOMPARE(s.service.connection(0)
                 .frames.first()
                 .json()
                 .value("session")
                 .toObject()
                 .value("audio")
                 .toObject()
                 .value("output")
                 .toObject()
                 .value("language")
                 .toString(),
        QStringLiteral("de"));

    capturer.chunk(QByteArray("live"));
    QVERIFY(s.service.waitForFrames(3));
    const auto &frames = s.service.connection(0).frames;
    // Audio travels as base64 text: "early!" becomes "ZWFybHkh" and "live" becomes "bGl2ZQ==".
    // Looking at fixed positions also proves that the buffered chunk went out before the live one.
    QCOMPARE(frames.at(1).json().value("audio").toString(), QString::fromLatin1(QByteArray("early!").toBase64()));
    QCOMPARE(frames.at(2).json().value("audio").toString(), QString::fromLatin1(QByteArray("live").toBase64()));

    // The echoed audio comes back as translation and reaches the player.
    FakePlayer &player = *s.fakes.players.back();
    // The filter leaves out the player's other recorded calls. The comparison is retried because
    // the echo comes back through the socket and the event loop.
    QTRY_COMPARE(player.calls().filter(QStringLiteral("enqueue")),
        (QStringList {QStringLiteral("enqueue early!"), QStringLiteral("enqueue live")}));
    QTRY_COMPARE(model.status(), EngineStatus::translating);
    // The echo yields audio only, so the transcript text is sent by hand.
    s.service.sendJson({{"type", "session.output_transcript.delta"}, {"delta", "Guten Tag"}});
    QTRY_COMPARE(model.transcript(), QStringLiteral("Guten Tag"));

    // The model runs on the system clock here, so the time has to pass for real; there is no
    // scheduler to advance.
    QTest::qWait(700); // past the toggle guard
    model.toggle();
    QVERIFY(s.service.waitForClosed(0));
    // The close message is the last frame, so no audio followed it.
    QCOMPARE(s.service.connection(0).frames.last().type(), QStringLiteral("session.close"));
    QCOMPARE(model.sessionHistory().size(), 1);
    // A single entry means that the whole session asked for one secret only.
    QCOMPARE(s.secrets.codes, QStringList {"de"});
    QVERIFY2(s.watch.violations().isEmpty(), qPrintable(s.watch.violations().join(", ")));
}

// A close from the service's side has to end the session as an error, with the service's reason in
// the message, one error line in the log and the session kept in the history.
void AppStateRealtimeTest::serviceClosingTheConnectionFailsTheSession()
{
    Setup s;
    QVERIFY2(s.start(), qPrintable(s.service.errorString()));
    AppState &model = *s.model;
    model.toggle();
    // Waiting for this state makes the close hit an established session and not a connection
    // attempt.
    QTRY_COMPARE(model.status(), EngineStatus::listening);
    // WebSocket leaves codes 4000 to 4999 to applications, so this one is the service's own and
    // not a protocol error.
    s.service.close(4000, QStringLiteral("session expired"));
    QTRY_COMPARE(model.status(), EngineStatus::error);
    QVERIFY(!model.isRunning());
    QVERIFY2(model.errorMessage().contains(QStringLiteral("session expired")), qPrintable(model.errorMessage()));
    QCOMPARE(s.logs.lines().filter(QStringLiteral("ERROR: ")).size(), 1);
    // It had reached the service: the session is recorded.
    QCOMPARE(model.sessionHistory().size(), 1);
}

QTEST_GUILESS_MAIN(AppStateRealtimeTest)
#include "AppStateRealtimeTest.moc"
