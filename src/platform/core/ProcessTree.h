#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <vector>

/**
 * @brief The process tree as /proc shows it. Stateless; callable from any thread.
 */
class ProcessTree
{
public:
    /**
     * @brief @p root first, then its descendants breadth first, each once. Children come from
     * /proc/PID/task/TID/children; a process that cannot be read has no children.
     */
    [[nodiscard]] static std::vector<qint64> descendantProcessIDs(qint64 root);

    /** @brief The parent's pid from /proc/PID/stat, 0 when unknown. */
    [[nodiscard]] static qint64 parentProcessID(qint64 pid);

    /** @brief True when @p pid is @p root or reaches it through its chain of parents. */
    [[nodiscard]] static bool isInTree(qint64 pid, qint64 root);

    /** @brief True while a process with that id exists (zombies count as gone). */
    [[nodiscard]] static bool isRunning(qint64 pid);

    /** @brief The process's command name from /proc/PID/comm, empty when unknown. */
    [[nodiscard]] static QString commandName(qint64 pid);

    /** @brief The fields of a /proc/PID/stat text after the command name (which may itself hold
     * spaces and parentheses), the state first; none when there is no command name. */
    [[nodiscard]] static QList<QByteArray> statFields(const QByteArray &stat);

    /** @brief The pids of a /proc/PID/task/TID/children text in their order; whatever is not a
     * positive number is skipped. */
    [[nodiscard]] static std::vector<qint64> childProcessIDs(const QByteArray &children);
};
