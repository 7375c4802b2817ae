#pragma once

#include <QString>
#include <QStringList>

/**
 * @brief What /proc tells about one local process: whether it exists, its parent, its executable
 * and the names it goes by. Stateless and thread-safe; every call reads /proc afresh, so a process
 * that ended meanwhile simply answers nothing.
 */
class ProcessInfo
{
public:
    /** @brief The process exists on this machine (also when it belongs to another user). */
    [[nodiscard]] static bool exists(qint32 pid);
    /** @brief Its parent's pid, 0 when unknown. */
    [[nodiscard]] static qint32 parentPid(qint32 pid);
    /** @brief The executable's full path; empty when unreadable (another user's process). */
    [[nodiscard]] static QString executablePath(qint32 pid);
    /** @brief The program's own name as the process shows it: the base name of its first argument,
     * else its command name; empty when neither can be read. */
    [[nodiscard]] static QString displayName(qint32 pid);
    /** @brief Every name the program may be known by, for matching launchers: the base names of
     * its first argument and of its executable, and its command name; no duplicates. */
    [[nodiscard]] static QStringList executableNames(qint32 pid);
};
