/*
 * Runs a TLS WebSocket server inside the test process, records what clients send and answers with
 * scripted replies. start() sets up the server, accept() turns a pending socket into a record and
 * wires its signals, and received() stores a frame before answering it. m_connections and
 * m_sockets are parallel lists sharing one index; records outlive their sockets, so a test can
 * read them after a close. The wait methods poll those records while the event loop runs, which is
 * what lets the handlers fill them.
 */
#include "RealtimeServiceDouble.h"

#include <QFile>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(QUENLITH_FIXTURES_DIR "/tls/") + QString::fromLatin1(name);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives empty bytes, which start() then notices as an empty chain
    // or a null key.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

std::optional<QByteArray> RealtimeServiceDouble::Handshake::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QJsonObject RealtimeServiceDouble::Frame::json() const
{
    // Binary frames, malformed JSON and top-level arrays give an empty object, so type() is an
    // empty string for them.
    return binary ? QJsonObject() : QJsonDocument::fromJson(data).object();
}

QString RealtimeServiceDouble::Frame::type() const
{
    return json().value(QLatin1StringView("type")).toString();
}

RealtimeServiceDouble::RealtimeServiceDouble(QObject *parent)
    : QObject(parent)
{ }

RealtimeServiceDouble::~RealtimeServiceDouble()
{
    // The QPointers of sockets already deleted after a disconnect are null here. Aborting in the
    // destructor body means m_connections still exists if the disconnected handler runs.
    for (const auto &socket : std::as_const(m_sockets)) {
        if (socket)
            socket->abort();
    }
}

QString RealtimeServiceDouble::caFile()
{
    return fixture("ca.pem");
}

bool RealtimeServiceDouble::start()
{
    const QList<QSslCertificate> chain = QSslCertificate::fromData(readFile(fixture("server.pem")), QSsl::Pem);
    const QSslKey key(readFile(fixture("server.key")), QSsl::Rsa, QSsl::Pem);
    if (chain.isEmpty() || key.isNull()) {
        m_error = QStringLiteral("cannot read the test certificate or key in %1").arg(fixture(""));
        return false;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients present no certificate

    m_server = std::make_unique<QWebSocketServer>(QStringLiteral("realtime-double"), QWebSocketServer::SecureMode);
    m_server->setSslConfiguration(tls);
    connect(m_server.get(), &QWebSocketServer::newConnection, this, &RealtimeServiceDouble::accept);
    // Runs during the handshake, before a connection becomes pending, so a refused client raises
    // m_refused but does not reach accept() or take an index.
    connect(m_server.get(), &QWebSocketServer::originAuthenticationRequired, this,
        [this](QWebSocketCorsAuthenticator *authenticator) {
            if (m_refuseHandshakes) {
                authenticator->setAllowed(false);
                ++m_refused;
            }
        });
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        m_error = m_server->errorString();
        return false;
    }
    return true;
}

quint16 RealtimeServiceDouble::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString RealtimeServiceDouble::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(port());
}

void RealtimeServiceDouble::setEchoAudio(const QString &appendType, const QString &deltaType)
{
    m_echoAppendType = appendType;
    m_echoDeltaType = deltaType;
}

void RealtimeServiceDouble::accept()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        // Taken over from the server, which would otherwise own the socket and delete it with
        // itself.
        socket->setParent(this);
        // The size before the append is the new index: 0 for the first connection, 1 for the next.
        // Nothing is removed from either list, so the index stays valid; the handlers hold it
        // rather than a reference because a growing list may move its records.
        const int index = int(m_connections.size());

        Connection record;
        const QNetworkRequest request = socket->request();
        record.handshake.path = request.url().path();
        record.handshake.query = request.url().query(QUrl::FullyEncoded);
        for (const QByteArray &name : request.rawHeaderList())
            record.handshake.headers.append({name, request.rawHeader(name)});
        m_connections.append(record);
        m_sockets.append(socket);

        connect(socket, &QWebSocket::textMessageReceived, this, [this, index](const QString &text) {
            received(index, Frame {false, text.toUtf8()});
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, index](const QByteArray &data) {
            received(index, Frame {true, data});
        });
        // A connection that ends without the closing handshake reports a transport error first;
        // its close code stays the default then, and a service logs 1006 for it.
        auto dropped = std::make_shared<bool>(false);
        const auto failed = [dropped](QAbstractSocket::SocketError) { *dropped = true; };
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        connect(socket, &QWebSocket::errorOccurred, this, failed);
#else
        // Qt 6.4 has only the overloaded signal that 6.5 renamed errorOccurred.
        connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, failed);
