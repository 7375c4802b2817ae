#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QTcpServer;
class QTcpSocket;

/**
 * @brief A TCP relay on 127.0.0.1 between a client under test and a local double, that fails on
 * demand the way networks do: it stalls, resets, swallows connections or refuses them.
 *
 * Each accepted connection is relayed byte for byte to the target (a port on 127.0.0.1); TLS and
 * WebSocket pass through it untouched, so the client keeps verifying the double's certificate.
 *
 * Usage:
 * @code
 *   RealtimeServiceDouble service;
 *   QVERIFY(service.start());
 *   TcpFaultProxy proxy(service.port());
 *   QVERIFY(proxy.start());
 *   // the client connects to proxy.hostAndPort()
 *   proxy.setMode(TcpFaultProxy::Mode::stall);   // the link goes silent, both ends stay open
 *   proxy.resetAll();                            // every relayed connection is cut with a reset
 * @endcode
 *
 * Lives on the thread that made it (the test's GUI thread) and relays while that thread runs its
 * event loop (QTest::qWait, QTRY_*); the clients under test may run on threads of their own.
 */
class TcpFaultProxy : public QObject
{
    Q_OBJECT

public:
    enum class Mode {
        /** Bytes pass both ways. */
        relay,
        /**
         * Nothing passes either way any more, on the open connections and on new ones, and nothing
         * is closed: a link that has gone quiet. Bytes that arrive meanwhile are dropped.
         */
        stall,
        /** New connections are accepted and then ignored: a peer that never answers. Open ones relay. */
        blackHole,
        /** Every connection, new or open, is cut with a TCP reset as soon as anything arrives on it. */
        reset,
    };

    explicit TcpFaultProxy(quint16 targetPort, QObject *parent = nullptr);
    ~TcpFaultProxy() override;

    /** @brief Listens on 127.0.0.1 on a free port (or the one it had). False, with `errorString()`, when it cannot. */
    bool start();
    [[nodiscard]] QString errorString() const { return m_error; }
    [[nodiscard]] quint16 port() const { return m_port; }
    /** @brief "127.0.0.1:" + port. */
    [[nodiscard]] QString hostAndPort() const;

    void setMode(Mode mode) { m_mode = mode; }
    [[nodiscard]] Mode mode() const { return m_mode; }

    /** @brief Cuts every open connection, both sides, with a TCP reset instead of a close. */
    void resetAll();
    /**
     * @brief Stops listening: new connections are refused by the system (the port stays closed
     * until `start()`). Open connections carry on.
     */
    void refuse();

    /** @brief Connections accepted so far. */
    [[nodiscard]] int acceptedCount() const { return m_accepted; }
    /** @brief Connections relayed and still open. */
    [[nodiscard]] int openCount() const;

private:
    struct Link;

    void accept();
    void relay(Link &link, QTcpSocket &from, QTcpSocket &to);
    void drop(Link *link);
    void resetLink(Link *link);

    quint16 m_targetPort;
    quint16 m_port = 0;
    std::unique_ptr<QTcpServer> m_server;
    QList<Link *> m_links;
    Mode m_mode = Mode::relay;
    QString m_error;
    int m_accepted = 0;
};
