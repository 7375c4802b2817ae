#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>

#include "platform/core/WorkItem.h"

class MainScheduler;
class QLocalServer;
class QLocalSocket;

/**
 * @brief Keeps the program to one running instance per user, and lets a second launch hand its
 * request ("show the main window", "open the control panel" or "start translating") to the running one,
 * with the activation token its launcher gave it (the startup notification id or the XDG activation
 * token), so that the window the request shows may take the focus the launch was meant for.
 *
 * The first instance takes an exclusive lock next to the socket and listens on a local socket
 * readable and writable only by the user (0600, in a folder only the user can write). A later
 * launch finds the lock taken, connects, sends one request line and waits a bounded time for a
 * one-line acknowledgement. The server accepts a connection only from a process of the same user
 * (the kernel's peer credentials), answers one well-formed line and drops a connection that sends
 * anything else, too much, or nothing within the time-out.
 *
 * Thread affinity: the object and its server live on the thread that creates it (the GUI thread);
 * `requested` is emitted there. `sendToRunning` blocks and may run on any thread.
 */
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    /** @brief What a second launch asks the running instance to do. */
    enum class Request {
        /** @brief Plain launch: show the main window. */
        show,
        /** @brief `--panel`: open the control panel. */
        panel,
        /** @brief `--translate`: start translating. */
        translate,
    };
    Q_ENUM(Request)

    enum class ListenResult {
        /** @brief This is the first instance; requests will arrive through `requested`. */
        listening,
        /** @brief Another instance holds the lock: forward the request with `sendToRunning`. */
        alreadyRunning,
        /** @brief The socket could not be set up safely; see `errorString()`. */
        failed,
    };
    Q_ENUM(ListenResult)

    /** @brief A request as it travels: what is asked, and the launch's activation token. */
    struct Message {
        Request request = Request::show;
        /** @brief Printable ASCII without spaces, at most `maxTokenLength` bytes; empty: none. */
        QByteArray activationToken;

        friend bool operator==(const Message &, const Message &) = default;
    };

    /** @brief How long either side waits for the other. */
    static constexpr std::chrono::milliseconds defaultTimeout {2000};
    /** @brief The longest activation token carried; a longer one is left out. */
    static constexpr qsizetype maxTokenLength = 200;
    /** @brief The longest request line accepted, newline included. */
    static constexpr qsizetype maxLineLength = 256;

    /**
     * @param socketPath where the socket lives (see `defaultSocketPath`); the lock is this path
     *        with ".lock" appended
     * @param scheduler runs the time-out of connections that never finish their request; not
     *        owned, must outlive this object
     */
    SingleInstance(QString socketPath, MainScheduler &scheduler, QObject *parent = nullptr);
    ~SingleInstance() override;

    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    /**
     * @brief The socket for this user: "quenlith.sock" in $XDG_RUNTIME_DIR, or, when that is
     * unset or unsafe, in a private folder "quenlith-<uid>" under /tmp.
     * @return empty when no safe folder could be had
     */
    [[nodiscard]] static QString defaultSocketPath();

    /**
     * @brief `defaultSocketPath` with its inputs spelled out: @p runtimeDir is used when it is an
     * absolute folder owned by @p uid that neither group nor others can write; otherwise the
     * folder "quenlith-<uid>" under @p tempDir is created with mode 0700, and an existing one is
     * used only when it is a real folder (no symbolic link) owned by @p uid that neither group
     * nor others can write.
     * @return empty when neither folder is safe
     */
    [[nodiscard]] static QString socketPathFor(const QString &runtimeDir, const QString &tempDir, uid_t uid);

    /** @brief The user id of the process at the other end of the connected Unix socket
     * @p descriptor (SO_PEERCRED); none when the kernel does not say. */
    [[nodiscard]] static std::optional<uid_t> peerUid(qintptr descriptor);

    /** @brief The line that carries @p message, newline included: the request's word, then
     * " activation=" and the token when there is one that may travel (see `Message`). */
    [[nodiscard]] static QByteArray requestLine(const Message &message);

    /** @brief The message a line (without its newline) carries; none for anything else. */
    [[nodiscard]] static std::optional<Message> parseRequest(QByteArrayView line);

    /** @brief The activation token the desktop gave this launch: DESKTOP_STARTUP_ID, else
     * XDG_ACTIVATION_TOKEN, when it may travel; else empty. Read it before the toolkit starts,
     * which takes the first for its own first window. */
    [[nodiscard]] static QByteArray launchActivationToken();

    /**
     * @brief Becomes the running instance when no other one is: takes the lock, replaces a socket
     * file left behind by an instance that died, and listens. Call once.
     */
    [[nodiscard]] ListenResult listen();

    /**
     * @brief Hands @p request to the instance listening at @p socketPath and waits for its answer.
     *
     * A refused connection is retried until @p timeout runs out, since the lock holder may still
     * be between taking the lock and listening. The listener must belong to the same user.
     * @return true when it acknowledged; false when it refused, answered something else or not
     *         in time; none when nobody of this user could be reached
     */
    [[nodiscard]] static std::optional<bool> sendToRunning(
        const Message &message, const QString &socketPath, std::chrono::milliseconds timeout = defaultTimeout);

    [[nodiscard]] const QString &socketPath() const { return m_socketPath; }
    [[nodiscard]] const QString &errorString() const { return m_errorString; }

    /** @brief How long an accepted connection may take to send its line (default 2 s). */
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }

Q_SIGNALS:
    /** @brief A second launch asked for @p request, with its launcher's @p activationToken
     * (empty: none); emitted after it has been acknowledged. */
    void requested(SingleInstance::Request request, const QByteArray &activationToken);

private:
    struct Pending {
        QByteArray received;
        WorkItem deadline;
    };

    void acceptPending();
    void readFrom(QLocalSocket *socket);
    void finish(QLocalSocket *socket, QByteArrayView answer);
    void drop(QLocalSocket *socket);
    ListenResult fail(const QString &message);

    QString m_socketPath;
    MainScheduler &m_scheduler;
    QLocalServer *m_server = nullptr;
    int m_lockDescriptor = -1;
    std::chrono::milliseconds m_requestTimeout = defaultTimeout;
    std::map<QLocalSocket *, Pending> m_pending;
    QString m_errorString;
};
