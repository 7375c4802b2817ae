// The chunker's level rule, its conversion to 24 kHz mono PCM16 with a resampler that carries its
// state across buffers, and the cases that yield no chunk.

#include "engine/AudioChunker.h"

#include <QTest>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// What one process call delivered, in the order of the callbacks. Tests check the counts as well
// as the values.
struct Result {
    std::vector<float> levels;
    std::vector<QByteArray> chunks;
};

// Feeds one buffer and gathers what comes back. The callbacks write to a local by reference, so
// this relies on process calling them before it returns.
Result run(AudioChunker &chunker, const PcmBuffer &buffer)
{
    Result result;
    chunker.process(
        buffer, [&](const QByteArray &chunk) { result.chunks.push_back(chunk); },
        [&](float level) {
            // A failed QVERIFY leaves only the lambda. The test is marked as failed, the level
            // goes unrecorded and run carries on.
            QVERIFY(result.chunks.empty()); // the level comes first
            result.levels.push_back(level);
        });
    return result;
}

// start is the index of the first frame within the whole tone. Passing i * frames for buffer i
// keeps the phase running across buffers, so a break in the output can't come from the input.
PcmBuffer sineBuffer(const PcmFormat &format, uint32_t frames, double frequency, double amplitude, uint64_t start)
{
    PcmBuffer buffer(format, frames);
    buffer.setFrameLength(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        const double value
            = amplitude * std::sin(2 * std::numbers::pi * frequency * double(start + i) / format.sampleRate);
        for (int c = 0; c < format.channels; ++c) {
            // Samples are interleaved: channel 1 of stereo frame 3 is at index 7. Both channels
            // get the same value, so averaging them in a downmix leaves the amplitude as it was.
            const size_t index = size_t(i) * size_t(format.channels) + size_t(c);
            void *data = buffer.mutableData();
            if (format.sampleType == PcmFormat::SampleType::Float32)
                static_cast<float *>(data)[index] = float(value);
            else
                static_cast<int16_t *>(data)[index] = int16_t(std::lround(value * 32767));
        }
    }
    return buffer;
}

// Joins the chunks into one run of samples, two bytes each, read in the machine's own byte order.
std::vector<int16_t> samples(const std::vector<QByteArray> &chunks)
{
    std::vector<int16_t> all;
    for (const QByteArray &chunk : chunks) {
        const auto *data = reinterpret_cast<const int16_t *>(chunk.constData());
        all.insert(all.end(), data, data + chunk.size() / 2);
    }
    return all;
}

// Exactly twice the output rate, so 2048 frames should become 1024.
const PcmFormat stereoFloat48k {PcmFormat::SampleType::Float32, 48000, 2};

} // namespace

// Each test makes its own AudioChunker, so no state passes between tests or data rows. Within a
// test one chunker takes all the buffers, because the resampler's state lives in it.
class AudioChunkerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void levelFollowsTheRule_data();
    void levelFollowsTheRule();
    void convertsToTheChunkFormat_data();
    void convertsToTheChunkFormat();
    void chunksJoinWithoutGaps();
    void formatChangeMakesANewConverter();
    void noChunkWhenTheBufferCannotBeConverted_data();
    void noChunkWhenTheBufferCannotBeConverted();
};

// The expected level is six times the rms, capped at 1: 0.05 gives 0.3, and full scale would give
// 6 but is held at 1.
void AudioChunkerTest::levelFollowsTheRule_data()
{
    QTest::addColumn<int>("sampleType");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    // A constant value v has rms |v|.
    QTest::newRow("float rms 0.05 gives 0.3") << int(PcmFormat::SampleType::Float32) << 0.05 << 0.3;
    QTest::newRow("float full scale caps at 1") << int(PcmFormat::SampleType::Float32) << 1.0 << 1.0;
    // -1.0 becomes -32768, the one int16 value whose magnitude does not fit in an int16, so this
    // row also covers taking its size without overflow.
    QTest::newRow("int16 full scale caps at 1") << int(PcmFormat::SampleType::Int16) << -1.0 << 1.0;
    // int16 samples are scaled by 32768: 1638 / 32768 is about 0.04999, and the level about
    // 0.29993.
    QTest::newRow("int16 1638/32768") << int(PcmFormat::SampleType::Int16) << 1638.0 / 32768 << 1638.0 / 32768 * 6;
    QTest::newRow("silence") << int(PcmFormat::SampleType::Float32) << 0.0 << 0.0;
}

