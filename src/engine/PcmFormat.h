#pragma once

#include <cstdint>

/**
 * @brief The description of PCM audio in memory: sample type, rate, channel count and layout.
 * A plain value.
 */
struct PcmFormat {
    enum class SampleType { Float32, Int16 };

    SampleType sampleType = SampleType::Float32;
    double sampleRate = 0;
    int channels = 0;
    /** @brief All channels in one plane, frame after frame; otherwise one plane per channel. */
    bool interleaved = true;

    /** @brief The format of every chunk on the engine's data path: PCM16 LE, 24 000 Hz, mono. */
    [[nodiscard]] static PcmFormat chunkFormat() { return {SampleType::Int16, 24000, 1, true}; }

    [[nodiscard]] int bytesPerSample() const { return sampleType == SampleType::Float32 ? 4 : 2; }
    /** @brief Bytes of one frame within one plane. */
    [[nodiscard]] int bytesPerFramePerPlane() const { return bytesPerSample() * (interleaved ? channels : 1); }
    [[nodiscard]] int planeCount() const { return interleaved ? 1 : channels; }

    friend bool operator==(const PcmFormat &, const PcmFormat &) = default;
};
