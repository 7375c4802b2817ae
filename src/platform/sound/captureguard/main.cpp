// quenlith-capture-guard: restores what a muted capture moved, once the program that moved it is
// gone, so that no application stays trapped on a private sink after a crash.
//
//   quenlith-capture-guard --owner PID [--server SERVER]
//       reads records on standard input until it closes: "move INDEX SINK" (where sink input
//       INDEX goes back to), "clear" (all back already), "release" (the owner ended cleanly:
//       exit without touching anything). At the end of input without a release, moves the
//       owner's streams back, unloads its private sink and exits.
//   quenlith-capture-guard --sweep [--server SERVER]
//       restores the private sinks of owners that no longer run, and exits.

#include "platform/sound/CaptureSinkCleanup.h"
#include "platform/sound/PulseConnection.h"

#include <QByteArray>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>

#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds connectTimeout {3000};

int usage()
{
    std::fputs("usage: quenlith-capture-guard --owner PID [--server SERVER] | --sweep [--server SERVER]\n", stderr);
    return 2;
}

// Reads the owner's records; true when it released the guard.
bool readRecords(std::map<uint32_t, QString> &origins)
{
    QByteArray pending;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        pending.append(buffer, count);
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line == "release")
                return true;
            if (line == "clear") {
                origins.clear();
            } else if (line.startsWith("move ")) {
                const qsizetype space = line.indexOf(' ', 5);
                bool ok = false;
                const uint32_t index = line.mid(5, space - 5).toUInt(&ok);
                if (ok && space > 0)
                    origins[index] = QString::fromUtf8(line.mid(space + 1));
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    qint64 owner = 0;
    bool sweep = false;
    QString server;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--owner") == 0 && i + 1 < argc) {
            owner = QByteArray(argv[++i]).toLongLong();
        } else if (std::strcmp(argv[i], "--server") == 0 && i + 1 < argc) {
            server = QString::fromUtf8(argv[++i]);
        } else if (std::strcmp(argv[i], "--sweep") == 0) {
            sweep = true;
        } else {
            return usage();
        }
    }
    if (sweep == (owner > 0))
        return usage();

    // Out of the terminal's process group, so that a Ctrl-C or hang-up aimed at the program does
    // not take its guard along.
    setsid();
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    std::map<uint32_t, QString> origins;
    if (!sweep && readRecords(origins))
        return 0;

    PulseConnection connection(QStringLiteral("Quenlith capture guard"), "capture-guard");
    PulseConnection::Locker lock(connection);
    if (connection.connectAndWait(server, connectTimeout) != 0)
        return 1;
    if (sweep)
        CaptureSinkCleanup::sweepDeadOwners(connection, getpid());
    else
        CaptureSinkCleanup::restore(connection, owner, origins);
    connection.disconnect();
    return 0;
}
