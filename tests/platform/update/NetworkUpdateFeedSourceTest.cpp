/*
 * Tests fetching an update feed over HTTP against a small local server that can answer properly,
 * refuse, send far too much or send too slowly. The server lives in the test's own thread, so its
 * handlers run only while a test waits in the event loop. Each test hands the source a callback
 * that records into an Outcome, then checks the body or the exact error text. The server's own
 * counters show whether the client really hung up early, and the count of answers shows that no
 * second one followed.
 */
#include "platform/update/NetworkUpdateFeedSource.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

/** A one-purpose HTTP server on 127.0.0.1 that answers every request the same way. */
class FeedServer : public QObject
{
public:
    // The last three modes never close the connection from the server's side, so there the end of
    // the connection comes from the client.
    enum class Mode { body, notFound, declaredHuge, streamedHuge, trickle };

    explicit FeedServer(Mode mode, QByteArray body = {})
        : m_mode(mode)
        , m_body(std::move(body))
    {
        // No port is given, so the system picks a free one, and url() has to ask for it. On
        // failure the macro returns from the constructor before anything is connected.
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    [[nodiscard]] QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(m_server.serverPort()));
    }
    /** Bytes of body the server wrote before the client went away. */
    qint64 bodyBytesSent = 0;
    // Set whenever a socket disconnects, also after the server's own close in the body and
    // notFound modes. It speaks for the client only in the other modes.
    bool clientClosed = false;

private:
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            clientClosed = true;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // A request may arrive in pieces, so it is gathered until the blank line that ends its
            // headers. The buffer and m_answered belong to the server, not to a socket: one server
            // answers one request, and a test makes a new one for each fetch.
            m_request += socket->readAll();
            if (!m_request.contains("\r\n\r\n") || m_answered)
                return;
            m_answered = true;
            answer(socket);
        });
    }

    void answer(QTcpSocket *socket)
    {
        switch (m_mode) {
        case Mode::body:
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: "
                + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
            // Closes only after the pending bytes are written, so the answer just queued is not
            // cut off.
            socket->disconnectFromHost();
            break;
        case Mode::notFound:
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
            socket->disconnectFromHost();
            break;
        case Mode::declaredHuge:
            // The announced length equals the 50 MiB streamed next, so the size is known from the
            // headers alone.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 52428800\r\nConnection: close\r\n\r\n");
            streamChunks(socket, 50 * 1024 * 1024);
            break;
        case Mode::streamedHuge:
            // No length announced: only the bytes that arrive can show the size.
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            streamChunks(socket, 50 * 1024 * 1024);
            break;
        case Mode::trickle: {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n");
            // The timer is a child of the socket and goes with it, so no tick writes to a deleted
            // socket.
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [this, socket] {
                // At one byte every 20 ms the body would take about 20 seconds. The check keeps it
                // from exceeding the announced length.
                if (bodyBytesSent < 1000) {
                    socket->write(" ");
                    ++bodyBytesSent;
                }
            });
            timer->start(20ms);
            break;
        }
        }
    }

    void streamChunks(QTcpSocket *socket, qint64 total)
    {
        // The total divides evenly: 50 MiB are 800 chunks of 64 KiB.
        const QByteArray chunk(64 * 1024, 'x');
        auto more = [this, socket, total, chunk] {
            // Holds back while more than 256 KiB wait in the socket. Without this the count would
            // run ahead of what the client takes and could not show an early abort.
            if (bodyBytesSent >= total || socket->bytesToWrite() > 4 * chunk.size())
                return;
            socket->write(chunk);
            bodyBytesSent += chunk.size();
        };
        connect(socket, &QTcpSocket::bytesWritten, this, more);
        // The first call starts the stream; after it, each bytesWritten signal asks for the next
        // chunk.
        more();
    }

    QTcpServer m_server;
    Mode m_mode;
    QByteArray m_body;
    QByteArray m_request;
    bool m_answered = false;
};

// The flag is what a test waits for; the counter reveals an answer given twice, which the flag
// would hide.
struct Outcome {
    bool answered = false;
    int answers = 0;
    UpdateFeedSource::Result result;
};

// The callback keeps a reference, so the outcome must live until the answer has come or the source
// is gone.
UpdateFeedSource::Done recordInto(Outcome &outcome)
{
    return [&outcome](UpdateFeedSource::Result result) {
        outcome.answered = true;
        ++outcome.answers;
        outcome.result = std::move(result);
    };
}

} // namespace

class NetworkUpdateFeedSourceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fetchesTheBody();
    void refusesFailures_data();
    void refusesFailures();
    void abortsATrickleAtTheDeadline();
    void neverAnswersSynchronouslyForABadAddress();
    void destroyedSourceNeverAnswers();
};

void NetworkUpdateFeedSourceTest::fetchesTheBody()
{
    const QByteArray body = R"(<rss version="2.0"><channel/></rss>)";
    FeedServer server(FeedServer::Mode::body, body);
    NetworkUpdateFeedSource source;
    Outcome outcome;
    source.fetch(server.url(), recordInto(outcome));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.answered, 10000);
    // Must come before the comparison: it ends the test when there is no body, so the empty
    // optional is never dereferenced.
    QVERIFY2(outcome.result.body, qPrintable(outcome.result.error));
    QCOMPARE(*outcome.result.body, body);
}

