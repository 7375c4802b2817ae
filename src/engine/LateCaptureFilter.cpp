#include "engine/LateCaptureFilter.h"

#include <utility>

LateCaptureFilter::Verdict LateCaptureFilter::take(double seconds, const QDateTime &arrivedAt)
{
    const QDateTime last = std::exchange(m_lastArrival, arrivedAt);
    if (!last.isValid())
        return {};
    const double gap = double(last.msecsTo(arrivedAt)) / 1000.0;
    const double limit = double(lateLimit.count());
    if (gap > limit) {
        // The chunk after a pause: kept; if a backlog follows, it is what the pause left.
        m_toDropSeconds = gap - limit;
        m_pauseSeconds = gap;
        m_dropping = false;
        return {};
    }
    // A chunk goes when most of it is older than the limit.
    if (m_toDropSeconds <= seconds / 2 || gap >= seconds / 2) {
        // At the live pace again, or what is left of the backlog is recent.
        m_toDropSeconds = 0;
        m_dropping = false;
        return {};
    }
    m_toDropSeconds -= seconds;
    Verdict verdict {false, std::nullopt};
    if (!std::exchange(m_dropping, true))
        verdict.pauseSeconds = m_pauseSeconds;
    return verdict;
}
