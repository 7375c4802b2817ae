#include "engine/AudioChunker.h"

#include "engine/AudioLevel.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <limits>

AudioChunker::AudioChunker() = default;

AudioChunker::~AudioChunker()
{
    dropConverter();
}

float AudioChunker::rmsLevel(const PcmBuffer &buffer)
{
    const uint32_t n = buffer.frameLength();
    if (const float *samples = buffer.floatChannelData())
        return AudioLevel::of(samples, n);
    if (const int16_t *samples = buffer.int16ChannelData())
        return AudioLevel::of(samples, n);
    return 0;
}

void AudioChunker::process(const PcmBuffer &buffer, const ChunkCallback &onChunk, const LevelCallback &onLevel)
{
    if (onLevel)
        onLevel(rmsLevel(buffer));

    const PcmFormat &format = buffer.format();
    if ((!m_converter && !m_halver) || !m_inputFormat || *m_inputFormat != format) {
        m_inputFormat = format;
        if (!makeConverter(format))
            return;
    }

    const double capacity = std::trunc(24000.0 / format.sampleRate * double(buffer.frameLength())) + 64.0;
    if (!(format.sampleRate > 0) || !std::isfinite(capacity) || capacity > double(std::numeric_limits<uint32_t>::max()))
        return;
    if (buffer.frameLength() == 0)
        return;

    const float *input = monoSamples(buffer);
    if (!input)
        return;

    QByteArray chunk(qsizetype(capacity) * 2, Qt::Uninitialized);
    if (chunk.size() != qsizetype(capacity) * 2)
        return;
    if (m_halver) {
        const size_t produced
            = m_halver->process(input, buffer.frameLength(), reinterpret_cast<int16_t *>(chunk.data()));
        if (produced == 0)
            return;
        chunk.truncate(qsizetype(produced) * 2);
        if (onChunk)
            onChunk(chunk);
        return;
    }
    size_t consumed = 0;
    size_t produced = 0;
    // The converter is never told that the input has ended: its filter keeps the tail of this
    // buffer and continues with the next one, so the chunks join seamlessly.
    const soxr_error_t error
        = soxr_process(m_converter, input, buffer.frameLength(), &consumed, chunk.data(), size_t(capacity), &produced);
    if (error || produced == 0)
        return;
    chunk.truncate(qsizetype(produced) * 2);
    if (onChunk)
        onChunk(chunk);
}

bool AudioChunker::makeConverter(const PcmFormat &format)
{
    dropConverter();
    if (!(format.sampleRate > 0) || !std::isfinite(format.sampleRate) || format.channels < 1
        || format.channels > PcmFormat::maxChannels)
        return false;
    if (format.sampleRate == 2 * PcmFormat::chunkFormat().sampleRate) {
        m_halver.emplace();
        ++m_convertersMade;
        return true;
    }
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
    // Rounding without dither: equal input gives equal chunks, and silence stays digital silence.
    io.flags |= SOXR_NO_DITHER;
    // The variable-rate engine works in small steps: each buffer comes out at once as about
    // rate-ratio x its frames (a 48 kHz 2048-frame buffer as 1024 frames), with 100 frames of
    // delay, where the fixed-rate engine delivers in large bursts behind ~700 frames of delay.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_VR);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    m_converter = soxr_create(format.sampleRate, 24000.0, 1, &error, &io, &quality, &runtime);
    if (error || !m_converter) {
        m_converter = nullptr;
        return false;
    }
    ++m_convertersMade;
    return true;
}

void AudioChunker::dropConverter()
{
    if (m_converter)
        soxr_delete(m_converter);
    m_converter = nullptr;
    m_halver.reset();
}

const float *AudioChunker::monoSamples(const PcmBuffer &buffer)
{
    const PcmFormat &format = buffer.format();
    const uint32_t frames = buffer.frameLength();
    const int channels = format.channels;
    if (!buffer.data())
        return nullptr;
    if (channels == 1 && format.sampleType == PcmFormat::SampleType::Float32)
        return buffer.floatChannelData();

    // Grows to the largest buffer seen, then stays: no allocation per buffer.
    if (m_mono.size() < frames)
        m_mono.resize(frames);
    float *out = m_mono.data();
    const float scale = 1.0f / float(channels);
    if (const float *in = buffer.floatChannelData()) {
        for (uint32_t i = 0; i < frames; ++i) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += in[size_t(i) * size_t(channels) + size_t(c)];
            out[i] = sum * scale;
        }
    } else {
        const int16_t *samples = buffer.int16ChannelData();
        const float intScale = scale / 32768.0f;
        for (uint32_t i = 0; i < frames; ++i) {
            int sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += samples[size_t(i) * size_t(channels) + size_t(c)];
            out[i] = float(sum) * intScale;
        }
    }
    return out;
}
