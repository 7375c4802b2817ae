#include "RealtimeCallbackRecorder.h"
#include "RealtimeServiceDouble.h"
#include "TcpFaultProxy.h"

#include "ManualClock.h"
#include "ManualMainScheduler.h"
#include "engine/RealtimeClient.h"
#include "engine/RealtimeConnection.h"
#include "platform/core/Config.h"
#include "platform/core/SerialQueue.h"

#include <QJsonDocument>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTest>

#include <future>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString secret = QStringLiteral("ek_test_secret");
const QString model = QStringLiteral("gpt-realtime-translate");

QByteArray pcmPattern(int bytes, int seed = 0)
{
    QByteArray pcm(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        pcm[i] = char((i * 7 + seed) & 0xff);
    return pcm;
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

class RealtimeClientTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void untrustedServerIsRefused();
    void handshakeCarriesOnlyTheBearerSecret();
    void configurationGoesOutWhenTheSocketOpens();
    void everyConfirmationReportsConnected();
    void receivedEvents_data();
    void receivedEvents();
    void callbacksRunInFrameOrderOnTheClientThread();
    void audioIsSentAsAppendMessagesInOrder();
    void largeDeltasAreAccepted();
    void deltasReachTheEngineInWholeSamples_data();
    void deltasReachTheEngineInWholeSamples();
    void newConnectionStartsWithoutAHeldByte();
    void oversizedMessagesAreRefused();
    void sendAudioBeforeConnectDoesNothing();
    void peerCloseIsReported_data();
    void peerCloseIsReported();
    void lostConnectionsAreReported();
    void refusedHandshakeIsReported();
    void handshakeTimesOutAfterFifteenSeconds();
    void resetLinkIsReported();
    void refusedPortSaysTheServiceCannotBeReached();
    void quietLinkIsLostAfterFifteenSeconds();
    void pongsKeepALiveLinkOpen();
    void quietLinkWithNothingToSayStaysOpen();
    void disconnectSendsCloseThenClosesLater();
    void closingAllCutsTheDelayedCloseShort();
    void nothingIsReportedAfterDisconnect();
    void disconnectWithoutConnectSendsNothing();

private:
    std::unique_ptr<RealtimeClient> makeClient(const QString &target = QStringLiteral("de"));
    // A client that reaches the service through @p proxy.
    std::unique_ptr<RealtimeClient> makeClient(const TcpFaultProxy &proxy);
    // Connects a client, waits for the configuration and the confirmation.
    void connectClient(RealtimeClient &client);

    QSslConfiguration m_plain;
    QSslConfiguration m_trusting;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<ManualMainScheduler> m_scheduler;
    std::unique_ptr<RealtimeServiceDouble> m_service;
    RealtimeCallbackRecorder *m_recorder = nullptr;
    std::vector<std::unique_ptr<RealtimeCallbackRecorder>> m_recorders;
};

void RealtimeClientTest::initTestCase()
{
    m_plain = QSslConfiguration::defaultConfiguration();
    Config config = Config::defaults();
    config.extraCAFile = RealtimeServiceDouble::caFile();
    QString error;
    QVERIFY2(config.installExtraCertificateAuthorities(&error), qPrintable(error));
    m_trusting = QSslConfiguration::defaultConfiguration();
    QSslConfiguration::setDefaultConfiguration(m_plain);
}

void RealtimeClientTest::init()
{
    QSslConfiguration::setDefaultConfiguration(m_trusting);
    m_clock = std::make_unique<ManualClock>();
    m_scheduler = std::make_unique<ManualMainScheduler>(*m_clock);
    m_service = std::make_unique<RealtimeServiceDouble>();
    QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
    // Recorders stay alive until the end of the run: a callback already under way when a test ends
    // must still find its recorder.
    m_recorders.push_back(std::make_unique<RealtimeCallbackRecorder>());
    m_recorder = m_recorders.back().get();
}

void RealtimeClientTest::cleanup()
{
    m_service.reset();
}

std::unique_ptr<RealtimeClient> RealtimeClientTest::makeClient(const QString &target)
{
    auto client
        = std::make_unique<RealtimeClient>(secret, model, target, m_service->hostAndPort(), *m_scheduler, *m_clock);
    m_recorder->install(*client);
    return client;
}

std::unique_ptr<RealtimeClient> RealtimeClientTest::makeClient(const TcpFaultProxy &proxy)
{
    auto client = std::make_unique<RealtimeClient>(
        secret, model, QStringLiteral("de"), proxy.hostAndPort(), *m_scheduler, *m_clock);
    m_recorder->install(*client);
    return client;
}

void RealtimeClientTest::connectClient(RealtimeClient &client)
{
    client.connect();
    QVERIFY(m_service->waitForFrames(1));
    QCOMPARE(m_recorder->take(1), QStringList {QStringLiteral("connected")});
}

void RealtimeClientTest::untrustedServerIsRefused()
{
    QSslConfiguration::setDefaultConfiguration(m_plain);
    auto client = makeClient();
    client->connect();
    const QStringList events = m_recorder->take(1);
    QCOMPARE(events.size(), 1);
    QVERIFY2(events[0].startsWith(QStringLiteral("error:connection lost: ")), qPrintable(events[0]));
    QCOMPARE(m_service->connectionCount(), 0);
    client->disconnect();
}

void RealtimeClientTest::handshakeCarriesOnlyTheBearerSecret()
{
    auto client = makeClient();
    client->connect();
    QVERIFY(m_service->waitForConnections(1));
    const auto &handshake = m_service->connection().handshake;
    QCOMPARE(handshake.path, QStringLiteral("/v1/realtime/translations"));
    QCOMPARE(handshake.query, QStringLiteral("model=gpt-realtime-translate"));
    QCOMPARE(handshake.header("Authorization"), std::optional(QByteArrayLiteral("Bearer ek_test_secret")));
    QVERIFY(!handshake.header("Sec-WebSocket-Protocol"));

    // Besides the credential only what the WebSocket protocol itself needs.
    const QList<QByteArray> protocolHeaders {
        "host", "upgrade", "connection", "sec-websocket-key", "sec-websocket-version", "authorization"};
    for (const auto &[name, value] : handshake.headers)
        QVERIFY2(protocolHeaders.contains(name.toLower()), name.constData());
    client->disconnect();
}

void RealtimeClientTest::configurationGoesOutWhenTheSocketOpens()
{
    auto client = makeClient(QStringLiteral("ru"));
    connectClient(*client);
    const auto &frame = m_service->connection().frames.at(0);
    QVERIFY(!frame.binary);
    const QJsonObject expected
        = QJsonDocument::fromJson(R"({"type":"session.update","session":{"audio":{"output":{"language":"ru"}}}})")
              .object();
    QCOMPARE(frame.json(), expected);
    QCOMPARE(frame.data, QJsonDocument(expected).toJson(QJsonDocument::Compact));
    client->disconnect();
}

void RealtimeClientTest::everyConfirmationReportsConnected()
{
    auto client = makeClient();
    connectClient(*client);
    m_service->sendJson({{QStringLiteral("type"), QStringLiteral("session.updated")}});
    m_service->sendJson({{QStringLiteral("type"), QStringLiteral("session.updated")}});
    QCOMPARE(m_recorder->take(2), (QStringList {QStringLiteral("connected"), QStringLiteral("connected")}));
    client->disconnect();
}

void RealtimeClientTest::receivedEvents_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QStringList>("expected");

    const QByteArray pcm = pcmPattern(6);
    const QByteArray b64 = pcm.toBase64();

    QTest::newRow("audio delta") << (R"({"type":"session.output_audio.delta","delta":")" + b64 + R"("})")
                                 << QStringList {QStringLiteral("audio:") + hex(pcm)};
    QTest::newRow("audio delta, invalid base64")
        << QByteArray(R"({"type":"session.output_audio.delta","delta":"AAA*"})") << QStringList {};
    QTest::newRow("audio delta, line break in base64")
        << QByteArray(R"({"type":"session.output_audio.delta","delta":"AAAA\nAAAA"})") << QStringList {};
    QTest::newRow("audio delta, unpadded")
        << QByteArray(R"({"type":"session.output_audio.delta","delta":"AAA"})") << QStringList {};
    QTest::newRow("audio delta, missing") << QByteArray(R"({"type":"session.output_audio.delta"})") << QStringList {};
    QTest::newRow("audio delta, not text")
        << QByteArray(R"({"type":"session.output_audio.delta","delta":12})") << QStringList {};
    QTest::newRow("transcript delta") << QByteArray(
        R"({"type":"session.output_transcript.delta","delta":"Guten Tag — schön"})")
                                      << QStringList {QStringLiteral("transcript:Guten Tag — schön")};
    QTest::newRow("transcript delta, missing")
        << QByteArray(R"({"type":"session.output_transcript.delta"})") << QStringList {};
    QTest::newRow("input transcript") << QByteArray(R"({"type":"session.input_transcript.delta","delta":"hello"})")
                                      << QStringList {QStringLiteral("input")};
    QTest::newRow("session.created") << QByteArray(R"({"type":"session.created"})") << QStringList {};
    QTest::newRow("session.closed") << QByteArray(R"({"type":"session.closed"})") << QStringList {};
    QTest::newRow("unknown type") << QByteArray(R"({"type":"rate_limits.updated"})") << QStringList {};
    QTest::newRow("voice-mode segment start") << QByteArray(R"({"type":"response.created"})") << QStringList {};
    QTest::newRow("voice-mode audio") << (R"({"type":"response.output_audio.delta","delta":")" + b64 + R"("})")
                                      << QStringList {};
    QTest::newRow("error with message") << QByteArray(
        R"({"type":"error","error":{"message":"Invalid session","code":"x"}})")
                                        << QStringList {QStringLiteral("error:Invalid session")};
    QTest::newRow("error with cancel code still reports")
        << QByteArray(R"({"type":"error","error":{"message":"no response","code":"response_cancel_not_active"}})")
        << QStringList {QStringLiteral("error:no response")};
    QTest::newRow("error without message") << QByteArray(R"({"type":"error","error":{"code":"x"}})")
                                           << QStringList {QStringLiteral("error:unknown API error")};
    QTest::newRow("error with message not text") << QByteArray(R"({"type":"error","error":{"message":5}})")
                                                 << QStringList {QStringLiteral("error:unknown API error")};
    QTest::newRow("error without object")
        << QByteArray(R"({"type":"error"})") << QStringList {QStringLiteral("error:unknown API error")};
    QTest::newRow("error object is text")
        << QByteArray(R"({"type":"error","error":"boom"})") << QStringList {QStringLiteral("error:unknown API error")};
    QTest::newRow("not JSON") << QByteArray("session.updated") << QStringList {};
    QTest::newRow("array") << QByteArray(R"([{"type":"session.updated"}])") << QStringList {};
    QTest::newRow("type missing") << QByteArray(R"({"delta":"AAAA"})") << QStringList {};
    QTest::newRow("type not text") << QByteArray(R"({"type":7})") << QStringList {};
}

