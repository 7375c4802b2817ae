#include "engine/RealtimeConnection.h"

#include "engine/SessionThread.h"
#include "platform/core/Clock.h"
#include "platform/core/MainScheduler.h"

#include <QList>
#include <QMetaObject>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

// How long a closing socket waits for the peer to finish the closing handshake before it is cut.
constexpr std::chrono::seconds closeGrace {1};

// Qt starts some of its socket errors with the name of the function that raised them
// ("QWebSocketPrivate::processHandshake: Unhandled http status code: 403 ..."); the user reads the
// text on the error card, so only the part after that name is kept.
QString transportErrorText(const QString &qtText)
{
    static const QRegularExpression functionName(QStringLiteral("^[A-Za-z_]\\w*::\\w+: "));
    QString text = qtText;
    return text.remove(functionName);
}

} // namespace

struct RealtimeConnection::Core : std::enable_shared_from_this<RealtimeConnection::Core> {
    mutable std::mutex mutex;
    // Guarded by `mutex`:
    bool closed = false;
    bool opening = false;
    QWebSocket *socket = nullptr;
    // The thread the socket runs on: the session's when one was given, otherwise one of its own
    // from `open()` on; held until the socket has been let go.
    std::shared_ptr<SessionThread> thread;

    // Every connection whose socket exists, until it has been closed and let go.
    static inline std::mutex liveMutex;
    static inline std::condition_variable letGo;
    static inline QList<std::weak_ptr<Core>> live;
    // Guarded by `liveMutex`: the socket until it is let go, whether or not its handle was taken.
    QWebSocket *liveSocket = nullptr;

    // Fixed at construction, or set by `open()` before the connection's thread can see the socket.
    QString threadName;
    const Clock *clock = nullptr;
    Handlers handlers;

    // Touched on the connection's thread only:
    bool opened = false;
    bool ended = false; // the transport failed or is being closed; reported once at most
    bool retiring = false;
    QList<QString> pending;
    QDateTime lastFrameAt;
    bool sentSinceLastFrame = false;

    // Lets go of the thread; it ends once nothing else runs on it.
    void releaseThread()
    {
        std::shared_ptr<SessionThread> released;
        std::lock_guard lock(mutex);
        released = std::move(thread);
    }

    [[nodiscard]] bool isClosed() const
    {
        std::lock_guard lock(mutex);
        return closed;
    }

    // Marks the connection closed and hands back the socket handle, which is none from now on.
    QWebSocket *takeForClosing()
    {
        std::lock_guard lock(mutex);
        closed = true;
        return std::exchange(socket, nullptr);
    }

    // Connection thread from here on.

    void report(const QString &text) const
    {
        if (isClosed() || !handlers.failure)
            return;
        handlers.failure(text);
    }

    void endWith(const QString &text)
    {
        if (ended)
            return;
        ended = true;
        report(text);
    }

