#pragma once

#include <cstdint>
#include <deque>
#include <optional>

/**
 * @brief Dates the samples of a record stream from the sound server's own timing reports, one
 * report at a time, without the client library's interpolation.
 *
 * Each report says which stream position was current at a moment of the steady clock; the stream
 * runs at its sample rate, so every report gives one offset between the two clocks. A sample is
 * dated by the median offset of the latest reports: a single report taken in the middle of a
 * server cycle (under PipeWire up to a graph quantum off) moves nothing, where the library's
 * smoother would fit a slope to such reports and drift by several milliseconds a second between
 * them. The sample clock and the steady clock are taken to run at the same speed, as they do for
 * the test server's null sinks (both tick on the system's monotonic clock).
 *
 * Times are nanoseconds of the caller's steady clock. One thread at a time.
 */
class MonitorClock
{
public:
    /** @param sampleRate frames per second of the stream. */
    explicit MonitorClock(double sampleRate);

    /** @brief The server reports that stream position @p positionNanos was current at @p at. */
    void report(std::int64_t at, std::int64_t positionNanos);

    /** @brief When the sample at @p frame sounded; none before the first report. */
    [[nodiscard]] std::optional<std::int64_t> dateOf(std::uint64_t frame) const;

    /** @brief How many reports were taken. */
    [[nodiscard]] int reports() const { return m_reports; }

    /** @brief How many of the latest reports the median is taken over. */
    static constexpr std::size_t window = 15;

private:
    double m_sampleRate;
    std::deque<std::int64_t> m_offsets;
    std::optional<std::int64_t> m_median;
    int m_reports = 0;
};
