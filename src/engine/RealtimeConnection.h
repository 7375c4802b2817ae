#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class Clock;
class MainScheduler;
class SessionThread;

/**
 * @brief One secure WebSocket to the realtime service on a thread of its own: the transport under
 * `RealtimeClientBase`, which knows nothing of the service's messages.
 *
 * The socket lives on the connection's thread; every handler runs there, one at a time, in frame
 * order. The handshake sends one header of its own, "Authorization: Bearer " + secret, and no
 * subprotocol; it must complete within `handshakeTimeout`. TLS is verified against the process's default
 * configuration (the system's authorities plus `Config::installExtraCertificateAuthorities`).
 * An incoming message (or frame) larger than `maxIncomingMessageBytes` is refused unread: the
 * socket closes with code 1009 (too much data), which is reported like any close by the peer.
 *
 * A link that has gone quiet is noticed: once open, the connection pings the service every
 * `pingInterval`, and when nothing at all (a pong included) has come for `silenceLimit` while it
 * kept sending, it reports `silent` with the time of the last frame received and then the failure,
 * and cuts the socket. The check runs at each ping, so the loss shows between `silenceLimit` and
 * `silenceLimit` + `pingInterval` after the last frame.
 *
 * The closed flag and the socket handle are shared by the GUI thread (`open`, `closeAfter`,
 * `closeNow`), the engine's intake queue (`send`) and the connection's thread; one mutex guards
 * them, held only for the access (and the hand-over of a frame to the thread's event queue, which
 * never waits). Once closed, no failure is reported and no frame is handed on any more.
 *
 * The socket's thread is the session's when `runOn` gave one (the player's stream runs there too),
 * otherwise a thread of its own, started by `open()`.
 *
 * Lifetime: the object is owned by its client; the socket and its share of the thread outlive it
 * until the socket has been closed (a pending delayed close still runs while the GUI thread's event loop
 * does; at the program's end `closeAllAndWait` finishes them). Destroying a connection that is still
 * open closes it at once, like `closeNow()`. Nothing here blocks the calling thread.
 */
class RealtimeConnection
{
public:
    /** @brief What the owning client does with the connection's events; all run on its thread. */
    struct Handlers {
        /** @brief Sent as the first frame once the socket has opened. */
        QString configuration;
        /** @brief One received text frame, as UTF-8 bytes. Binary frames are ignored. */
        std::function<void(const QByteArray &utf8)> textFrame;
        /** @brief One failure text; never called once the connection is closed. */
        std::function<void(const QString &text)> failure;
        /**
         * @brief The service has sent nothing since @p lastFrameAt while frames went out; `failure`
         * follows at once. Optional.
         */
        std::function<void(const QDateTime &lastFrameAt)> silent;
    };

    /**
     * @param scheduler times the handshake limit, the pings and the delayed close; its work only
     *        hands a step to the connection's thread. Outlives the connection.
     * @param clock tells when frames arrive and how long the service has been silent; read on the
     *        connection's thread. Outlives the connection's thread.
     * @param threadName the name of the connection's own thread, when it is not given one.
     */
    RealtimeConnection(MainScheduler &scheduler, const Clock &clock, const QString &threadName);
    ~RealtimeConnection();

    RealtimeConnection(const RealtimeConnection &) = delete;
    RealtimeConnection &operator=(const RealtimeConnection &) = delete;

    /**
     * @brief Runs the socket on @p thread, which the connection holds until the socket has been let
     * go (GUI thread, before `open()`; later it does nothing).
     */
    void runOn(std::shared_ptr<SessionThread> thread);

    /**
     * @brief Opens the socket to @p url (GUI thread). Does nothing when already opened or closed.
     * An invalid @p url is reported through `failure` as a lost connection.
     */
    void open(const QUrl &url, const QString &secret, Handlers handlers);

    /**
     * @brief Hands one text frame to the socket (any thread) and returns at once. Does nothing
     * before `open()` and once closed. Frames handed over before the socket opened follow the
     * configuration. A frame the socket does not take is reported as
     * "connection lost while sending audio".
     */
    void send(QString frame);

    /**
     * @brief Closes for good (GUI thread): sends @p lastFrame, and closes the socket with code 1000
     * after @p delay. The handle is dropped at once.
     */
    void closeAfter(const QString &lastFrame, std::chrono::milliseconds delay);

    /** @brief Closes for good (GUI thread): the socket closes with code 1000 at once; nothing is sent. */
    void closeNow();

    [[nodiscard]] bool isClosed() const;

    /**
     * @brief Closes every connection of the process that is still open or closing, at once (a
     * pending delayed close is cut short), and waits until each has finished its closing handshake,
     * for at most @p bound in all. Any thread; the program calls it at its end, on the GUI thread
     * once its event loop is over.
     * @return whether all of them finished in time.
     */
    static bool closeAllAndWait(std::chrono::milliseconds bound);

    /** @brief Time the handshake may take before the connection counts as lost. */
    static constexpr std::chrono::seconds handshakeTimeout {15};
    /** @brief How often an open connection pings the service and looks at how long it has been silent. */
    static constexpr std::chrono::seconds pingInterval {5};
    /** @brief Time without any frame from the service, while frames go out, after which the link counts as lost. */
    static constexpr std::chrono::seconds silenceLimit {15};
    /** @brief The largest message taken from the service: about three minutes of audio in one delta. */
    static constexpr quint64 maxIncomingMessageBytes = 16 * 1024 * 1024;

private:
    struct Core;
    static void watchAfter(std::weak_ptr<Core> weak, MainScheduler &scheduler, std::chrono::milliseconds delay);

    std::shared_ptr<Core> m_core;
    MainScheduler &m_scheduler;
};