    void wire(QWebSocket *s)
    {
        auto self = shared_from_this();
        QObject::connect(s, &QWebSocket::connected, s, [self, s] {
            self->opened = true;
            self->heard();
            self->write(s, self->handlers.configuration);
            const QList<QString> early = std::exchange(self->pending, {});
            for (const QString &frame : early)
                self->write(s, frame);
        });
        QObject::connect(s, &QWebSocket::textMessageReceived, s, [self](const QString &message) {
            self->heard();
            if (self->isClosed() || !self->handlers.textFrame)
                return;
            self->handlers.textFrame(message.toUtf8());
        });
        QObject::connect(s, &QWebSocket::binaryMessageReceived, s, [self] { self->heard(); });
        QObject::connect(s, &QWebSocket::pong, s, [self] { self->heard(); });
        const auto failed = [self, s](QAbstractSocket::SocketError) { self->transportFailed(s); };
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        QObject::connect(s, &QWebSocket::errorOccurred, s, failed);
#else
        // Qt 6.4 has only the overloaded signal that 6.5 renamed errorOccurred.
        QObject::connect(s, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), s, failed);
#endif
        QObject::connect(s, &QWebSocket::disconnected, s, [self, s] { self->transportClosed(s); });
    }

    void heard()
    {
        lastFrameAt = clock->now();
        sentSinceLastFrame = false;
    }

    // Pings the service, and gives the link up when it has been silent too long while it was spoken to.
    void watch(QWebSocket *s)
    {
        if (!opened || ended)
            return;
        const qint64 silentMs = lastFrameAt.msecsTo(clock->now());
        if (sentSinceLastFrame && silentMs >= std::chrono::milliseconds(silenceLimit).count()) {
            ended = true;
            if (!isClosed() && handlers.silent)
                handlers.silent(lastFrameAt);
            report(QStringLiteral("connection lost: the service has not answered for ")
                + QString::number(silentMs / 1000) + QStringLiteral(" s"));
            s->abort();
            return;
        }
        s->ping();
    }

    // Whether the socket's error says the service was never reached: no connection came about at all.
    [[nodiscard]] static bool unreached(const QWebSocket *s)
    {
        switch (s->error()) {
        case QAbstractSocket::ConnectionRefusedError:
        case QAbstractSocket::HostNotFoundError:
        case QAbstractSocket::NetworkError:
        case QAbstractSocket::SocketTimeoutError:
            return true;
        default:
            return false;
        }
    }

    void transportFailed(QWebSocket *s)
    {
        const QString reason = transportErrorText(s->errorString());
        endWith(!opened && unreached(s) ? QStringLiteral("cannot reach the service: ") + reason
                                        : QStringLiteral("connection lost: ") + reason);
    }

    void transportClosed(QWebSocket *s)
    {
        if (!opened) {
            // A refused port ends in a close too, before its error is reported: the error, which
            // says why, is awaited for one turn of the loop.
            QMetaObject::invokeMethod(
                s,
                [self = shared_from_this(), s] {
                    if (s->error() != QAbstractSocket::UnknownSocketError)
                        self->transportFailed(s);
                    else
                        self->endWith(QStringLiteral("cannot reach the service"));
                },
                Qt::QueuedConnection);
            return;
        }
        endWith(QStringLiteral("socket closed (") + QString::number(s->closeCode()) + QStringLiteral(") ")
            + s->closeReason());
    }

    void write(QWebSocket *s, const QString &frame)
    {
        if (!opened) {
            pending.append(frame);
            return;
        }
        const bool taken = s->state() == QAbstractSocket::ConnectedState && s->sendTextMessage(frame) > 0;
        if (!taken) {
            report(QStringLiteral("connection lost while sending audio"));
            return;
        }
        sentSinceLastFrame = true;
        // The socket would otherwise only queue the frame and write it on a later turn of this
        // thread's loop (a posted flush, then a wait for the socket to be writable): two more
        // wake-ups per chunk for a frame that the kernel takes at once.
        s->flush();
    }

    void handshakeTimedOut(QWebSocket *s)
    {
        if (opened || ended)
            return;
        endWith(QStringLiteral("connection lost: The request timed out."));
        s->abort();
    }

    // Closes the socket with code 1000, then lets it and the thread go.
    void retire(QWebSocket *s)
    {
        if (std::exchange(retiring, true))
            return;
        ended = true;
        auto done = std::make_shared<bool>(false);
        auto finish = [self = shared_from_this(), s, done] {
            if (std::exchange(*done, true))
                return;
            {
                std::lock_guard lock(liveMutex);
                self->liveSocket = nullptr;
                live.removeIf(
                    [&self](const std::weak_ptr<Core> &core) { return core.expired() || core.lock() == self; });
            }
            letGo.notify_all();
            s->deleteLater();
            self->releaseThread();
        };
        if (s->state() != QAbstractSocket::ConnectedState) {
            s->abort();
            finish();
            return;
        }
        QObject::connect(s, &QWebSocket::disconnected, s, finish);
        QTimer::singleShot(closeGrace, s, [s, finish] {
            s->abort();
            finish();
        });
        s->close(QWebSocketProtocol::CloseCodeNormal);
    }
};

RealtimeConnection::RealtimeConnection(MainScheduler &scheduler, const Clock &clock, const QString &threadName)
    : m_core(std::make_shared<Core>())
    , m_scheduler(scheduler)
{
    m_core->clock = &clock;
    m_core->threadName = threadName;
}

RealtimeConnection::~RealtimeConnection()
{
    bool opening = false;
    {
        std::lock_guard lock(m_core->mutex);
        opening = m_core->opening;
    }
    if (QWebSocket *socket = m_core->takeForClosing())
        QMetaObject::invokeMethod(
            socket, [core = m_core, socket] { core->retire(socket); }, Qt::QueuedConnection);
    else if (!opening)
        m_core->releaseThread();
}

void RealtimeConnection::runOn(std::shared_ptr<SessionThread> thread)
{
    std::lock_guard lock(m_core->mutex);
    if (!m_core->opening && !m_core->closed)
        m_core->thread = std::move(thread);
}

