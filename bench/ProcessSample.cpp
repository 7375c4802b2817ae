#include "ProcessSample.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace {

// utime + stime of /proc/.../stat; the name in parentheses may itself hold spaces.
qint64 statTicks(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = file.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // Counted from the state field (the third of the line): utime is the 14th, stime the 15th.
    if (fields.size() < 13)
        return 0;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

// Voluntary and involuntary context switches of /proc/.../status, into @p thread.
void readContextSwitches(const QString &path, ThreadTimes &thread)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qint64 count = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        if (line.startsWith("voluntary_ctxt_switches:")) {
            thread.wakeups += count;
        } else if (line.startsWith("nonvoluntary_ctxt_switches:")) {
            thread.wakeups += count;
            thread.preemptions += count;
        }
    }
}

} // namespace

Sample sample(qint64 pid, const QElapsedTimer &clock)
{
    Sample result;
    result.elapsedNs = clock.nsecsElapsed();
    const QString task = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = task + QLatin1Char('/') + tid;
        QFile comm(folder + QStringLiteral("/comm"));
        ThreadTimes thread;
        if (comm.open(QIODevice::ReadOnly))
            thread.name = QString::fromUtf8(comm.readAll().trimmed());
        thread.ticks = statTicks(folder + QStringLiteral("/stat"));
        readContextSwitches(folder + QStringLiteral("/status"), thread);
        result.threads[tid.toLongLong()] = thread;
    }
    return result;
}

double seconds(const Sample &from, const Sample &to)
{
    return double(to.elapsedNs - from.elapsedNs) / 1e9;
}

/** CPU in % of one core between two samples; threads that ended in between count up to their end. */
double cpuPercent(const Sample &from, const Sample &to)
{
    const double ticks = double(to.ticks() - from.ticks());
    return 100.0 * ticks / double(::sysconf(_SC_CLK_TCK)) / seconds(from, to);
}

double wakeupsPerSecond(const Sample &from, const Sample &to, qint64 tid)
{
    const auto before = from.threads.find(tid);
    const auto after = to.threads.find(tid);
    if (before == from.threads.end() || after == to.threads.end())
        return 0;
    return double(after->second.wakeups - before->second.wakeups) / seconds(from, to);
}

namespace {

// How much @p count grew between two samples over all threads; threads that ended in between are
// left out, new ones count from their start.
qint64 growthOfAll(const Sample &from, const Sample &to, qint64 ThreadTimes::*count)
{
    qint64 sum = 0;
    for (const auto &[tid, thread] : to.threads) {
        const auto before = from.threads.find(tid);
        sum += thread.*count - (before == from.threads.end() ? 0 : before->second.*count);
    }
    return sum;
}

} // namespace

qint64 allWakeups(const Sample &from, const Sample &to)
{
    return growthOfAll(from, to, &ThreadTimes::wakeups);
}

qint64 allPreemptions(const Sample &from, const Sample &to)
{
    return growthOfAll(from, to, &ThreadTimes::preemptions);
}

double allWakeupsPerSecond(const Sample &from, const Sample &to)
{
    return double(allWakeups(from, to)) / seconds(from, to);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The busiest threads, by name, as "name 1.2 %, ...": threads of one pool ("llvmpipe-0",
// "llvmpipe-1", ...) and threads of one name add up.
QString busiestThreads(const Sample &from, const Sample &to, ThreadMeasure measure)
{
    static const QRegularExpression poolIndex(QStringLiteral("-\\d+$"));
    std::map<QString, qint64> byName;
    for (const auto &[tid, thread] : to.threads) {
        const auto before = from.threads.find(tid);
        QString name = thread.name;
        name.replace(poolIndex, QStringLiteral("-*"));
        if (measure == ThreadMeasure::cpu)
            byName[name] += thread.ticks - (before == from.threads.end() ? 0 : before->second.ticks);
        else
            byName[name] += thread.wakeups - (before == from.threads.end() ? 0 : before->second.wakeups);
    }
    std::vector<std::pair<QString, qint64>> sorted(byName.begin(), byName.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList parts;
    const double perSecond = 1.0 / seconds(from, to);
    const double scale = measure == ThreadMeasure::cpu ? 100.0 / double(::sysconf(_SC_CLK_TCK)) * perSecond : perSecond;
    for (const auto &[name, amount] : sorted) {
        if (amount <= 0 || parts.size() == 5)
            break;
        parts << (measure == ThreadMeasure::cpu
                ? QStringLiteral("%1 %2 %").arg(name).arg(double(amount) * scale, 0, 'f', 1)
                : QStringLiteral("%1 %2 /s").arg(name).arg(double(amount) * scale, 0, 'f', 0));
    }
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}
