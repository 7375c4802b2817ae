#pragma once

#include "LatencyRecorder.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

/**
 * @brief How late plain threads wake while the run goes on: the machine's own scheduling delay,
 * against which the data path's hops (each one a thread's wake-up) are read.
 *
 * Two figures: how late a thread wakes from a short sleep, and how long a thread waiting on a
 * condition variable takes to run once the sleeper, just woken, hands it a token, as the data path's
 * threads hand chunks to each other. On a virtual machine the second is the larger: an idle virtual
 * CPU is woken by the host, which may take milliseconds.
 *
 * Thread affinity: construct, `stop` and read on one thread; the sleeper and the waiter run on
 * their own.
 */
class WakeLateness
{
public:
    WakeLateness();
    ~WakeLateness();
    WakeLateness(const WakeLateness &) = delete;
    WakeLateness &operator=(const WakeLateness &) = delete;

    void stop();
    /** @brief The wake-ups that were due in [@p from, @p until), each one's lateness. */
    [[nodiscard]] LatencyRecorder::Summary summary(LatencyRecorder::Nanos from, LatencyRecorder::Nanos until) const;
    /** @brief The hand-overs made in [@p from, @p until), each one's time until the waiter ran. */
    [[nodiscard]] LatencyRecorder::Summary handOverSummary(
        LatencyRecorder::Nanos from, LatencyRecorder::Nanos until) const;

private:
    struct Wake {
        LatencyRecorder::Nanos due;
        LatencyRecorder::Nanos late;
    };

    [[nodiscard]] static LatencyRecorder::Summary summarize(
        const std::vector<Wake> &wakes, LatencyRecorder::Nanos from, LatencyRecorder::Nanos until);
    void sleep();
    void wait();

    mutable std::mutex m_mutex;
    std::condition_variable m_handed;
    // Guarded by `m_mutex`:
    std::vector<Wake> m_wakes;
    std::vector<Wake> m_handOvers;
    std::optional<LatencyRecorder::Nanos> m_token; // when the sleeper handed the token over
    bool m_stopping = false;

    std::thread m_waiter;
    std::thread m_sleeper;
};
