#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/**
 * @brief What /proc tells about one local process's program: its executable and the names it goes
 * by (its place in the process tree is `ProcessTree`'s). Stateless and thread-safe; every call reads /proc afresh, so a
 * process that ended meanwhile simply answers nothing.
 */
class ProcessInfo
{
public:
    /** @brief The executable's full path; empty when unreadable (another user's process). */
    [[nodiscard]] static QString executablePath(qint32 pid);
    /** @brief The program's own name as the process shows it: the base name of its first argument,
     * else its command name; empty when neither can be read. */
    [[nodiscard]] static QString displayName(qint32 pid);
    /** @brief Every name the program may be known by, for matching launchers: the base names of
     * its first argument and of its executable, and its command name; no duplicates. */
    [[nodiscard]] static QStringList executableNames(qint32 pid);

    /** @brief The base name of the first argument in a /proc/PID/cmdline text (NUL-separated). */
    [[nodiscard]] static QString firstArgumentName(const QByteArray &cmdline);
    /** @brief The command name of a /proc/PID/comm text, without its line end. */
    [[nodiscard]] static QString commandName(const QByteArray &comm);
};