void RealtimeClientTest::receivedEvents()
{
    QFETCH(QByteArray, frame);
    QFETCH(QStringList, expected);

    auto client = makeClient();
    connectClient(*client);
    m_service->sendText(frame);
    // The loop goes on after whatever the frame was: a marker frame still arrives, right after.
    m_service->sendJson({{QStringLiteral("type"), QStringLiteral("session.output_transcript.delta")},
        {QStringLiteral("delta"), QStringLiteral("<end>")}});
    QCOMPARE(m_recorder->takeUntil(QStringLiteral("transcript:<end>")), expected);
    client->disconnect();
}

void RealtimeClientTest::callbacksRunInFrameOrderOnTheClientThread()
{
    auto client = makeClient();
    connectClient(*client);
    QStringList expected;
    for (int i = 0; i < 40; ++i) {
        const QByteArray pcm = pcmPattern(4 + 2 * i, i);
        m_service->sendAudioDelta(QStringLiteral("session.output_audio.delta"), pcm);
        m_service->sendBinary(QByteArray("ignored"));
        m_service->sendJson({{QStringLiteral("type"), QStringLiteral("session.output_transcript.delta")},
            {QStringLiteral("delta"), QString::number(i)}});
        expected << QStringLiteral("audio:") + hex(pcm) << QStringLiteral("transcript:") + QString::number(i);
    }
    QCOMPARE(m_recorder->take(int(expected.size())), expected);

    const QList<QThread *> threads = m_recorder->threads();
    QVERIFY(!threads.isEmpty());
    for (QThread *thread : threads) {
        QCOMPARE(thread, threads.first());
        QVERIFY(thread != QThread::currentThread());
    }
    client->disconnect();
}

