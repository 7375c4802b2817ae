/*
 * Walks the process hierarchy from /proc text: down through the children lists of each thread, up
 * through the parent field of stat. Files are read anew at each step, so processes may start or
 * end during a walk; an unreadable entry ends its branch instead of failing the call. Both walks
 * remember the pids they have met, so a loop in changing data cannot trap them.
 */
#include "platform/core/ProcessTree.h"

#include <QDir>
#include <QFile>

#include <deque>
#include <unordered_set>

namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64 * 1024);
}

QList<QByteArray> statFieldsOf(qint64 pid)
{
    return ProcessTree::statFields(readSmallFile(QStringLiteral("/proc/%1/stat").arg(pid)));
}

} // namespace

QList<QByteArray> ProcessTree::statFields(const QByteArray &stat)
{
    // The command name may itself hold a parenthesis, so the last one is searched: "7 (a) b) S 1
    // 7" leaves "S 1 7", the offset of 2 skipping the parenthesis and the space.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    return stat.mid(close + 2).trimmed().split(' ');
}

std::vector<qint64> ProcessTree::childProcessIDs(const QByteArray &children)
{
    std::vector<qint64> pids;
    for (const QByteArray &field : children.split(' ')) {
        bool ok = false;
        // An empty field, as left by a trailing space, fails the conversion and is dropped.
        const qint64 child = field.trimmed().toLongLong(&ok);
        if (ok && child > 0)
            pids.push_back(child);
    }
    return pids;
}

std::vector<qint64> ProcessTree::descendantProcessIDs(qint64 root)
{
    std::vector<qint64> result {root};
    std::deque<qint64> work {root};
    std::unordered_set<qint64> seen {root};
    while (!work.empty()) {
        const qint64 pid = work.front();
        work.pop_front();
        // The kernel lists children under the thread that created them, so the main thread's list
        // alone could miss some.
        const QStringList tasks
            = QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            const QByteArray children = readSmallFile(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task));
            for (const qint64 child : childProcessIDs(children)) {
                if (seen.count(child))
                    continue;
                seen.insert(child);
                result.push_back(child);
                work.push_back(child);
            }
        }
    }
    return result;
}

qint64 ProcessTree::parentProcessID(qint64 pid)
{
    const QList<QByteArray> fields = statFieldsOf(pid);
    if (fields.size() < 2)
        return 0;
    bool ok = false;
    const qint64 parent = fields.at(1).toLongLong(&ok);
    return ok ? parent : 0;
}

bool ProcessTree::isInTree(qint64 pid, qint64 root)
{
    std::unordered_set<qint64> visited;
    // A pid met before makes the insertion fail and ends the climb, as does the 0 that stands for
    // an unknown parent.
    while (pid > 0 && visited.insert(pid).second) {
        if (pid == root)
            return true;
        pid = parentProcessID(pid);
    }
    return false;
}

bool ProcessTree::isRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    const QList<QByteArray> fields = statFieldsOf(pid);
    // A zombie keeps its stat entry until its parent reaps it, so the state is tested as well as
    // the entry's existence.
    return !fields.isEmpty() && fields.at(0) != "Z" && fields.at(0) != "X";
}

QString ProcessTree::commandName(qint64 pid)
{
    return QString::fromUtf8(readSmallFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed());
}
