/*
 * Keeps one running instance per user and passes the requests of later launches to it over a local
 * socket. listen() first takes a file lock that decides who is first, then replaces any leftover
 * socket and starts serving. Each accepted connection has an entry in m_pending until it is
 * answered, dropped or timed out, and carries exactly one request line, which is answered before
 * requested() is emitted. The launching side uses sendToRunning(), which builds its line with
 * requestLine(), the counterpart of parseRequest(). Both ends compare the peer's user id with
 * their own before exchanging data.
 */
#include "platform/desktop/SingleInstance.h"

#include "platform/core/MainScheduler.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Both answers end in a newline because sendToRunning() reads up to one and then compares the
// whole answer.
const QByteArray acknowledgement = QByteArrayLiteral("ok\n");
const QByteArray refusal = QByteArrayLiteral("refused\n");

// A folder is private enough when it is a real folder of the user that nobody else can write to:
// then nobody else can put a socket or a link in it, nor remove ours.
bool isPrivateFolder(const QString &path, uid_t uid)
{
    struct stat info {
    };
    // lstat() looks at the name itself, so a symbolic link fails the folder test even when it
    // points to a proper folder. As for the mode, 0755 passes, while 0775 fails for its group
    // write bit.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString errnoText()
{
    // Call this right after the failing call, before anything else can overwrite errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

constexpr QByteArrayView tokenField = "activation=";

QByteArrayView requestWord(SingleInstance::Request request)
{
    // Sender and receiver both take their words from here, which keeps them in step. A new request
    // also needs a branch in parseRequest().
    switch (request) {
    case SingleInstance::Request::show:
        return "show";
    case SingleInstance::Request::panel:
        return "panel";
    case SingleInstance::Request::translate:
        return "translate";
    }
    return {};
}

// A token travels and is written into window properties as it came: printable ASCII, no spaces.
bool mayTravel(QByteArrayView token)
{
    return !token.isEmpty() && token.size() <= SingleInstance::maxTokenLength
        && std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c <= '~'; });
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, MainScheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
    , m_scheduler(scheduler)
{ }

SingleInstance::~SingleInstance()
{
    // The deadlines capture this object, so they are cancelled before anything is torn down.
    for (auto &[socket, pending] : m_pending)
        pending.deadline.cancel();
    m_pending.clear();
    if (m_server) {
        // Closing and deleting the server also ends its sockets, which are its children. Their
        // signals are cut first, or the disconnected handler would call drop() during destruction.
        for (QLocalSocket *socket : m_server->findChildren<QLocalSocket *>())
            socket->disconnect(this);
        // close() removes the socket file; the lock goes only after it, so that a newer instance
        // never finds our socket file under its own lock.
        m_server->close();
        delete m_server;
    }
    // Closing the descriptor releases the lock, while the lock file stays on disk. Were it
    // unlinked, one process could lock the old file and another a newly created one, and both
    // would believe they were first.
    if (m_lockDescriptor >= 0)
        ::close(m_lockDescriptor);
}

QString SingleInstance::defaultSocketPath()
{
    return socketPathFor(qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/tmp"), ::geteuid());
}

QString SingleInstance::socketPathFor(const QString &runtimeDir, const QString &tempDir, uid_t uid)
{
    if (QDir::isAbsolutePath(runtimeDir) && isPrivateFolder(runtimeDir, uid))
        return QDir(runtimeDir).filePath(QStringLiteral("quenlith.sock"));

    // For user 1000 this gives /tmp/quenlith-1000 with the default temporary folder. An empty
    // result tells listen() that there is no usable place.
    const QString folder = QDir(tempDir).filePath(QStringLiteral("quenlith-%1").arg(uid));
    // mkdir either makes the folder with our mode or fails on whatever already has the name; in
    // the second case the name is trusted only after the checks, never followed as a link.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!isPrivateFolder(folder, uid))
        return {};
    return QDir(folder).filePath(QStringLiteral("quenlith.sock"));
}

std::optional<uid_t> SingleInstance::peerUid(qintptr descriptor)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    // SO_PEERCRED is filled in by the kernel, not by the peer, so the other side cannot state a
    // different user.
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

QByteArray SingleInstance::requestLine(const Message &message)
{
    QByteArray line = requestWord(message.request).toByteArray();
    // A token that may not travel is left out and the request still goes, for example as "show
    // activation=abc" or just "show".
    if (mayTravel(message.activationToken))
        line += ' ' + tokenField.toByteArray() + message.activationToken;
    return line + '\n';
}

std::optional<SingleInstance::Message> SingleInstance::parseRequest(QByteArrayView line)
{
    const qsizetype space = line.indexOf(' ');
    const QByteArrayView word = space < 0 ? line : line.first(space);
    Message message;
    if (word == requestWord(Request::show))
        message.request = Request::show;
    else if (word == requestWord(Request::panel))
        message.request = Request::panel;
    else if (word == requestWord(Request::translate))
        message.request = Request::translate;
    else
        return std::nullopt;
    if (space < 0)
        return message;
    const QByteArrayView field = line.sliced(space + 1);
    // Stricter than the sender: a malformed field rejects the whole request. Text after a second
    // space counts as part of the token and fails there, and so does "show " with nothing after
    // the space.
    if (!field.startsWith(tokenField) || !mayTravel(field.sliced(tokenField.size())))
        return std::nullopt;
    message.activationToken = field.sliced(tokenField.size()).toByteArray();
    return message;
}

QByteArray SingleInstance::launchActivationToken()
{
    for (const char *variable : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
        const QByteArray token = qgetenv(variable);
        // An unset variable reads as empty and fails the test, so the next one is tried.
        if (mayTravel(token))
            return token;
    }
    return {};
}

SingleInstance::ListenResult SingleInstance::fail(const QString &message)
{
    m_errorString = message;
    return ListenResult::failed;
}

SingleInstance::ListenResult SingleInstance::listen()
{
    if (m_server || m_lockDescriptor >= 0)
        return fail(QStringLiteral("already listening"));
    if (m_socketPath.isEmpty())
        return fail(QStringLiteral("no private folder for the instance socket"));

    // The lock, not the socket, decides who is first: two launches at the same moment cannot both
    // take it, and the kernel lets go of it when its holder dies however it dies.
    const QByteArray lockPath = QFile::encodeName(m_socketPath + QStringLiteral(".lock"));
    // O_CLOEXEC keeps programs started from here from inheriting the descriptor, and with it the
    // lock, beyond this instance's life. O_NOFOLLOW refuses a link placed at the lock's name.
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0)
        return fail(QStringLiteral("cannot open the instance lock: ") + errnoText());
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        // close() may change errno, so the reason is saved for the test below and put back for
        // errnoText().
        const int error = errno;
        ::close(lock);
        if (error == EWOULDBLOCK)
            return ListenResult::alreadyRunning;
        errno = error;
        return fail(QStringLiteral("cannot take the instance lock: ") + errnoText());
    }
    // From here on the destructor releases the lock, also when a later step fails.
    m_lockDescriptor = lock;

    // With the lock held, a socket file at the path can only be left over from an instance that
    // died without removing it.
    QLocalServer::removeServer(m_socketPath);

    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath)) {
        const QString message = server->errorString();
        delete server;
        return fail(QStringLiteral("cannot listen on the instance socket: ") + message);
    }
    const QByteArray socketPath = QFile::encodeName(m_socketPath);
    struct stat info {
    };
    // The mode is set and then read back from the file itself, so serving starts only on a real
    // socket of this user with mode 0600 exactly.
    if (::chmod(socketPath.constData(), 0600) != 0 || ::lstat(socketPath.constData(), &info) != 0
        || !S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 0777) != 0600) {
        server->close();
        delete server;
        return fail(QStringLiteral("the instance socket is not private to the user"));
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptPending);
    return ListenResult::listening;
}