void AudioChunkerTest::levelFollowsTheRule()
{
    QFETCH(int, sampleType);
    QFETCH(double, value);
    QFETCH(double, expected);
    const PcmFormat format {PcmFormat::SampleType(sampleType), 48000, 1};
    PcmBuffer buffer(format, 480);
    buffer.setFrameLength(480);
    // Only the lower end is clamped, so an int16 row needs a value below 1.0; 1.0 itself would
    // give 32768, one more than the type holds.
    for (uint32_t i = 0; i < 480; ++i) {
        if (format.sampleType == PcmFormat::SampleType::Float32)
            static_cast<float *>(buffer.mutableData())[i] = float(value);
        else
            static_cast<int16_t *>(buffer.mutableData())[i] = int16_t(std::max(-32768.0, value * 32768));
    }
    AudioChunker chunker;
    const Result result = run(chunker, buffer);
    QCOMPARE(result.levels.size(), size_t(1));
    QVERIFY2(std::abs(result.levels[0] - expected) < 1e-4, qPrintable(QString::number(result.levels[0])));
}

void AudioChunkerTest::convertsToTheChunkFormat_data()
{
    QTest::addColumn<int>("sampleType");
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("channels");
    QTest::newRow("48k stereo float") << int(PcmFormat::SampleType::Float32) << 48000.0 << 2;
    QTest::newRow("44.1k mono int16") << int(PcmFormat::SampleType::Int16) << 44100.0 << 1;
    QTest::newRow("16k stereo int16") << int(PcmFormat::SampleType::Int16) << 16000.0 << 2;
}

// Sends 20 buffers of one continuous tone through a single chunker, then checks the size of the
// last chunk and the loudness of the second half, where the resampler has settled.
void AudioChunkerTest::convertsToTheChunkFormat()
{
    QFETCH(int, sampleType);
    QFETCH(double, rate);
    QFETCH(int, channels);
    const PcmFormat format {PcmFormat::SampleType(sampleType), rate, channels};
    AudioChunker chunker;
    std::vector<QByteArray> chunks;
    const uint32_t frames = 2048;
    for (int i = 0; i < 20; ++i) {
        Result result = run(chunker, sineBuffer(format, frames, 440, 0.5, uint64_t(i) * frames));
        // A call may yield no chunk while the resampler fills, but never more than one.
        QVERIFY(result.chunks.size() <= 1);
        for (const QByteArray &chunk : result.chunks) {
            QVERIFY(!chunk.isEmpty());
            // A whole number of 16-bit samples. The limit below is the converted length plus 64
            // frames, for example 1024 + 64 = 1088 at 48 kHz.
            QCOMPARE(chunk.size() % 2, 0);
            // Never more than the capacity rule allows.
            QVERIFY(chunk.size() / 2 <= qsizetype(24000.0 / rate * frames) + 64);
            chunks.push_back(chunk);
        }
    }
    // After the resampler's start-up, the output runs at 24 kHz: about frames x 24000 / rate each.
    const qsizetype expected = qsizetype(std::lround(24000.0 / rate * frames));
    QVERIFY2(std::abs(chunks.back().size() / 2 - expected) <= 2, qPrintable(QString::number(chunks.back().size())));
    // The tone keeps its amplitude (0.5 of full scale) through downmix and resampling.
    const std::vector<int16_t> out = samples(chunks);
    // A sine of amplitude 0.5 has an rms of 0.5 / √2, about 0.354. Summing or dropping channels
    // wrongly, or a wrong sample scale, would move it well beyond 0.01.
    double sum = 0;
    for (size_t i = out.size() / 2; i < out.size(); ++i)
        sum += double(out[i]) * out[i];
    const double rms = std::sqrt(sum / double(out.size() - out.size() / 2)) / 32768.0;
    QVERIFY2(std::abs(rms - 0.5 / std::sqrt(2.0)) < 0.01, qPrintable(QString::number(rms)));
}

