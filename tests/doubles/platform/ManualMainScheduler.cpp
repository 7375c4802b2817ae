/*
 * Keeps work in a map ordered by due time, then by scheduling number, so ties run in the order
 * they were scheduled. `advance` and `runPending` both loop over `runOneDueBy`, which takes the
 * front entry afresh each time and so finds work added by work.
 */
#include "ManualMainScheduler.h"

#include <algorithm>

ManualMainScheduler::ManualMainScheduler(ManualClock &clock)
    : m_clock(clock)
{ }

WorkItem ManualMainScheduler::asyncAfter(std::chrono::milliseconds delay, Work work)
{
    WorkItem item = WorkItem::make();
    std::lock_guard lock(m_mutex);
    const QDateTime due = m_clock.now().addMSecs(std::max<qint64>(delay.count(), 0));
    m_entries.emplace(Key {due, m_sequence++}, Entry {std::move(work), item});
    return item;
}

void ManualMainScheduler::async(Work work)
{
    asyncAfter(std::chrono::milliseconds(0), std::move(work));
}

bool ManualMainScheduler::runOneDueBy(const QDateTime &limit)
{
    Entry entry;
    {
        std::lock_guard lock(m_mutex);
        if (m_entries.empty() || m_entries.begin()->first.first > limit)
            return false;
        auto node = m_entries.extract(m_entries.begin());
        // Overdue work leaves the clock alone, so it never steps back here.
        if (node.key().first > m_clock.now())
            m_clock.set(node.key().first);
        entry = std::move(node.mapped());
    }
    // Runs with the mutex released, because the work may schedule more.
    if (!entry.item.isCancelled())
        entry.work();
    return true;
}

void ManualMainScheduler::advance(std::chrono::milliseconds by)
{
    const QDateTime target = m_clock.now().addMSecs(by.count());
    while (runOneDueBy(target)) { }
    // With items due at 30 and 70, advancing by 100 stops at 30, 70 and finally 100.
    m_clock.set(target);
}

void ManualMainScheduler::runPending()
{
    while (runOneDueBy(m_clock.now())) { }
}

int ManualMainScheduler::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return int(std::count_if(
        m_entries.begin(), m_entries.end(), [](const auto &entry) { return !entry.second.item.isCancelled(); }));
}