void RealtimeClientTest::deltasReachTheEngineInWholeSamples_data()
{
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<QList<int>>("chunks");
    QTest::newRow("split in the middle of samples") << QList<int> {3, 1, 1, 5, 2, 1} << QList<int> {2, 2, 6, 2};
    QTest::newRow("one byte at a time") << QList<int>(10, 1) << QList<int>(5, 2);
    QTest::newRow("whole samples as they came") << QList<int> {4, 2, 4800} << QList<int> {4, 2, 4800};
}

// Half a sample at the end of a delta waits for the next one: the engine hears every byte of the
// stream, in order, in whole samples.
void RealtimeClientTest::deltasReachTheEngineInWholeSamples()
{
    QFETCH(QList<int>, deltas);
    QFETCH(QList<int>, chunks);
    auto client = makeClient();
    connectClient(*client);
    QByteArray stream;
    for (int size : deltas) {
        const QByteArray pcm = pcmPattern(size, int(stream.size()) * 7);
        m_service->sendAudioDelta(QStringLiteral("session.output_audio.delta"), pcm);
        stream += pcm;
    }
    m_service->sendJson({{QStringLiteral("type"), QStringLiteral("session.output_transcript.delta")},
        {QStringLiteral("delta"), QStringLiteral("<end>")}});
    QStringList expected;
    qsizetype at = 0;
    for (int size : chunks) {
        expected << QStringLiteral("audio:") + hex(stream.mid(at, size));
        at += size;
    }
    QCOMPARE(m_recorder->takeUntil(QStringLiteral("transcript:<end>")), expected);
    client->disconnect();
}

