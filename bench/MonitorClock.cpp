/*
 * Keeps the latest offsets between the steady clock and the stream position, and dates a frame by
 * adding its time in the stream to their median.
 */
#include "MonitorClock.h"

#include <algorithm>
#include <cmath>
#include <vector>

MonitorClock::MonitorClock(double sampleRate)
    : m_sampleRate(sampleRate)
{ }

void MonitorClock::report(std::int64_t at, std::int64_t positionNanos)
{
    ++m_reports;
    m_offsets.push_back(at - positionNanos);
    if (m_offsets.size() > window)
        m_offsets.pop_front();
    std::vector<std::int64_t> sorted(m_offsets.begin(), m_offsets.end());
    std::sort(sorted.begin(), sorted.end());
    // With an even count this is the upper of the two middle offsets.
    m_median = sorted[sorted.size() / 2];
}

std::optional<std::int64_t> MonitorClock::dateOf(std::uint64_t frame) const
{
    if (!m_median)
        return std::nullopt;
    return *m_median + std::int64_t(std::llround(double(frame) * 1e9 / m_sampleRate));
}