#endif
        connect(socket, &QWebSocket::disconnected, this, [this, index, socket, dropped] {
            Connection &connection = m_connections[index];
            connection.closed = true;
            connection.closeCode
                = *dropped ? int(QWebSocketProtocol::CloseCodeAbnormalDisconnection) : int(socket->closeCode());
            connection.closeReason = socket->closeReason();
            // Deferred because the socket is still emitting this signal. Once it is deleted its
            // QPointer turns null, and later sends to this index do nothing.
            socket->deleteLater();
            Q_EMIT connectionClosed(index);
        });

        Q_EMIT connectionOpened(index);
        if (m_announceSession)
            sendJson({{QStringLiteral("type"), QStringLiteral("session.created")}}, index);
    }
}

void RealtimeServiceDouble::received(int index, Frame frame)
{
    const QString type = frame.type();
    const QJsonObject message = frame.json();
    // Type and object are read above because this move gives the frame's data away. Storing comes
    // before the signal and the replies, so a slot on frameReceived finds the frame in the record.
    m_connections[index].frames.append(std::move(frame));
    Q_EMIT frameReceived(index);

    if (m_confirmSessionUpdate && type == u"session.update")
        sendJson({{QStringLiteral("type"), QStringLiteral("session.updated")}}, index);
    // A frame without a type has an empty string here; the isEmpty() check keeps it from matching
    // an unset append type.
    if (!m_echoAppendType.isEmpty() && type == m_echoAppendType)
        sendJson(
            {{QStringLiteral("type"), m_echoDeltaType}, {QStringLiteral("delta"), message.value(u"audio")}}, index);
}

int RealtimeServiceDouble::resolve(int connection) const
{
    // With three connections -1 gives 2; with none it gives -1, so callers have to check the
    // range. The newest connection counts even when it has closed.
    return connection < 0 ? int(m_connections.size()) - 1 : connection;
}

QWebSocket *RealtimeServiceDouble::socket(int connection) const
{
    const int index = resolve(connection);
    if (index < 0 || index >= m_sockets.size())
        return nullptr;
    return m_sockets[index].data();
}

const RealtimeServiceDouble::Connection &RealtimeServiceDouble::connection(int index) const
{
    // at() needs a valid index, so at least one connection must have opened. The reference holds
    // only until another connection is appended.
    return m_connections.at(resolve(index));
}

void RealtimeServiceDouble::sendText(const QByteArray &utf8, int connection)
{
    if (QWebSocket *s = socket(connection))
        s->sendTextMessage(QString::fromUtf8(utf8));
}

void RealtimeServiceDouble::sendJson(const QJsonObject &message, int connection)
{
    sendText(QJsonDocument(message).toJson(QJsonDocument::Compact), connection);
}

void RealtimeServiceDouble::sendBinary(const QByteArray &data, int connection)
{
    if (QWebSocket *s = socket(connection))
        s->sendBinaryMessage(data);
}

void RealtimeServiceDouble::sendAudioDelta(const QString &type, const QByteArray &pcm16, int connection)
{
    sendJson(
        {{QStringLiteral("type"), type}, {QStringLiteral("delta"), QString::fromLatin1(pcm16.toBase64())}}, connection);
}

void RealtimeServiceDouble::sendError(const QString &message, const QString &code, int connection)
{
    QJsonObject error {{QStringLiteral("message"), message}};
    if (!code.isEmpty())
        error.insert(QStringLiteral("code"), code);
    sendJson({{QStringLiteral("type"), QStringLiteral("error")}, {QStringLiteral("error"), error}}, connection);
}

void RealtimeServiceDouble::close(int code, const QString &reason, int connection)
{
    // This starts the closing handshake; the disconnected handler marks the record closed, so call
    // waitForClosed() before reading the close code.
    if (QWebSocket *s = socket(connection))
        s->close(QWebSocketProtocol::CloseCode(code), reason);
}

void RealtimeServiceDouble::abort(int connection)
{
    if (QWebSocket *s = socket(connection))
        s->abort();
}

bool RealtimeServiceDouble::waitForConnections(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return connectionCount() >= count; }, timeoutMs);
}

bool RealtimeServiceDouble::waitForFrames(int count, int connection, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            // Resolved anew on each poll, so -1 can wait for a connection that has not opened yet,
            // and switches to a newer one if it appears. The count covers frames since the
            // connection opened, not since this call.
            const int index = resolve(connection);
            return index >= 0 && index < connectionCount() && m_connections[index].frames.size() >= count;
        },
        timeoutMs);
}

bool RealtimeServiceDouble::waitForClosed(int connection, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            // With -1, a second connection that opens during the wait becomes the target, even if
            // the first has closed.
            const int index = resolve(connection);
            return index >= 0 && index < connectionCount() && m_connections[index].closed;
        },
        timeoutMs);
}
