#pragma once

#include <cstdint>

/**
 * @brief The description of PCM audio in memory: sample type, rate and channel count. The
 * channels are interleaved, frame after frame, the one layout the sound server delivers. A plain
 * value.
 */
struct PcmFormat {
    enum class SampleType { Float32, Int16 };

    /** @brief The most channels a format has (the sound server's channel limit). */
    static constexpr int maxChannels = 32;

    SampleType sampleType = SampleType::Float32;
    double sampleRate = 0;
    int channels = 0;

    /** @brief The format of every chunk on the engine's data path: PCM16 LE, 24 000 Hz, mono. */
    [[nodiscard]] static PcmFormat chunkFormat() { return {SampleType::Int16, 24000, 1}; }

    [[nodiscard]] int bytesPerSample() const { return sampleType == SampleType::Float32 ? 4 : 2; }
    /** @brief Bytes of one frame: one sample of every channel. */
    [[nodiscard]] int bytesPerFrame() const { return bytesPerSample() * channels; }

    friend bool operator==(const PcmFormat &, const PcmFormat &) = default;
};
