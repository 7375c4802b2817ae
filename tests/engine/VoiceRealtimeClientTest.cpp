/*
 * Runs the voice client against a local realtime service double and checks both directions: the
 * frames the double received, and the callbacks the client made, written down by a recorder as
 * short strings such as "segment" or "audio:0102". Each test gets a new clock, scheduler, service
 * and recorder, builds its client with makeClient() and mostly brings it up with connectClient().
 * That helper uses up the configuration frame and the "connected" event, so what follows belongs
 * to the test alone.
 */
#include "RealtimeCallbackRecorder.h"
#include "RealtimeServiceDouble.h"

#include "ManualClock.h"
#include "ManualMainScheduler.h"
#include "engine/VoiceRealtimeClient.h"
#include "platform/core/Config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The handshake test spells out both values again in its literals, so a change here has to be made
// there too.
const QString secret = QStringLiteral("ek_voice_secret");
const QString model = QStringLiteral("gpt-realtime-2.1-mini");

} // namespace

class VoiceRealtimeClientTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void handshakeUsesTheConversationalEndpoint();
    void configurationIsTheWholeInterpreterSession();
    void receivedEvents_data();
    void receivedEvents();
    void audioIsSentAsAppendMessages();
    void echoedAudioComesBackInOrder();
    void newResponseStartsWithoutAHeldByte();
    void peerCloseIsReported();
    void disconnectClosesAtOnceWithoutAMessage();

private:
    std::unique_ptr<VoiceRealtimeClient> makeClient(
        const QString &voice = QStringLiteral("marin"), const QString &target = QStringLiteral("German"));
    void connectClient(VoiceRealtimeClient &client);

    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<ManualMainScheduler> m_scheduler;
    std::unique_ptr<RealtimeServiceDouble> m_service;
    // Not owned: points at the newest entry of m_recorders.
    RealtimeCallbackRecorder *m_recorder = nullptr;
    // Recorders of finished tests are kept until the test object goes, so a handler that still
    // refers to one never points at freed memory.
    std::vector<std::unique_ptr<RealtimeCallbackRecorder>> m_recorders;
};

// Qt Test calls this once, before the first init(), so the double's certificate authority is
// installed before any client connects. If it fails, no test function runs.
void VoiceRealtimeClientTest::initTestCase()
{
    Config config = Config::defaults();
    config.extraCAFile = RealtimeServiceDouble::caFile();
    QString error;
    QVERIFY2(config.installExtraCertificateAuthorities(&error), qPrintable(error));
}

// Called before every test function and before each row of a data-driven one, so no frame or event
// is carried over from one row to the next.
void VoiceRealtimeClientTest::init()
{
    m_clock = std::make_unique<ManualClock>();
    m_scheduler = std::make_unique<ManualMainScheduler>(*m_clock);
    m_service = std::make_unique<RealtimeServiceDouble>();
    QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
    m_recorders.push_back(std::make_unique<RealtimeCallbackRecorder>());
    m_recorder = m_recorders.back().get();
}

// Also runs after a test that has already dropped the service itself; resetting an empty pointer
// does nothing.
void VoiceRealtimeClientTest::cleanup()
{
    m_service.reset();
}

// The client keeps using the scheduler and the clock of the current test, so it must not live on
// into the next init(); each test holds it in a local variable.
std::unique_ptr<VoiceRealtimeClient> VoiceRealtimeClientTest::makeClient(const QString &voice, const QString &target)
{
    auto client = std::make_unique<VoiceRealtimeClient>(
        secret, model, voice, target, m_service->hostAndPort(), *m_scheduler, *m_clock);
    // Installed before the caller can connect, so that not even the first callback is missed.
    m_recorder->install(*client);
    return client;
}

// Waits for the configuration frame, then for the confirmation. From here on a test's own messages
// start at frames.at(1). A failed check leaves only this helper, not the test that called it.
void VoiceRealtimeClientTest::connectClient(VoiceRealtimeClient &client)
{
    client.connect();
    QVERIFY(m_service->waitForFrames(1));
    QCOMPARE(m_recorder->take(1), QStringList {QStringLiteral("connected")});
}

void VoiceRealtimeClientTest::handshakeUsesTheConversationalEndpoint()
{
    auto client = makeClient();
    client->connect();
    // Waits for the connection only, since the handshake is complete before any frame is sent.
    QVERIFY(m_service->waitForConnections(1));
    const auto &handshake = m_service->connection().handshake;
    QCOMPARE(handshake.path, QStringLiteral("/v1/realtime"));
    QCOMPARE(handshake.query, QStringLiteral("model=gpt-realtime-2.1-mini"));
    QCOMPARE(handshake.header("Authorization"), std::optional(QByteArrayLiteral("Bearer ek_voice_secret")));
    // The secret travels in the Authorization header; no subprotocol is offered beside it.
    QVERIFY(!handshake.header("Sec-WebSocket-Protocol"));
    client->disconnect();
}

