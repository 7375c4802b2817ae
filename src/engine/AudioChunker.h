#pragma once

#include "engine/HalfRateDecimator.h"
#include "engine/PcmBuffer.h"
#include "engine/PcmFormat.h"

#include <QByteArray>

#include <functional>
#include <optional>
#include <vector>

struct soxr;

/**
 * @brief Turns captured buffers of any format into chunks of the engine's one chunk format
 * (`PcmFormat::chunkFormat()`: PCM16 LE, 24 000 Hz, mono) and reports each buffer's level.
 *
 * One chunker per capturer, used by that capturer's capture thread only (no lock). The resampler
 * keeps its state from one buffer to the next, so consecutive chunks join without a gap; a buffer
 * of another format replaces it. After the first buffers of a format, processing allocates
 * nothing but the chunk it hands on. Audio at 48 000 Hz, the rate sound servers record at by
 * default, is halved by a fixed filter (`HalfRateDecimator`) of the same quality as the general
 * resampler, which costs a fraction of its time; any other rate goes through libsoxr.
 */
class AudioChunker
{
public:
    using ChunkCallback = std::function<void(const QByteArray &)>;
    using LevelCallback = std::function<void(float)>;

    AudioChunker();
    ~AudioChunker();
    AudioChunker(const AudioChunker &) = delete;
    AudioChunker &operator=(const AudioChunker &) = delete;

    /**
     * @brief Calls @p onLevel exactly once, first, with the buffer's level; then @p onChunk at
     * most once with the converted chunk (never empty). Runs on the caller's thread.
     */
    void process(const PcmBuffer &buffer, const ChunkCallback &onChunk, const LevelCallback &onLevel);

    /**
     * @brief `AudioLevel` over the first n interleaved values of the buffer (n = the frame length,
     * so of a buffer of several channels, the first n samples whatever their channel).
     */
    [[nodiscard]] static float rmsLevel(const PcmBuffer &buffer);

    /** @brief The format the current converter was made for; none before the first buffer. */
    [[nodiscard]] const std::optional<PcmFormat> &inputFormat() const { return m_inputFormat; }
    /** @brief How many converters this chunker has made so far. */
    [[nodiscard]] int convertersMade() const { return m_convertersMade; }

private:
    bool makeConverter(const PcmFormat &format);
    void dropConverter();
    /** @brief The buffer as mono float samples: its own memory when it already is, else m_mono. */
    const float *monoSamples(const PcmBuffer &buffer);

    soxr *m_converter = nullptr;
    // The converter for 48 000 Hz in place of `m_converter`.
    std::optional<HalfRateDecimator> m_halver;
    std::optional<PcmFormat> m_inputFormat;
    int m_convertersMade = 0;
    std::vector<float> m_mono;
};