void AudioChunkerTest::chunksJoinWithoutGaps()
{
    // A 48 kHz 2048-frame buffer becomes about 1024 frames; the joined output must be the same
    // continuous 440 Hz sine: compare every sample with the best-fitting ideal sine.
    AudioChunker chunker;
    std::vector<QByteArray> chunks;
    for (int i = 0; i < 30; ++i) {
        Result result = run(chunker, sineBuffer(stereoFloat48k, 2048, 440, 0.5, uint64_t(i) * 2048));
        chunks.insert(chunks.end(), result.chunks.begin(), result.chunks.end());
    }
    // Here every buffer must yield its chunk, the first included.
    QCOMPARE(chunks.size(), size_t(30));
    QVERIFY(std::abs(chunks.back().size() / 2 - 1024) <= 1);
    const std::vector<int16_t> out = samples(chunks);
    // Fit phase on the second half, then check the largest deviation there (joins included).
    const size_t from = out.size() / 4;
    double sinSum = 0, cosSum = 0;
    for (size_t i = from; i < out.size(); ++i) {
        const double t = 2 * std::numbers::pi * 440 * double(i) / 24000;
        // Projects the output onto a sine and a cosine of 440 Hz. Over hundreds of periods the
        // cross terms nearly cancel, so twice the mean of each product is the share of that part,
        // whatever delay the resampler adds.
        sinSum += out[i] * std::sin(t);
        cosSum += out[i] * std::cos(t);
    }
    const double n = double(out.size() - from);
    const double a = 2 * sinSum / n, b = 2 * cosSum / n;
    double worst = 0;
    // t is counted from the start of the output as in the fit; another origin would shift the
    // phase and make a good signal look wrong.
    for (size_t i = from; i < out.size(); ++i) {
        const double t = 2 * std::numbers::pi * 440 * double(i) / 24000;
        worst = std::max(worst, std::abs(out[i] - (a * std::sin(t) + b * std::cos(t))));
    }
    // hypot gives the amplitude whatever the phase, and about 16384 is expected, half of 32768.
    QVERIFY2(std::abs(std::hypot(a, b) / 32768 - 0.5) < 0.01, qPrintable(QString::number(std::hypot(a, b))));
    // One sample lost or repeated at a join shifts the phase by 2π × 440 / 24000, about 0.115 rad.
    // At this amplitude that means deviations of many hundreds, far above 30.
    QVERIFY2(worst < 30, qPrintable(QString::number(worst))); // about 0.1 % of full scale
}

// The converter is kept while the format stays the same, since a new one for each buffer would
// lose the resampler's state, and is replaced once when the format changes.
void AudioChunkerTest::formatChangeMakesANewConverter()
{
    AudioChunker chunker;
    run(chunker, sineBuffer(stereoFloat48k, 2048, 440, 0.5, 0));
    run(chunker, sineBuffer(stereoFloat48k, 2048, 440, 0.5, 2048));
    QCOMPARE(chunker.convertersMade(), 1);
    const PcmFormat mono44 {PcmFormat::SampleType::Float32, 44100, 1};
    run(chunker, sineBuffer(mono44, 2048, 440, 0.5, 0));
    QCOMPARE(chunker.convertersMade(), 2);
    QCOMPARE(*chunker.inputFormat(), mono44);
    // Overwritten by each run, so it ends up holding the last result, when the new converter is
    // past its start-up.
    Result later;
    for (int i = 1; i < 5; ++i)
        later = run(chunker, sineBuffer(mono44, 2048, 440, 0.5, uint64_t(i) * 2048));
    QCOMPARE(chunker.convertersMade(), 2);
    // 2048 frames at 44 100 Hz become about 1114 frames.
    QVERIFY(std::abs(later.chunks.at(0).size() / 2 - 1114) <= 2);
}

// Each row breaks one condition of the conversion: frames to convert, a rate above zero, at least
// one channel, and an output capacity that fits in 32 bits.
void AudioChunkerTest::noChunkWhenTheBufferCannotBeConverted_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<uint32_t>("frames");
    QTest::newRow("empty buffer") << 48000.0 << 1 << 0u;
    QTest::newRow("rate zero") << 0.0 << 1 << 256u;
    QTest::newRow("negative rate") << -48000.0 << 1 << 256u;
    QTest::newRow("no channels") << 48000.0 << 0 << 256u;
    // 24000 / 0.001 × 256 is about 6.1 billion frames, while 32 bits end near 4.3 billion.
    QTest::newRow("capacity beyond 32 bits") << 1e-3 << 1 << 256u;
}

void AudioChunkerTest::noChunkWhenTheBufferCannotBeConverted()
{
    QFETCH(double, rate);
    QFETCH(int, channels);
    QFETCH(uint32_t, frames);
    const PcmFormat format {PcmFormat::SampleType::Float32, rate, channels};
    // The capacity is at least 1, so the empty row tests a frame length of 0 in a buffer that has
    // room.
    PcmBuffer buffer(format, std::max(frames, 1u));
    buffer.setFrameLength(frames);
    AudioChunker chunker;
    // The samples are left unset, which is enough because only the number of levels is checked,
    // not their value.
    const Result result = run(chunker, buffer);
    QCOMPARE(result.levels.size(), size_t(1)); // the level is reported in every case
    QVERIFY(result.chunks.empty());
}

QTEST_GUILESS_MAIN(AudioChunkerTest)
#include "AudioChunkerTest.moc"