// A byte held from one connection is not put before the next connection's audio.
void RealtimeClientTest::newConnectionStartsWithoutAHeldByte()
{
    auto first = makeClient();
    connectClient(*first);
    m_service->sendAudioDelta(QStringLiteral("session.output_audio.delta"), QByteArray("\x01\x02\x03", 3));
    QCOMPARE(m_recorder->take(1), QStringList {QStringLiteral("audio:0102")});
    first->disconnect();

    auto second = makeClient();
    second->connect();
    QVERIFY(m_service->waitForConnections(2));
    QVERIFY(m_service->waitForFrames(1));
    QCOMPARE(m_recorder->take(1), QStringList {QStringLiteral("connected")});
    m_service->sendAudioDelta(QStringLiteral("session.output_audio.delta"), QByteArray("\x04\x05", 2));
    QCOMPARE(m_recorder->take(1), QStringList {QStringLiteral("audio:0405")});
    second->disconnect();
}

void RealtimeClientTest::audioIsSentAsAppendMessagesInOrder()
{
    auto client = makeClient();
    connectClient(*client);

    // From the engine's intake queue, as the engine sends.
    SerialQueue intake("quenlith.realtime-input");
    QList<QByteArray> chunks;
    for (int i = 0; i < 20; ++i)
        chunks.append(pcmPattern(i % 2 ? 9600 : 2048, i));
    intake.sync([&] {
        for (const QByteArray &chunk : std::as_const(chunks))
            client->sendAudio(chunk);
    });

    QVERIFY(m_service->waitForFrames(1 + int(chunks.size())));
    const auto &frames = m_service->connection().frames;
    for (int i = 0; i < chunks.size(); ++i) {
        const auto &frame = frames.at(1 + i);
        QVERIFY(!frame.binary);
        QVERIFY2(!frame.data.contains('\n') && !frame.data.contains(' '), "compact, one line");
        const QJsonObject message = frame.json();
        QCOMPARE(message.size(), 2);
        QCOMPARE(message.value(u"type").toString(), QStringLiteral("session.input_audio_buffer.append"));
        QCOMPARE(message.value(u"audio").toString().toLatin1(), chunks[i].toBase64());
    }
    client->disconnect();
}

