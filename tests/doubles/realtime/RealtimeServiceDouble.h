#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QWebSocket;
class QWebSocketServer;

/**
 * @brief A local stand-in for the realtime speech service, for tests and test tools.
 *
 * A secure WebSocket server on 127.0.0.1 (a free port) with the committed test certificate
 * (tests/fixtures/tls/server.pem, signed by the test authority ca.pem). It records every handshake
 * (path, query, headers) and every frame each connection sends, answers by a small script, and lets
 * the test push events and closes. Lives on the thread that made it (the test's GUI thread); the
 * clients under test run on their own threads, so waiting here never blocks them.
 *
 * Usage:
 * @code
 *   RealtimeServiceDouble service;
 *   QVERIFY(service.start());
 *   RealtimeClient client(key, model, "de", service.hostAndPort(), scheduler);
 *   client.connect();
 *   QVERIFY(service.waitForFrames(1));          // the session configuration
 *   service.sendJson({{"type", "session.output_transcript.delta"}, {"delta", "Hallo"}});
 * @endcode
 * Clients must trust `caFile()` (`Config::installExtraCertificateAuthorities`).
 *
 * Every action without a connection index addresses the newest connection.
 */
class RealtimeServiceDouble : public QObject
{
    Q_OBJECT

public:
    struct Handshake {
        QString path;
        /** @brief The query exactly as sent, without "?". */
        QString query;
        /** @brief Every header line of the request, in order, names as sent. */
        QList<QPair<QByteArray, QByteArray>> headers;

        /** @brief The value of header @p name (case-insensitive), when present. */
        [[nodiscard]] std::optional<QByteArray> header(const QByteArray &name) const;
    };

    struct Frame {
        bool binary = false;
        QByteArray data;

        /** @brief The frame as a JSON object; empty when it is not one. */
        [[nodiscard]] QJsonObject json() const;
        /** @brief The text field "type" of the frame's object. */
        [[nodiscard]] QString type() const;
    };

    struct Connection {
        Handshake handshake;
        QList<Frame> frames;
        /**
         * @brief The socket has gone; `closeCode` and `closeReason` say how the client closed it,
         * `closeCode` 1006 when the connection dropped without the closing handshake.
         */
        bool closed = false;
        int closeCode = 0;
        QString closeReason;
    };

    explicit RealtimeServiceDouble(QObject *parent = nullptr);
    ~RealtimeServiceDouble() override;

    /** @brief Listens on 127.0.0.1 on a free port. False, with `errorString()`, when it cannot. */
    bool start();
    [[nodiscard]] QString errorString() const { return m_error; }
    [[nodiscard]] quint16 port() const;
    /** @brief "127.0.0.1:" + port, the form of `Config::realtimeServiceHost`. */
    [[nodiscard]] QString hostAndPort() const;
    /** @brief The test certificate authority that signed the server's certificate. */
    [[nodiscard]] static QString caFile();

    // Script. Each setting applies from the next event on.

    /** @brief Send {"type":"session.created"} right after each handshake (default on). */
    void setAnnounceSession(bool on) { m_announceSession = on; }
    /** @brief Answer every "session.update" with {"type":"session.updated"} (default on). */
    void setConfirmSessionUpdate(bool on) { m_confirmSessionUpdate = on; }
    /**
     * @brief Answer every frame whose type is @p appendType with an event of type @p deltaType whose
     * "delta" is the received "audio" unchanged: the received audio comes back as translated audio.
     * Empty types turn it off (the default).
     */
    void setEchoAudio(const QString &appendType, const QString &deltaType);
    /** @brief Refuse the following handshakes with HTTP 403 (default off). */
    void setRefuseHandshakes(bool on) { m_refuseHandshakes = on; }

    // Events to the client.

    void sendText(const QByteArray &utf8, int connection = -1);
    void sendJson(const QJsonObject &message, int connection = -1);
    void sendBinary(const QByteArray &data, int connection = -1);
    /** @brief {"type": @p type, "delta": base64 of @p pcm16}. */
    void sendAudioDelta(const QString &type, const QByteArray &pcm16, int connection = -1);
    /** @brief {"type":"error","error":{"message": @p message[, "code": @p code]}}. */
    void sendError(const QString &message, const QString &code = {}, int connection = -1);
    /** @brief Closes the connection with a close frame carrying @p code and @p reason. */
    void close(int code, const QString &reason, int connection = -1);
    /** @brief Cuts the connection without a close frame. */
    void abort(int connection = -1);

    // Records.

    [[nodiscard]] int connectionCount() const { return int(m_connections.size()); }
    [[nodiscard]] const Connection &connection(int index = -1) const;
    /** @brief Handshakes refused so far. */
    [[nodiscard]] int refusedCount() const { return m_refused; }

    /** @brief Runs the event loop until @p count connections have opened, or @p timeoutMs passed. */
    bool waitForConnections(int count, int timeoutMs = 5000);
    /** @brief Until connection @p connection has sent @p count frames. */
    bool waitForFrames(int count, int connection = -1, int timeoutMs = 5000);
    /** @brief Until connection @p connection has gone. */
    bool waitForClosed(int connection = -1, int timeoutMs = 5000);

Q_SIGNALS:
    void connectionOpened(int index);
    void frameReceived(int connection);
    void connectionClosed(int index);

private:
    void accept();
    void received(int index, Frame frame);
    [[nodiscard]] int resolve(int connection) const;
    [[nodiscard]] QWebSocket *socket(int connection) const;

    std::unique_ptr<QWebSocketServer> m_server;
    QList<Connection> m_connections;
    QList<QPointer<QWebSocket>> m_sockets;
    QString m_error;
    bool m_announceSession = true;
    bool m_confirmSessionUpdate = true;
    bool m_refuseHandshakes = false;
    QString m_echoAppendType;
    QString m_echoDeltaType;
    int m_refused = 0;
};