void NetworkUpdateFeedSourceTest::refusesFailures_data()
{
    QTest::addColumn<int>("mode"); // FeedServer::Mode, or -1 for no server
    QTest::addColumn<QString>("error");

    QTest::newRow("unreachable") << -1 << "the update feed could not be fetched (ConnectionRefusedError)";
    QTest::newRow("not found") << int(FeedServer::Mode::notFound) << "the update feed answered HTTP 404";
    // 1048576 bytes are 1 MiB, the limit in force when the source is built without Limits.
    QTest::newRow("announced huge body") << int(FeedServer::Mode::declaredHuge)
                                         << "the update feed is larger than 1048576 bytes";
    QTest::newRow("streamed huge body") << int(FeedServer::Mode::streamedHuge)
                                        << "the update feed is larger than 1048576 bytes";
}

void NetworkUpdateFeedSourceTest::refusesFailures()
{
    QFETCH(int, mode);
    QFETCH(QString, error);
    std::unique_ptr<FeedServer> server;
    QUrl url;
    if (mode < 0) {
        // A port that was just free: nothing listens there now.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        url = QUrl(QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(probe.serverPort()));
    } else {
        // Declared before the source and so destroyed after it: the server outlasts the fetch. The
        // cast relies on the rows holding valid Mode values whenever they are not negative.
        server = std::make_unique<FeedServer>(FeedServer::Mode(mode));
        url = server->url();
    }
    NetworkUpdateFeedSource source;
    Outcome outcome;
    source.fetch(url, recordInto(outcome));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.answered, 15000);
    QVERIFY(!outcome.result.body);
    QCOMPARE(outcome.result.error, error);
    // The error line names no address, so a configured address never reaches the log.
    QVERIFY(!outcome.result.error.contains(QLatin1String("127.0.0.1")));
    // Left out are the row without a server and the 404 one, where the server itself closes the
    // connection.
    if (server && mode != int(FeedServer::Mode::notFound)) {
        // The reply was aborted, not drained: the server saw the client go long before 50 MiB.
        QTRY_VERIFY_WITH_TIMEOUT(server->clientClosed, 5000);
        // The count includes bytes still in buffers on the way, hence a bound well above the 1 MiB
        // limit yet far below 50 MiB.
        QVERIFY2(server->bodyBytesSent < 8 * 1024 * 1024, qPrintable(QString::number(server->bodyBytesSent)));
    }
    // Gives a second answer time to arrive before the count is checked.
    QTest::qWait(50);
    QCOMPARE(outcome.answers, 1);
}

void NetworkUpdateFeedSourceTest::abortsATrickleAtTheDeadline()
{
    FeedServer server(FeedServer::Mode::trickle);
    // Each byte comes well within the inactivity limit; only the whole-answer deadline ends it.
    NetworkUpdateFeedSource source(nullptr, NetworkUpdateFeedSource::Limits {1024 * 1024, 600ms});
    Outcome outcome;
    QElapsedTimer timer;
    timer.start();
    source.fetch(server.url(), recordInto(outcome));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.answered, 10000);
    // The lower bound sits 50 ms under the deadline because a timer may fire slightly early. It
    // still proves that the deadline, not an early failure, ended the fetch.
    QVERIFY2(timer.elapsed() >= 550 && timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!outcome.result.body);
    QCOMPARE(outcome.result.error, QStringLiteral("the update feed did not answer within 0.6 s"));
    QTRY_VERIFY_WITH_TIMEOUT(server.clientClosed, 5000);
    // After 600 ms only about 30 of the 1000 bytes are out, so the body was never complete.
    QVERIFY(server.bodyBytesSent < 1000);
    QTest::qWait(50);
    QCOMPARE(outcome.answers, 1);
}

void NetworkUpdateFeedSourceTest::neverAnswersSynchronouslyForABadAddress()
{
    NetworkUpdateFeedSource source;
    // An empty address, one with another scheme and one with no scheme. Nothing runs the event
    // loop between fetch and the first check, so an answer there could only have come from inside
    // fetch.
    for (const QString &address : {QString(), QStringLiteral("file:///etc/passwd"), QStringLiteral("not a url")}) {
        Outcome outcome;
        source.fetch(QUrl(address), recordInto(outcome));
        QVERIFY(!outcome.answered);
        QTRY_VERIFY(outcome.answered);
        QVERIFY(!outcome.result.body);
        QCOMPARE(outcome.result.error, QStringLiteral("the update feed address is not an http or https address"));
    }
}

void NetworkUpdateFeedSourceTest::destroyedSourceNeverAnswers()
{
    FeedServer server(FeedServer::Mode::trickle);
    // Outlives the source on purpose of the last check: the connection cannot close because the
    // manager went, so it must close because the source did.
    QNetworkAccessManager network;
    Outcome outcome;
    {
        NetworkUpdateFeedSource source(&network, NetworkUpdateFeedSource::Limits {1024 * 1024, 300ms});
        source.fetch(server.url(), recordInto(outcome));
        // Lets the request reach the server, yet ends well before the 300 ms deadline, so the
        // source is destroyed in the middle of a transfer.
        QTest::qWait(100);
    }
    // Waits past the moment the deadline would have fired, so a leftover timer would show up as an
    // answer.
    QTest::qWait(600);
    QVERIFY(!outcome.answered);
    QTRY_VERIFY_WITH_TIMEOUT(server.clientClosed, 5000);
}

QTEST_GUILESS_MAIN(NetworkUpdateFeedSourceTest)
#include "NetworkUpdateFeedSourceTest.moc"