// Compares the whole object, so a missing, extra or changed key fails. The instructions are
// checked first on their own and then blanked on the received side, which keeps the long text out
// of the JSON literal. The voice is not makeClient()'s default, so a voice fixed in the client
// would be noticed.
void VoiceRealtimeClientTest::configurationIsTheWholeInterpreterSession()
{
    auto client = makeClient(QStringLiteral("cedar"), QStringLiteral("German"));
    connectClient(*client);
    const auto &frame = m_service->connection().frames.at(0);

    const QString instructions = QStringLiteral(
        "You are a professional simultaneous interpreter. Translate everything you hear into German. Speak ONLY the "
        "translation \u2014 natural, fluent, preserving the speaker's tone and intent. Never answer questions, never "
        "comment, never add anything of your own. If the input is already in German, stay silent.");
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "type": "session.update",
        "session": {
            "type": "realtime",
            "output_modalities": ["audio"],
            "instructions": "",
            "audio": {
                "input": {
                    "format": {"type": "audio/pcm", "rate": 24000},
                    "turn_detection": {"type": "server_vad", "threshold": 0.5, "prefix_padding_ms": 300,
                                       "silence_duration_ms": 250, "create_response": true,
                                       "interrupt_response": false}
                },
                "output": {"format": {"type": "audio/pcm", "rate": 24000}, "voice": "cedar", "speed": 1.1}
            }
        }
    })")
                                     .object();
    QJsonObject actual = frame.json();
    QCOMPARE(actual.value(u"session").toObject().value(u"instructions").toString(), instructions);
    // QJsonObject hands out nested objects as copies, so the edited session has to be put back
    // into its parent to take effect.
    QJsonObject session = actual.value(u"session").toObject();
    session.insert(QStringLiteral("instructions"), QString());
    actual.insert(QStringLiteral("session"), session);
    QCOMPARE(actual, expected);

    // Integers go out as integers, numbers as the shortest decimal, the dash as UTF-8.
    const QByteArray &text = frame.data;
    QVERIFY(!text.contains('\n'));
    // The input and the output format each carry a rate, so the count must be exactly 2. Either a
    // comma or a brace may follow, depending on key order, but a value written as 24000.0 would
    // match neither.
    QCOMPARE(text.count("\"rate\":24000,") + text.count("\"rate\":24000}"), 2);
    QVERIFY(text.contains("\"prefix_padding_ms\":300,"));
    QVERIFY(text.contains("\"silence_duration_ms\":250,"));
    QVERIFY(text.contains("\"threshold\":0.5"));
    QVERIFY(text.contains("\"speed\":1.1"));
    QVERIFY(text.contains("translation \xe2\x80\x94 natural"));
    QVERIFY(text.contains("speaker's tone"));
    client->disconnect();
}

