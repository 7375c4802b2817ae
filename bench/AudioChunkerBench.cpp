// AudioChunker on 48 kHz stereo float32 in 2048-frame buffers, against libsoxr alone on the same
// buffers (resampling both channels, and resampling one channel already mixed down). The
// "x_realtime" counter is seconds of audio processed per second of CPU.

#include "engine/AudioChunker.h"

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr uint32_t frames = 2048;
constexpr int buffers = 64;

// Interleaves a 440 Hz left tone with a 660 Hz right one; their summed peaks, 0.5 + 0.3, stay
// below full scale, so mixing them cannot clip.
std::vector<float> stereoTone()
{
    std::vector<float> data(size_t(frames) * buffers * 2);
    for (size_t i = 0; i < data.size() / 2; ++i) {
        data[2 * i] = 0.5f * float(std::sin(2 * std::numbers::pi * 440 * double(i) / 48000));
        data[2 * i + 1] = 0.3f * float(std::sin(2 * std::numbers::pi * 660 * double(i) / 48000));
    }
    return data;
}

void setCounters(benchmark::State &state)
{
    // An iteration stands for 2048 / 48000 s, about 42.7 ms of audio, and kIsRate divides the
    // total by CPU time. Call this after the timed loop, when iterations() holds the final count.
    const double seconds = double(frames) / 48000.0;
    state.counters["x_realtime"]
        = benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void chunker(benchmark::State &state)
{
    const std::vector<float> data = stereoTone();
    const PcmFormat format {PcmFormat::SampleType::Float32, 48000, 2};
    AudioChunker chunker;
    size_t bytes = 0;
    // The callbacks are built before the loop so that building them is not timed.
    const AudioChunker::ChunkCallback onChunk = [&](const QByteArray &chunk) { bytes += size_t(chunk.size()); };
    const AudioChunker::LevelCallback onLevel = [](float level) { benchmark::DoNotOptimize(level); };
    int index = 0;
    for (auto _ : state) {
        // The offset counts floats, two per frame: index 3 starts at float 12288.
        const PcmBuffer buffer = PcmBuffer::wrap(format, data.data() + size_t(index) * frames * 2, frames);
        chunker.process(buffer, onChunk, onLevel);
        index = (index + 1) % buffers;
    }
    benchmark::DoNotOptimize(bytes);
    setCounters(state);
}

void soxrAlone(benchmark::State &state, unsigned channels)
{
    const std::vector<float> stereo = stereoTone();
    std::vector<float> mono(stereo.size() / 2);
    // Mixing down before the timed loop leaves only resampling in the one-channel figure.
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    const std::vector<float> &data = channels == 2 ? stereo : mono;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_VR);
    // One thread keeps the work on the benchmark's own thread, whose CPU time is counted.
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_t converter = soxr_create(48000, 24000, channels, &error, &io, &quality, &runtime);
    // Halving the rate turns 2048 frames into about 1024; the 64 extra leave room for a call that
    // returns more, since the resampler holds samples back between calls.
    std::vector<int16_t> out(size_t(frames / 2 + 64) * channels);
    int index = 0;
    for (auto _ : state) {
        size_t consumed = 0, produced = 0;
        // Lengths are frames per channel, while the data offset counts samples and so scales with
        // channels.
        soxr_process(converter, data.data() + size_t(index) * frames * channels, frames, &consumed, out.data(),
            frames / 2 + 64, &produced);
        benchmark::DoNotOptimize(out.data());
        index = (index + 1) % buffers;
    }
    soxr_delete(converter);
    setCounters(state);
}

} // namespace

BENCHMARK(chunker);
BENCHMARK_CAPTURE(soxrAlone, stereo, 2u);
BENCHMARK_CAPTURE(soxrAlone, mono, 1u);
BENCHMARK_MAIN();
