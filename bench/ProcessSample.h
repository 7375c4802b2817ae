#pragma once

// CPU time and wake-ups of another process, per thread, read from /proc: what the measurements of
// the program's running costs compare between two moments.

#include <QElapsedTimer>
#include <QString>

#include <map>
#include <vector>

struct ThreadTimes {
    QString name;
    qint64 ticks = 0;
    // Context switches: all of them, and those of them that took the processor from the thread
    // while it could still run (preemptions rather than the thread going to sleep).
    qint64 wakeups = 0;
    qint64 preemptions = 0;
};

/** CPU times and context switches of one process, per thread, at one moment. */
struct Sample {
    qint64 elapsedNs = 0;
    std::map<qint64, ThreadTimes> threads;

    [[nodiscard]] qint64 ticks() const
    {
        qint64 sum = 0;
        for (const auto &[tid, thread] : threads)
            sum += thread.ticks;
        return sum;
    }
};

/** @brief Every thread of process @p pid now, timed by @p clock. */
[[nodiscard]] Sample sample(qint64 pid, const QElapsedTimer &clock);
/** @brief The wall time between two samples. */
[[nodiscard]] double seconds(const Sample &from, const Sample &to);
/** @brief CPU in % of one core between two samples; threads that ended in between count up to their end. */
[[nodiscard]] double cpuPercent(const Sample &from, const Sample &to);
/** @brief Context switches a second of thread @p tid (the process's own id: its GUI thread). */
[[nodiscard]] double wakeupsPerSecond(const Sample &from, const Sample &to, qint64 tid);
/** @brief Context switches of all threads together between two samples; threads that ended in between are left out,
 * new ones count from their start. */
[[nodiscard]] qint64 allWakeups(const Sample &from, const Sample &to);
/** @brief The preemptions among allWakeups(). */
[[nodiscard]] qint64 allPreemptions(const Sample &from, const Sample &to);
/** @brief allWakeups() a second. */
[[nodiscard]] double allWakeupsPerSecond(const Sample &from, const Sample &to);
/** @brief The median of @p values (the mean of the middle two for an even count), 0 for none. */
[[nodiscard]] double median(std::vector<double> values);
/** What busiestThreads() ranks the threads by. */
enum class ThreadMeasure { cpu, wakeups };
/** @brief The busiest threads by name, as "name 1.2 %, ..." (by CPU) or "name 45 /s, ..." (by wake-ups
 * a second); threads of one pool add up. */
[[nodiscard]] QString busiestThreads(const Sample &from, const Sample &to, ThreadMeasure measure = ThreadMeasure::cpu);
