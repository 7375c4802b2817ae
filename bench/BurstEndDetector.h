#pragma once

#include <cstdint>
#include <vector>

/**
 * @brief Finds the ends of short tone bursts in a stream of mono samples that is silent between
 * them, and how long each burst lasted: how the latency run hears the end of each translated chunk.
 *
 * A burst is a run of samples louder than the threshold whose gaps are shorter than the quiet
 * span; it ends at its last loud sample, reported once the quiet span has followed it, which may be
 * several `feed` calls later. Times are nanoseconds of the caller's clock. One thread at a time.
 */
class BurstEndDetector
{
public:
    struct Burst {
        /** @brief When its last loud sample sounded. */
        std::int64_t endAt = 0;
        /** @brief When the data holding that sample was handed to `feed`. */
        std::int64_t seenAt = 0;
        /** @brief From its first to its last loud sample, in seconds. */
        double seconds = 0;
    };

    /**
     * @param sampleRate frames per second of the stream.
     * @param threshold the magnitude above which a sample is loud.
     * @param quietSeconds the silence that closes a burst.
     */
    BurstEndDetector(double sampleRate, float threshold, double quietSeconds);

    /**
     * @brief Takes the next @p count samples, the first of which sounded at @p firstAt; data handed
     * over at @p seenAt. Appends every burst that closes within them to @p ended.
     */
    void feed(
        const float *samples, std::size_t count, std::int64_t firstAt, std::int64_t seenAt, std::vector<Burst> &ended);

private:
    double m_sampleRate;
    float m_threshold;
    std::uint64_t m_quietFrames;
    std::uint64_t m_position = 0;
    bool m_inBurst = false;
    std::uint64_t m_firstLoud = 0;
    std::uint64_t m_lastLoud = 0;
    Burst m_current;
};