// Each row is one frame from the service and the complete list of callbacks it may cause; an empty
// list means that the frame is passed over in silence.
void VoiceRealtimeClientTest::receivedEvents_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QStringList>("expected");

    // Two 16-bit little-endian samples, 1 and 32767, reported as "audio:0100ff7f". The length is
    // given because the second byte is zero and would otherwise end the string.
    const QByteArray pcm("\x01\x00\xff\x7f", 4);
    const QByteArray b64 = pcm.toBase64();
    const QString audio = QStringLiteral("audio:") + QString::fromLatin1(pcm.toHex());

    // connectClient() has already taken one "connected", so this row shows that a further
    // confirmation is reported again.
    QTest::newRow("session.updated") << QByteArray(R"({"type":"session.updated"})")
                                     << QStringList {QStringLiteral("connected")};
    // Creation alone is not a connection: only session.updated, which follows the client's
    // configuration, counts as one.
    QTest::newRow("session.created") << QByteArray(R"({"type":"session.created"})") << QStringList {};
    QTest::newRow("speech started") << QByteArray(R"({"type":"input_audio_buffer.speech_started"})")
                                    << QStringList {QStringLiteral("input")};
    // Only the fact that there was input is reported; the recognized text is dropped.
    QTest::newRow("input transcription") << QByteArray(
        R"({"type":"conversation.item.input_audio_transcription.delta","delta":"hi"})")
                                         << QStringList {QStringLiteral("input")};
    // The audio event is accepted under two names, with and without "output_", and so is the
    // transcript event below.
    QTest::newRow("output_audio delta") << (R"({"type":"response.output_audio.delta","delta":")" + b64 + R"("})")
                                        << QStringList {audio};
    QTest::newRow("audio delta") << (R"({"type":"response.audio.delta","delta":")" + b64 + R"("})")
                                 << QStringList {audio};
    QTest::newRow("audio delta, invalid")
        << QByteArray(R"({"type":"response.audio.delta","delta":"@@@@"})") << QStringList {};
    QTest::newRow("audio delta, missing") << QByteArray(R"({"type":"response.output_audio.delta"})") << QStringList {};
    QTest::newRow("output_audio_transcript delta")
        << QByteArray(R"({"type":"response.output_audio_transcript.delta","delta":"Hallo"})")
        << QStringList {QStringLiteral("transcript:Hallo")};
    QTest::newRow("audio_transcript delta")
        << QByteArray(R"({"type":"response.audio_transcript.delta","delta":"Welt"})")
        << QStringList {QStringLiteral("transcript:Welt")};
    QTest::newRow("transcript delta, missing")
        << QByteArray(R"({"type":"response.audio_transcript.delta"})") << QStringList {};
    QTest::newRow("response.created") << QByteArray(R"({"type":"response.created"})")
                                      << QStringList {QStringLiteral("segment")};
    // The event name used in sync mode means nothing to this client, even with valid audio in it.
    QTest::newRow("sync-mode audio") << (R"({"type":"session.output_audio.delta","delta":")" + b64 + R"("})")
                                     << QStringList {};
    // Cancelling when no response is running is harmless, so this one code is swallowed; every
    // other error in the rows below reaches the handler.
    QTest::newRow("error, cancel not active") << QByteArray(
        R"({"type":"error","error":{"message":"no active response","code":"response_cancel_not_active"}})")
                                              << QStringList {};
    QTest::newRow("error, other code") << QByteArray(
        R"({"type":"error","error":{"message":"Rate limited","code":"rate_limit_exceeded"}})")
                                       << QStringList {QStringLiteral("error:Rate limited")};
    QTest::newRow("error, no code") << QByteArray(R"({"type":"error","error":{"message":"Bad audio"}})")
                                    << QStringList {QStringLiteral("error:Bad audio")};
    // A code that is not a string is treated like a missing one: the message is still reported.
    QTest::newRow("error, code not text") << QByteArray(R"({"type":"error","error":{"message":"Odd","code":3}})")
                                          << QStringList {QStringLiteral("error:Odd")};
    QTest::newRow("error, no message") << QByteArray(R"({"type":"error","error":{"code":"x"}})")
                                       << QStringList {QStringLiteral("error:unknown API error")};
    // The code is looked at before the message, so the fallback text is not reported here.
    QTest::newRow("error, no message but cancel code")
        << QByteArray(R"({"type":"error","error":{"code":"response_cancel_not_active"}})") << QStringList {};
    QTest::newRow("error is text") << QByteArray(R"({"type":"error","error":"boom"})")
                                   << QStringList {QStringLiteral("error:unknown API error")};
    QTest::newRow("error missing") << QByteArray(R"({"type":"error"})")
                                   << QStringList {QStringLiteral("error:unknown API error")};
    // Valid JSON whose top level is a string. Its text is a known event name, yet it must not be
    // taken for that event.
    QTest::newRow("not an object") << QByteArray(R"("response.created")") << QStringList {};
}

// The row's frame is followed by a marker transcript, and everything reported before the marker is
// compared. As frames arrive in order, this proves "no callback" for the empty rows without
// waiting for a timeout.
void VoiceRealtimeClientTest::receivedEvents()
{
    QFETCH(QByteArray, frame);
    QFETCH(QStringList, expected);

    auto client = makeClient();
    connectClient(*client);
    m_service->sendText(frame);
    m_service->sendJson({{QStringLiteral("type"), QStringLiteral("response.audio_transcript.delta")},
        {QStringLiteral("delta"), QStringLiteral("<end>")}});
    QCOMPARE(m_recorder->takeUntil(QStringLiteral("transcript:<end>")), expected);
    client->disconnect();
}

void VoiceRealtimeClientTest::audioIsSentAsAppendMessages()
{
    auto client = makeClient();
    connectClient(*client);
    const QByteArray pcm(4800, '\x11');
    client->sendAudio(pcm);
    QVERIFY(m_service->waitForFrames(2));
    const auto &frame = m_service->connection().frames.at(1);
    // Compared byte for byte, so "type" has to come before "audio". QJsonObject sorts its keys and
    // would write them the other way round.
    QCOMPARE(frame.data, QByteArray(R"({"type":"input_audio_buffer.append","audio":")" + pcm.toBase64() + R"("})"));
    client->disconnect();
}

