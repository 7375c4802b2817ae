#pragma once

#include "ManualClock.h"
#include "platform/core/MainScheduler.h"

#include <map>
#include <mutex>

/**
 * @brief A main queue for tests: nothing runs until the test moves time.
 *
 * Shares a `ManualClock` with the code under test. `advance(d)` moves the clock forward step by
 * step to each due item and runs it, so work scheduled by work runs too when it falls due within
 * the same advance; `runPending()` runs what is due now (`async` work included). Work runs on the
 * thread that calls `advance` or `runPending`. Scheduling is thread-safe.
 */
class ManualMainScheduler final : public MainScheduler
{
public:
    explicit ManualMainScheduler(ManualClock &clock);

    WorkItem asyncAfter(std::chrono::milliseconds delay, Work work) override;
    void async(Work work) override;

    /** @brief Moves the clock by @p by, running every item that falls due on the way, in due order. */
    void advance(std::chrono::milliseconds by);
    /** @brief Runs every item due at the current time. */
    void runPending();
    /** @brief Items scheduled and neither run nor cancelled. */
    [[nodiscard]] int pendingCount() const;

private:
    struct Entry {
        Work work;
        WorkItem item;
    };
    using Key = std::pair<QDateTime, unsigned long long>;

    bool runOneDueBy(const QDateTime &limit);

    ManualClock &m_clock;
    mutable std::mutex m_mutex;
    std::map<Key, Entry> m_entries;
    unsigned long long m_sequence = 0;
};
