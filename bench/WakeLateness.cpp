#include "WakeLateness.h"

#include <chrono>

namespace {
// About as often as the data path's threads wake during a session.
constexpr auto period = std::chrono::milliseconds(10);
} // namespace

WakeLateness::WakeLateness()
    : m_thread([this] {
        while (!m_stopping.load()) {
            const auto due = std::chrono::steady_clock::now() + period;
            std::this_thread::sleep_until(due);
            const auto late = std::chrono::steady_clock::now() - due;
            std::lock_guard lock(m_mutex);
            m_wakes.push_back({std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count(),
                std::chrono::duration_cast<std::chrono::nanoseconds>(late).count()});
        }
    })
{ }

WakeLateness::~WakeLateness()
{
    stop();
}

void WakeLateness::stop()
{
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
}

LatencyRecorder::Summary WakeLateness::summary(LatencyRecorder::Nanos from, LatencyRecorder::Nanos until) const
{
    std::vector<double> milliseconds;
    std::lock_guard lock(m_mutex);
    for (const Wake &wake : m_wakes) {
        if (wake.due >= from && wake.due < until)
            milliseconds.push_back(double(wake.late) / 1e6);
    }
    return LatencyRecorder::summarize(milliseconds);
}
