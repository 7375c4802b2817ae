/*
 * Runs a guard program beside this one and tells it, one text line at a time, which sound stream
 * was moved and which sink it returns to. start() has to come first, because without a socket the
 * lines are silently dropped. recordMove() and recordRestored() then report changes. release(),
 * which the destructor also calls, sends the last line, closes the socket and tries to collect the
 * child, after which start() can launch a new guard.
 */
#include "platform/sound/CaptureGuard.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

CaptureGuard::CaptureGuard(QString program, QString server)
    : m_program(program.isEmpty() ? defaultPath() : std::move(program))
    , m_server(std::move(server))
{ }

CaptureGuard::~CaptureGuard()
{
    release();
}

QString CaptureGuard::defaultPath()
{
    const QString name = QStringLiteral("quenlith-capture-guard");
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    return QStringLiteral(QUENLITH_LIBEXECDIR "/") + name;
}

bool CaptureGuard::sweepDetached(const QString &program, const QString &server)
{
    QStringList arguments {QStringLiteral("--sweep")};
    if (!server.isEmpty())
        arguments << QStringLiteral("--server") << server;
    // True only means that the process was started; its outcome is not waited for.
    return QProcess::startDetached(program.isEmpty() ? defaultPath() : program, arguments);
}

bool CaptureGuard::start()
{
    if (m_socket >= 0)
        return true;
    // ends[0] stays here and ends[1] becomes the guard's standard input. This process closes its
    // copy of ends[1] after the spawn, or a send would not fail once the guard is gone.
    // Close-on-exec keeps ends[0] out of the guard, so the guard's input ends when this process
    // closes its end or dies.
    int ends[2];
    // A socket rather than a pipe: a write after the guard died fails instead of raising SIGPIPE.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    // These arrays own the bytes that argv points to, so they must live until posix_spawn returns.
    const QByteArray program = m_program.toLocal8Bit();
    const QByteArray owner = QByteArray::number(qint64(getpid()));
    const QByteArray server = m_server.toUtf8();
    std::vector<char *> argv {
        const_cast<char *>(program.constData()), const_cast<char *>("--owner"), const_cast<char *>(owner.constData())};
    if (!server.isEmpty()) {
        argv.push_back(const_cast<char *>("--server"));
        argv.push_back(const_cast<char *>(server.constData()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, ends[1], STDIN_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The program's threads may block signals or catch them; the guard starts with defaults.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // Failure comes back as an error number, not through errno. The path is used as it is, without
    // a search of PATH.
    const int spawned = posix_spawn(&pid, program.constData(), &files, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        return false;
    }
    m_socket = ends[0];
    m_pid = pid;
    return true;
}

void CaptureGuard::send(const QByteArray &line)
{
    if (m_socket < 0)
        return;
    qsizetype offset = 0;
    while (offset < line.size()) {
        // A stream socket may take only part of the line, so the loop goes on from the offset.
        // MSG_NOSIGNAL is what turns a dead guard into an error return.
        const ssize_t written = ::send(m_socket, line.constData() + offset, size_t(line.size() - offset), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        offset += written;
    }
}

void CaptureGuard::recordMove(uint32_t sinkInput, const QString &returnSink)
{
    // A name that would break the line format goes back to the default sink instead.
    const QString sink = returnSink.isEmpty() || returnSink.contains(QLatin1Char('\n'))
        ? QStringLiteral("@DEFAULT_SINK@")
        : returnSink;
    // Stream 42 with an empty return sink gives "move 42 @DEFAULT_SINK@".
    send("move " + QByteArray::number(sinkInput) + ' ' + sink.toUtf8() + '\n');
}

void CaptureGuard::recordRestored()
{
    send("clear\n");
}

void CaptureGuard::release()
{
    if (m_socket < 0)
        return;
    send("release\n");
    ::close(m_socket);
    m_socket = -1;
    // The guard leaves as soon as it reads the release; one that hangs is left to init.
    using namespace std::chrono_literals;
    // waitpid gives 0 while the guard still runs and a negative value when there is no such child
    // to collect. With 100 tries 5 ms apart, the caller is held for roughly half a second if the
    // guard hangs.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const pid_t reaped = waitpid(m_pid, nullptr, WNOHANG);
        if (reaped == m_pid || reaped < 0)
            break;
        std::this_thread::sleep_for(5ms);
    }
    m_pid = -1;
}