void SingleInstance::acceptPending()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        const std::optional<uid_t> uid = peerUid(socket->socketDescriptor());
        if (!uid || *uid != ::geteuid()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The entry must exist before the first readFrom(), which ignores sockets it does not find
        // in m_pending.
        Pending &pending = m_pending[socket];
        // Cancelled by the destructor, so `this` is alive whenever the work runs.
        pending.deadline = m_scheduler.asyncAfter(m_requestTimeout, [this, socket = QPointer<QLocalSocket>(socket)] {
            if (socket)
                drop(socket);
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
        // Bytes may have arrived before the connections above were made.
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    const auto it = m_pending.find(socket);
    if (it == m_pending.end())
        return;
    QByteArray &received = it->second.received;
    // Reads at most one byte more than maxLineLength in total, which leaves room for the newline
    // after a line of full length. If that many bytes hold no newline, the line is too long and is
    // refused; a shorter rest waits for the next readyRead.
    received += socket->read(maxLineLength + 1 - received.size());
    const qsizetype newline = received.indexOf('\n');
    if (newline < 0) {
        if (received.size() > maxLineLength)
            finish(socket, refusal);
        return;
    }
    const std::optional<Message> message = parseRequest(QByteArrayView(received).first(newline));
    // Anything after the newline, whether already received or still in the socket, makes the
    // request invalid: one connection carries one line.
    if (!message || newline + 1 != received.size() || socket->bytesAvailable() > 0) {
        finish(socket, refusal);
        return;
    }
    // finish() erases the entry that received refers to, so only the parsed message, which has its
    // own copy of the token, may be used afterwards. Answering first also keeps the sender from
    // waiting on the slots.
    finish(socket, acknowledgement);
    Q_EMIT requested(message->request, message->activationToken);
}

void SingleInstance::drop(QLocalSocket *socket)
{
    // After finish() the entry is already gone, and this call, coming from the disconnected
    // signal, just disposes of the socket.
    if (auto it = m_pending.find(socket); it != m_pending.end()) {
        it->second.deadline.cancel();
        m_pending.erase(it);
    }
    // Disconnected before abort(), which could otherwise emit disconnected and enter drop() a
    // second time.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void SingleInstance::finish(QLocalSocket *socket, QByteArrayView answer)
{
    // With the entry gone, later readyRead signals are ignored and the deadline can no longer
    // abort the socket while the answer is on its way.
    if (auto it = m_pending.find(socket); it != m_pending.end()) {
        it->second.deadline.cancel();
        m_pending.erase(it);
    }
    socket->write(answer.data(), answer.size());
    // Flushes the answer, then closes; the disconnected handler deletes the socket.
    socket->disconnectFromServer();
}

std::optional<bool> SingleInstance::sendToRunning(
    const Message &message, const QString &socketPath, std::chrono::milliseconds timeout)
{
    using namespace std::chrono;
    // One deadline covers connecting, writing and reading together. The result is none when no
    // instance of this user was reached, false when one was reached but did not acknowledge, and
    // true when it did.
    const auto deadline = steady_clock::now() + timeout;
    const auto remaining = [&] {
        // Clamped at 0 because Qt's wait functions take a negative time as no limit at all.
        return int(std::max<long long>(0, duration_cast<milliseconds>(deadline - steady_clock::now()).count()));
    };

    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(remaining()))
            break;
        const QLocalSocket::LocalSocketError error = socket.error();
        socket.abort();
        // These errors are retried because the first instance takes its lock before it opens the
        // socket, so a launch at the same moment may find no listener yet.
        const bool nobodyYet = error == QLocalSocket::ServerNotFoundError
            || error == QLocalSocket::ConnectionRefusedError || error == QLocalSocket::SocketTimeoutError;
        if (!nobodyYet || remaining() <= 0)
            return std::nullopt;
        std::this_thread::sleep_for(std::min(milliseconds(50), milliseconds(remaining())));
    }
    const std::optional<uid_t> uid = peerUid(socket.socketDescriptor());
    if (!uid || *uid != ::geteuid())
        return std::nullopt;

    socket.write(requestLine(message));
    if (!socket.waitForBytesWritten(remaining()))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= maxLineLength) {
        // Data already buffered would not end a wait for new data, so it is checked first. A
        // timeout or a closed connection ends the loop with whatever has arrived, and a partial
        // answer then fails the comparison.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remaining()))
            break;
        answer += socket.readAll();
    }
    return answer == acknowledgement;
}
