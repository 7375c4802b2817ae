#include "TcpFaultProxy.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

struct TcpFaultProxy::Link {
    std::unique_ptr<QTcpSocket> client;
    std::unique_ptr<QTcpSocket> upstream;
    // Accepted while black-holing: never relayed, whatever the mode becomes.
    bool ignored = false;
    // What the client sent before the target had answered the connection.
    QByteArray early;
};

namespace {

// A close that sends RST instead of FIN: the peer reads "connection reset by peer".
void resetSocket(QTcpSocket &socket)
{
    if (const qintptr fd = socket.socketDescriptor(); fd != -1) {
        const linger hard {1, 0};
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    socket.abort();
}

} // namespace

TcpFaultProxy::TcpFaultProxy(quint16 targetPort, QObject *parent)
    : QObject(parent)
    , m_targetPort(targetPort)
{ }

TcpFaultProxy::~TcpFaultProxy()
{
    for (Link *link : std::as_const(m_links)) {
        link->client->disconnect(this);
        link->upstream->disconnect(this);
        delete link;
    }
}

bool TcpFaultProxy::start()
{
    if (m_server && m_server->isListening())
        return true;
    m_server = std::make_unique<QTcpServer>();
    connect(m_server.get(), &QTcpServer::newConnection, this, &TcpFaultProxy::accept);
    if (!m_server->listen(QHostAddress::LocalHost, m_port)) {
        m_error = m_server->errorString();
        return false;
    }
    m_port = m_server->serverPort();
    return true;
}

QString TcpFaultProxy::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_port);
}

void TcpFaultProxy::refuse()
{
    m_server.reset();
}

void TcpFaultProxy::resetAll()
{
    const QList<Link *> links = m_links;
    for (Link *link : links)
        resetLink(link);
}

void TcpFaultProxy::resetLink(Link *link)
{
    if (!m_links.removeOne(link))
        return;
    link->client->disconnect(this);
    link->upstream->disconnect(this);
    resetSocket(*link->client);
    resetSocket(*link->upstream);
    // The sockets may be inside one of their own signals: they go once control is back in the loop.
    link->client.release()->deleteLater();
    link->upstream.release()->deleteLater();
    delete link;
}

int TcpFaultProxy::openCount() const
{
    return int(m_links.size());
}

void TcpFaultProxy::accept()
{
    while (QTcpSocket *accepted = m_server->nextPendingConnection()) {
        ++m_accepted;
        accepted->setParent(nullptr);
        auto *link = new Link {
            std::unique_ptr<QTcpSocket>(accepted), std::make_unique<QTcpSocket>(), m_mode == Mode::blackHole, {}};
        m_links.append(link);
        QTcpSocket &client = *link->client;
        QTcpSocket &upstream = *link->upstream;
        connect(&client, &QTcpSocket::readyRead, this, [this, link] { relay(*link, *link->client, *link->upstream); });
        connect(
            &upstream, &QTcpSocket::readyRead, this, [this, link] { relay(*link, *link->upstream, *link->client); });
        connect(&upstream, &QTcpSocket::connected, this, [link] {
            if (!link->early.isEmpty())
                link->upstream->write(std::exchange(link->early, {}));
        });
        // Either side closing closes the other, once what it sent has been passed on; a stalled
        // link passes nothing on, not even the end of the target's connection.
        const auto upstreamEnded = [this, link] {
            if (m_mode != Mode::stall && !link->ignored)
                drop(link);
        };
        connect(&client, &QTcpSocket::disconnected, this, [this, link] { drop(link); });
        connect(&upstream, &QTcpSocket::disconnected, this, upstreamEnded);
        connect(&upstream, &QTcpSocket::errorOccurred, this, upstreamEnded);
        if (!link->ignored)
            upstream.connectToHost(QHostAddress::LocalHost, m_targetPort);
    }
}

void TcpFaultProxy::relay(Link &link, QTcpSocket &from, QTcpSocket &to)
{
    const QByteArray bytes = from.readAll();
    if (m_mode == Mode::reset) {
        resetLink(&link);
        return;
    }
    if (link.ignored || m_mode == Mode::stall)
        return;
    if (&to == link.upstream.get() && to.state() != QAbstractSocket::ConnectedState) {
        link.early.append(bytes);
        return;
    }
    to.write(bytes);
}

void TcpFaultProxy::drop(Link *link)
{
    if (!m_links.removeOne(link))
        return;
    if (m_mode != Mode::stall && !link->ignored) {
        if (link->upstream->bytesAvailable() > 0)
            link->client->write(link->upstream->readAll());
        if (link->client->bytesAvailable() > 0 && link->upstream->state() == QAbstractSocket::ConnectedState)
            link->upstream->write(link->client->readAll());
    }
    link->client->disconnect(this);
    link->upstream->disconnect(this);
    link->client->disconnectFromHost();
    link->upstream->disconnectFromHost();
    // The sockets may be inside one of their own signals: they go once control is back in the loop.
    link->client.release()->deleteLater();
    link->upstream.release()->deleteLater();
    delete link;
}