void RealtimeClientTest::largeDeltasAreAccepted()
{
    auto client = makeClient();
    connectClient(*client);
    const QByteArray pcm = pcmPattern(3 * 1024 * 1024);
    m_service->sendAudioDelta(QStringLiteral("session.output_audio.delta"), pcm);
    QCOMPARE(m_recorder->take(1), QStringList {QStringLiteral("audio:") + hex(pcm)});
    client->disconnect();
}

void RealtimeClientTest::oversizedMessagesAreRefused()
{
    auto client = makeClient();
    connectClient(*client);
    // Base64 makes four bytes of three: this delta's frame is just above the limit.
    const qsizetype pcmBytes = qsizetype(RealtimeConnection::maxIncomingMessageBytes / 4 * 3);
    m_service->sendAudioDelta(QStringLiteral("session.output_audio.delta"), pcmPattern(pcmBytes));
    // Refused unread and reported as the close it causes; no audio is handed on. Sending 16 MiB
    // through TLS takes a few seconds on a loaded machine.
    const QStringList events = m_recorder->take(1, 30000);
    QCOMPARE(events.size(), 1);
    QVERIFY2(events[0].startsWith(QStringLiteral("error:socket closed (1009) ")), qPrintable(events[0]));
    QCOMPARE(m_recorder->take(1, 200), QStringList {});
    client->disconnect();
}

void RealtimeClientTest::sendAudioBeforeConnectDoesNothing()
{
    auto client = makeClient();
    client->sendAudio(pcmPattern(100));
    connectClient(*client);
    client->sendAudio(pcmPattern(10, 1));
    QVERIFY(m_service->waitForFrames(2));
    QCOMPARE(m_service->connection().frames.at(0).type(), QStringLiteral("session.update"));
    QCOMPARE(m_service->connection().frames.at(1).json().value(u"audio").toString().toLatin1(),
        pcmPattern(10, 1).toBase64());
    client->disconnect();
}

void RealtimeClientTest::peerCloseIsReported_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("expected");
    QTest::newRow("with reason") << 4001 << QStringLiteral("session expired — bye")
                                 << QStringLiteral("error:socket closed (4001) session expired — bye");
    QTest::newRow("empty reason") << 1000 << QString() << QStringLiteral("error:socket closed (1000) ");
    QTest::newRow("policy") << 1008 << QStringLiteral("policy") << QStringLiteral("error:socket closed (1008) policy");
}

void RealtimeClientTest::peerCloseIsReported()
{
    QFETCH(int, code);
    QFETCH(QString, reason);
    QFETCH(QString, expected);
    auto client = makeClient();
    connectClient(*client);
    m_service->close(code, reason);
    QCOMPARE(m_recorder->take(1), QStringList {expected});
    client->disconnect();
}

void RealtimeClientTest::lostConnectionsAreReported()
{
    auto client = makeClient();
    connectClient(*client);
    m_service->abort();
    const QStringList events = m_recorder->take(1);
    QCOMPARE(events.size(), 1);
    QVERIFY2(events[0].startsWith(QStringLiteral("error:connection lost: ")), qPrintable(events[0]));

    // The socket is gone: a chunk handed over now cannot be sent.
    client->sendAudio(pcmPattern(64));
    QCOMPARE(m_recorder->take(1), QStringList {QStringLiteral("error:connection lost while sending audio")});
    client->disconnect();
}