void VoiceRealtimeClientTest::echoedAudioComesBackInOrder()
{
    // Set before connecting: from then on each append message comes back from the double as an
    // audio delta with the same payload.
    m_service->setEchoAudio(QStringLiteral("input_audio_buffer.append"), QStringLiteral("response.output_audio.delta"));
    auto client = makeClient();
    connectClient(*client);
    m_service->sendJson({{QStringLiteral("type"), QStringLiteral("response.created")}});
    QCOMPARE(m_recorder->take(1), QStringList {QStringLiteral("segment")});
    QStringList expected;
    for (int i = 0; i < 10; ++i) {
        // Each chunk is filled with its own number, so a swapped or lost one shows. The even
        // length leaves no half sample to hold back, and thus each chunk comes back as exactly one
        // event.
        const QByteArray pcm(2048, char(i));
        client->sendAudio(pcm);
        expected << QStringLiteral("audio:") + QString::fromLatin1(pcm.toHex());
    }
    QCOMPARE(m_recorder->take(int(expected.size())), expected);
    client->disconnect();
}

// Half a sample at the end of one response is not put before the next response's audio; within a
// response it waits for the next delta.
void VoiceRealtimeClientTest::newResponseStartsWithoutAHeldByte()
{
    auto client = makeClient();
    connectClient(*client);
    const QString delta = QStringLiteral("response.output_audio.delta");
    m_service->sendJson({{QStringLiteral("type"), QStringLiteral("response.created")}});
    // Three bytes are one sample and a half: 0102 is reported and 03 is held. The next delta
    // completes it to 03040506, with nothing left over.
    m_service->sendAudioDelta(delta, QByteArray("\x01\x02\x03", 3));
    m_service->sendAudioDelta(delta, QByteArray("\x04\x05\x06", 3));
    // A single byte is no whole sample, so it causes no event and is held when the response ends.
    m_service->sendAudioDelta(delta, QByteArray("\x07", 1));
    // The new response drops the held 07. Were it kept, the next audio would be reported as 0711,
    // with all later samples shifted by a byte.
    m_service->sendJson({{QStringLiteral("type"), QStringLiteral("response.created")}});
    m_service->sendAudioDelta(delta, QByteArray("\x11\x12", 2));
    QCOMPARE(m_recorder->take(5),
        (QStringList {QStringLiteral("segment"), QStringLiteral("audio:0102"), QStringLiteral("audio:03040506"),
            QStringLiteral("segment"), QStringLiteral("audio:1112")}));
    client->disconnect();
}

void VoiceRealtimeClientTest::peerCloseIsReported()
{
    auto client = makeClient();
    connectClient(*client);
    // A close from the service's side reaches the error handler, with the close code and the
    // reason both in the message.
    m_service->close(4002, QStringLiteral("expired"));
    QCOMPARE(m_recorder->take(1), QStringList {QStringLiteral("error:socket closed (4002) expired")});
    client->disconnect();
}

// Audio sent before disconnect() still arrives ahead of the close; audio sent after it is dropped.
// The double therefore ends with two frames, the configuration and the first append, and close
// code 1000, the normal closure.
void VoiceRealtimeClientTest::disconnectClosesAtOnceWithoutAMessage()
{
    auto client = makeClient();
    connectClient(*client);
    client->sendAudio(QByteArray(8, '\0'));
    client->disconnect();
    client->sendAudio(QByteArray(8, '\1'));
    // No time passes on the scheduler: the close is not delayed.
    QVERIFY(m_service->waitForClosed());
    QCOMPARE(m_service->connection().closeCode, 1000);
    const auto &frames = m_service->connection().frames;
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames.last().type(), QStringLiteral("input_audio_buffer.append"));
    // Taking the service away after the disconnect must cause no error callback. The frames
    // reference above is dead from here on.
    m_service.reset();
    // Waits 200 ms for a second event and expects the wait to fail. events() still contains the
    // "connected" that connectClient() took, so a silent client has exactly one entry.
    QVERIFY(!QTest::qWaitFor([&] { return m_recorder->events().size() > 1; }, 200));
    QCOMPARE(m_recorder->events(), QStringList {QStringLiteral("connected")});
}

QTEST_GUILESS_MAIN(VoiceRealtimeClientTest)
#include "VoiceRealtimeClientTest.moc"
