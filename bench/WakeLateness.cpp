#include "WakeLateness.h"

#include <chrono>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace {
// About as often as the data path's threads wake during a session.
constexpr auto period = std::chrono::milliseconds(10);

// Keeps the calling thread on one processor, so that a hand-over between the two threads always
// crosses processors, as it does between the data path's threads when the one handed to sleeps
// on an idle processor. Without two processors nothing is pinned.
void pinTo(int which)
{
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    if (processors < 2)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(which == 0 ? 0 : int(processors - 1), &set);
    pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
}

LatencyRecorder::Nanos nanos(std::chrono::steady_clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}
} // namespace

WakeLateness::WakeLateness()
    : m_waiter([this] { wait(); })
    , m_sleeper([this] { sleep(); })
{ }

WakeLateness::~WakeLateness()
{
    stop();
}

void WakeLateness::sleep()
{
    pinTo(0);
    for (;;) {
        const auto due = std::chrono::steady_clock::now() + period;
        std::this_thread::sleep_until(due);
        const auto woke = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            m_wakes.push_back({nanos(due), nanos(woke) - nanos(due)});
            m_token = nanos(std::chrono::steady_clock::now());
        }
        m_handed.notify_one();
    }
}

void WakeLateness::wait()
{
    pinTo(1);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_handed.wait(lock, [this] { return m_stopping || m_token; });
        if (m_stopping)
            return;
        const LatencyRecorder::Nanos handed = *std::exchange(m_token, std::nullopt);
        m_handOvers.push_back({handed, nanos(std::chrono::steady_clock::now()) - handed});
    }
}

void WakeLateness::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_handed.notify_one();
    if (m_sleeper.joinable())
        m_sleeper.join();
    if (m_waiter.joinable())
        m_waiter.join();
}

LatencyRecorder::Summary WakeLateness::summarize(
    const std::vector<Wake> &wakes, LatencyRecorder::Nanos from, LatencyRecorder::Nanos until)
{
    std::vector<double> milliseconds;
    for (const Wake &wake : wakes) {
        if (wake.due >= from && wake.due < until)
            milliseconds.push_back(double(wake.late) / 1e6);
    }
    return LatencyRecorder::summarize(milliseconds);
}

LatencyRecorder::Summary WakeLateness::summary(LatencyRecorder::Nanos from, LatencyRecorder::Nanos until) const
{
    std::lock_guard lock(m_mutex);
    return summarize(m_wakes, from, until);
}

LatencyRecorder::Summary WakeLateness::handOverSummary(LatencyRecorder::Nanos from, LatencyRecorder::Nanos until) const
{
    std::lock_guard lock(m_mutex);
    return summarize(m_handOvers, from, until);
}
