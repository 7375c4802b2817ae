#pragma once

#include "LatencyRecorder.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

/**
 * @brief How late a plain thread wakes from a short sleep while the run goes on: the machine's own
 * scheduling delay, against which the data path's hops (each one a thread's wake-up) are read.
 *
 * Thread affinity: construct, `stop` and read on one thread; the sleeper runs on its own.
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

private:
    struct Wake {
        LatencyRecorder::Nanos due;
        LatencyRecorder::Nanos late;
    };

    mutable std::mutex m_mutex;
    std::vector<Wake> m_wakes;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
};