void RealtimeClientTest::refusedHandshakeIsReported()
{
    m_service->setRefuseHandshakes(true);
    auto client = makeClient();
    client->connect();
    const QStringList events = m_recorder->take(1);
    QCOMPARE(events.size(), 1);
    // The reason as a user can read it on the error card, without the name of Qt's function.
    QCOMPARE(events[0], QStringLiteral("error:connection lost: Unhandled http status code: 403 (Access Forbidden)."));
    QCOMPARE(m_service->refusedCount(), 1);
    QCOMPARE(m_service->connectionCount(), 0);
    client->disconnect();
}

void RealtimeClientTest::handshakeTimesOutAfterFifteenSeconds()
{
    // A peer that takes the connection and never answers.
    TcpFaultProxy proxy(m_service->port());
    QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
    proxy.setMode(TcpFaultProxy::Mode::blackHole);
    auto client = makeClient(proxy);
    client->connect();
    QVERIFY(QTest::qWaitFor([&] { return proxy.openCount() == 1; }, 5000));

    m_scheduler->advance(14'999ms);
    QVERIFY(!QTest::qWaitFor([&] { return !m_recorder->events().isEmpty(); }, 100));
    m_scheduler->advance(1ms);
    QCOMPARE(m_recorder->take(1), QStringList {QStringLiteral("error:connection lost: The request timed out.")});
    // The half-open connection is given up.
    QVERIFY(QTest::qWaitFor([&] { return proxy.openCount() == 0; }, 5000));
    QCOMPARE(m_service->connectionCount(), 0);
    client->disconnect();
}

void RealtimeClientTest::resetLinkIsReported()
{
    TcpFaultProxy proxy(m_service->port());
    QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
    auto client = makeClient(proxy);
    connectClient(*client);
    proxy.resetAll();
    const QStringList events = m_recorder->take(1);
    QCOMPARE(events.size(), 1);
    QVERIFY2(events[0].startsWith(QStringLiteral("error:connection lost: ")), qPrintable(events[0]));
    client->disconnect();
}

void RealtimeClientTest::refusedPortSaysTheServiceCannotBeReached()
{
    TcpFaultProxy proxy(m_service->port());
    QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
    proxy.refuse();
    auto client = makeClient(proxy);
    client->connect();
    QCOMPARE(m_recorder->take(1), QStringList {QStringLiteral("error:cannot reach the service: Connection refused")});
    // Once only, whatever else the socket reports on its way down.
    QVERIFY(!QTest::qWaitFor([&] { return m_recorder->events().size() > 1; }, 300));
    client->disconnect();
}

// The link goes quiet with both ends open, as behind a router that lost its state: the client
// keeps sending into it until it notices that nothing, not even a pong, comes back.
void RealtimeClientTest::quietLinkIsLostAfterFifteenSeconds()
{
    TcpFaultProxy proxy(m_service->port());
    QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
    auto client = makeClient(proxy);
    const QDateTime opened = m_clock->now();
    connectClient(*client); // the confirmation is the last frame heard, at the opening time
    proxy.setMode(TcpFaultProxy::Mode::stall);
    for (int second = 1; second <= 14; ++second) {
        client->sendAudio(pcmPattern(480, second));
        m_scheduler->advance(1s);
    }
    QVERIFY(!QTest::qWaitFor([&] { return !m_recorder->events().mid(1).isEmpty(); }, 300));
    m_scheduler->advance(1s);
    QCOMPARE(m_recorder->take(2),
        QStringList({QStringLiteral("silent:") + opened.toString(Qt::ISODateWithMs),
            QStringLiteral("error:connection lost: the service has not answered for 15 s")}));
    // The client cut its end.
    QVERIFY(QTest::qWaitFor([&] { return proxy.openCount() == 0; }, 5000));
    client->disconnect();
}

void RealtimeClientTest::pongsKeepALiveLinkOpen()
{
    auto client = makeClient();
    connectClient(*client);
    // The service says nothing but answers the pings; each round leaves it time for the pong.
    for (int round = 0; round < 8; ++round) {
        client->sendAudio(pcmPattern(480, round));
        m_scheduler->advance(RealtimeConnection::pingInterval);
        QTest::qWait(100);
    }
    QCOMPARE(m_recorder->events(), QStringList {QStringLiteral("connected")});
    QVERIFY(!m_service->connection().closed);
    client->disconnect();
}

void RealtimeClientTest::quietLinkWithNothingToSayStaysOpen()
{
    TcpFaultProxy proxy(m_service->port());
    QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
    auto client = makeClient(proxy);
    connectClient(*client);
    proxy.setMode(TcpFaultProxy::Mode::stall);
    m_scheduler->advance(40s);
    QVERIFY(!QTest::qWaitFor([&] { return m_recorder->events().size() > 1; }, 300));
    QCOMPARE(proxy.openCount(), 1);
    client->disconnect();
}

void RealtimeClientTest::disconnectSendsCloseThenClosesLater()
{
    auto client = makeClient();
    connectClient(*client);
    client->sendAudio(pcmPattern(32));
    client->disconnect();
    client->sendAudio(pcmPattern(32, 5)); // closed: goes nowhere

    QVERIFY(m_service->waitForFrames(3));
    const auto &frames = m_service->connection().frames;
    QCOMPARE(frames.last().data, QByteArrayLiteral(R"({"type":"session.close"})"));

    // Dropping the client does not cut the delayed close short.
    client.reset();
    m_scheduler->advance(699ms);
    QVERIFY(!m_service->waitForClosed(-1, 200));
    m_scheduler->advance(1ms);
    QVERIFY(m_service->waitForClosed());
    QCOMPARE(m_service->connection().closeCode, 1000);
    QCOMPARE(m_service->connection().frames.size(), 3);
    QCOMPARE(m_recorder->events(), QStringList {QStringLiteral("connected")});
}

// What the program's end does: a session that has just been stopped closes its link properly
// instead of dropping it with the process.
void RealtimeClientTest::closingAllCutsTheDelayedCloseShort()
{
    auto client = makeClient();
    connectClient(*client);
    client->disconnect(); // the delayed close is never due: the main queue does not move
    client.reset();
    // From another thread: the service double answers the close on this one.
    auto closed = std::async(std::launch::async, [] { return RealtimeConnection::closeAllAndWait(1s); });
    QVERIFY(QTest::qWaitFor([&] { return closed.wait_for(0s) == std::future_status::ready; }, 3000));
    QVERIFY(closed.get());
    QVERIFY(m_service->waitForClosed());
    QCOMPARE(m_service->connection().closeCode, 1000);
    QCOMPARE(m_service->connection().frames.last().data, QByteArrayLiteral(R"({"type":"session.close"})"));
}

void RealtimeClientTest::nothingIsReportedAfterDisconnect()
{
    auto client = makeClient();
    connectClient(*client);
    client->disconnect();
    m_service->sendJson({{QStringLiteral("type"), QStringLiteral("session.updated")}});
    m_service->sendError(QStringLiteral("late"));
    m_service->close(4000, QStringLiteral("late close"));
    QVERIFY(m_service->waitForClosed());
    m_scheduler->advance(1s);
    QVERIFY(!QTest::qWaitFor([&] { return m_recorder->events().size() > 1; }, 200));
    QCOMPARE(m_recorder->events(), QStringList {QStringLiteral("connected")});
}

void RealtimeClientTest::disconnectWithoutConnectSendsNothing()
{
    auto client = makeClient();
    client->disconnect();
    client->connect(); // closed for good
    client->sendAudio(pcmPattern(16));
    m_scheduler->advance(61s);
    QVERIFY(!m_service->waitForConnections(1, 200));
    QVERIFY(m_recorder->events().isEmpty());
}

QTEST_GUILESS_MAIN(RealtimeClientTest)
#include "RealtimeClientTest.moc"
