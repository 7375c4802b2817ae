/*
 * Walks the samples once, keeping the burst's first and last loud positions across calls, and
 * emits the burst when the quiet span has passed.
 */
#include "BurstEndDetector.h"

#include <cmath>

BurstEndDetector::BurstEndDetector(double sampleRate, float threshold, double quietSeconds)
    : m_sampleRate(sampleRate)
    , m_threshold(threshold)
    , m_quietFrames(std::uint64_t(std::llround(quietSeconds * sampleRate)))
{ }

void BurstEndDetector::feed(
    const float *samples, std::size_t count, std::int64_t firstAt, std::int64_t seenAt, std::vector<Burst> &ended)
{
    const double nanosPerFrame = 1e9 / m_sampleRate;
    for (std::size_t i = 0; i < count; ++i, ++m_position) {
        if (std::abs(samples[i]) > m_threshold) {
            if (!m_inBurst) {
                m_inBurst = true;
                m_firstLoud = m_position;
            }
            m_lastLoud = m_position;
            // Rewritten at each loud sample, so the last one stands: i = 480 at 48 kHz gives
            // firstAt + 10 ms.
            m_current.endAt = firstAt + std::int64_t(std::llround(double(i) * nanosPerFrame));
            m_current.seenAt = seenAt;
        } else if (m_inBurst && m_position - m_lastLoud >= m_quietFrames) {
            m_inBurst = false;
            // Leaves out the quiet tail; a lone loud sample gives 0.
            m_current.seconds = double(m_lastLoud - m_firstLoud) / m_sampleRate;
            ended.push_back(m_current);
        }
    }
}