void RealtimeConnection::open(const QUrl &url, const QString &secret, Handlers handlers)
{
    auto socket = std::make_unique<QWebSocket>(QString(), QWebSocketProtocol::VersionLatest);
    // The service's deltas vary in length but stay far below this; a larger message would only be
    // a broken or hostile peer making the client hold it (and its decoded copies) in memory.
    socket->setMaxAllowedIncomingFrameSize(maxIncomingMessageBytes);
    socket->setMaxAllowedIncomingMessageSize(maxIncomingMessageBytes);

    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + secret.toUtf8());

    QWebSocket *raw = nullptr;
    {
        std::lock_guard lock(m_core->mutex);
        if (m_core->closed || m_core->opening)
            return;
        m_core->opening = true;
        m_core->handlers = std::move(handlers);
        // The thread deletes itself once it has finished; the connection never waits for it.
        if (!m_core->thread)
            m_core->thread = std::make_shared<SessionThread>(m_core->threadName);
        socket->moveToThread(m_core->thread->thread());
        raw = socket.release();
        m_core->socket = raw;
        {
            std::lock_guard liveLock(Core::liveMutex);
            m_core->liveSocket = raw;
            Core::live.append(m_core);
        }
        QMetaObject::invokeMethod(
            raw,
            [core = m_core, raw, request] {
                core->wire(raw);
                raw->open(request);
            },
            Qt::QueuedConnection);
    }

    std::weak_ptr<Core> weak = m_core;
    m_scheduler.asyncAfter(handshakeTimeout, [weak] {
        auto core = weak.lock();
        if (!core)
            return;
        std::lock_guard lock(core->mutex);
        if (QWebSocket *socket = core->socket; socket && !core->closed)
            QMetaObject::invokeMethod(
                socket, [core, socket] { core->handshakeTimedOut(socket); }, Qt::QueuedConnection);
    });
    watchAfter(weak, m_scheduler, pingInterval);
}

void RealtimeConnection::watchAfter(std::weak_ptr<Core> weak, MainScheduler &scheduler, std::chrono::milliseconds delay)
{
    // Runs while the socket is open; the scheduler runs it, so it is alive when it arms the next.
    scheduler.asyncAfter(delay, [weak, &scheduler] {
        auto core = weak.lock();
        if (!core)
            return;
        {
            std::lock_guard lock(core->mutex);
            QWebSocket *socket = core->socket;
            if (!socket || core->closed)
                return;
            QMetaObject::invokeMethod(
                socket, [core, socket] { core->watch(socket); }, Qt::QueuedConnection);
        }
        watchAfter(weak, scheduler, pingInterval);
    });
}

void RealtimeConnection::send(QString frame)
{
    std::lock_guard lock(m_core->mutex);
    QWebSocket *socket = m_core->socket;
    if (m_core->closed || !socket)
        return;
    // Handing the frame over under the lock keeps the handle valid for the hand-over: the socket is
    // only ever deleted on its thread after its handle has been taken away under the same lock.
    QMetaObject::invokeMethod(
        socket, [core = m_core, socket, frame = std::move(frame)] { core->write(socket, frame); },
        Qt::QueuedConnection);
}

void RealtimeConnection::closeAfter(const QString &lastFrame, std::chrono::milliseconds delay)
{
    QWebSocket *socket = m_core->takeForClosing();
    if (!socket)
        return;
    QMetaObject::invokeMethod(
        socket, [core = m_core, socket, lastFrame] { core->write(socket, lastFrame); }, Qt::QueuedConnection);
    m_scheduler.asyncAfter(delay, [core = m_core, socket] {
        QMetaObject::invokeMethod(
            socket, [core, socket] { core->retire(socket); }, Qt::QueuedConnection);
    });
}

void RealtimeConnection::closeNow()
{
    if (QWebSocket *socket = m_core->takeForClosing())
        QMetaObject::invokeMethod(
            socket, [core = m_core, socket] { core->retire(socket); }, Qt::QueuedConnection);
}

bool RealtimeConnection::isClosed() const
{
    return m_core->isClosed();
}

bool RealtimeConnection::closeAllAndWait(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    QList<std::shared_ptr<Core>> closing;
    {
        // A socket is let go only under this lock: while it is held, each one listed is alive.
        std::lock_guard lock(Core::liveMutex);
        for (const std::weak_ptr<Core> &weak : std::as_const(Core::live)) {
            auto core = weak.lock();
            QWebSocket *socket = core ? core->liveSocket : nullptr;
            if (!socket)
                continue;
            // Queued behind whatever the socket still had to send, such as a closing message.
            QMetaObject::invokeMethod(
                socket, [core, socket] { core->retire(socket); }, Qt::QueuedConnection);
            closing.append(core);
        }
    }
    for (const std::shared_ptr<Core> &core : std::as_const(closing))
        (void)core->takeForClosing();
    // Each socket is let go (and its thread quits) once its closing handshake is over or cut.
    std::unique_lock lock(Core::liveMutex);
    return Core::letGo.wait_until(lock, deadline, [&closing] {
        return std::all_of(closing.cbegin(), closing.cend(), [](const auto &core) { return !core->liveSocket; });
    });
}
