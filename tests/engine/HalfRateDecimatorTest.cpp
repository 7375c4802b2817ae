// The 48 kHz to 24 kHz filter: its band kept flat and its band removed, what a tone becomes through
// it, that it keeps the input's timing, its rounding at full scale, and that pieces of any length
// join as one stream.

#include "engine/HalfRateDecimator.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

constexpr double inputRate = 48000;
constexpr double outputRate = 24000;

std::vector<float> tone(double frequency, double amplitude, std::size_t frames)
{
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / inputRate));
    return samples;
}

std::vector<int16_t> decimate(HalfRateDecimator &decimator, const std::vector<float> &input)
{
    std::vector<int16_t> output(HalfRateDecimator::outputFrames(input.size()));
    output.resize(decimator.process(input.data(), input.size(), output.data()));
    return output;
}

// The filter's gain at @p frequency (Hz at the input rate), in dB.
double gainDb(double frequency)
{
    const std::vector<float> &coefficients = HalfRateDecimator::coefficients();
    std::complex<double> sum;
    for (std::size_t n = 0; n < coefficients.size(); ++n)
        sum += double(coefficients[n]) * std::polar(1.0, -2 * std::numbers::pi * frequency * double(n) / inputRate);
    return 20 * std::log10(std::max(std::abs(sum), 1e-30));
}

} // namespace

class HalfRateDecimatorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepsTheBandAndRemovesWhatWouldFoldBack();
    void tonesComeThroughOrNot_data();
    void tonesComeThroughOrNot();
    void piecesOfAnyLengthJoinAsOneStream();
    void impulseKeepsItsPlaceInTheStream();
    void fullScaleIsClippedNotWrapped();
};

void HalfRateDecimatorTest::keepsTheBandAndRemovesWhatWouldFoldBack()
{
    double worstRipple = 0;
    for (double f = 0; f <= 10965; f += 15)
        worstRipple = std::max(worstRipple, std::abs(gainDb(f)));
    QVERIFY2(worstRipple <= 0.01, qPrintable(QString::number(worstRipple)));
    double worstLeak = -400;
    for (double f = 12000; f <= inputRate / 2; f += 3)
        worstLeak = std::max(worstLeak, gainDb(f));
    QVERIFY2(worstLeak <= -120, qPrintable(QString::number(worstLeak)));
}

void HalfRateDecimatorTest::tonesComeThroughOrNot_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("expected"); // the output's amplitude, as a fraction of full scale
    QTest::newRow("440 Hz") << 440.0 << 0.5 << 0.5;
    QTest::newRow("10.9 kHz, the top of the band") << 10900.0 << 0.5 << 0.5;
    QTest::newRow("12.1 kHz, would fold to 11.9 kHz") << 12100.0 << 0.9 << 0.0;
    QTest::newRow("16 kHz, would fold to 8 kHz") << 16000.0 << 0.9 << 0.0;
    QTest::newRow("23.9 kHz, would fold to 100 Hz") << 23900.0 << 0.9 << 0.0;
}

void HalfRateDecimatorTest::tonesComeThroughOrNot()
{
    QFETCH(double, frequency);
    QFETCH(double, amplitude);
    QFETCH(double, expected);
    HalfRateDecimator decimator;
    const std::vector<int16_t> out = decimate(decimator, tone(frequency, amplitude, 48000));
    QCOMPARE(out.size(), std::size_t(24000) - HalfRateDecimator::delayFrames);
    // Past the filter's start, where the tone's onset still rings: fit the tone at its own
    // frequency (folded where it lies above the output's band) and look at what is left.
    const double heard = frequency < outputRate / 2 ? frequency : inputRate - frequency - outputRate;
    const std::size_t from = 4 * HalfRateDecimator::taps;
    // Least squares: the sine and cosine parts that come closest.
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (std::size_t i = from; i < out.size(); ++i) {
        const double t = 2 * std::numbers::pi * std::abs(heard) * double(i) / outputRate;
        ss += std::sin(t) * std::sin(t);
        sc += std::sin(t) * std::cos(t);
        cc += std::cos(t) * std::cos(t);
        ys += out[i] * std::sin(t);
        yc += out[i] * std::cos(t);
    }
    const double determinant = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / determinant, b = (yc * ss - ys * sc) / determinant;
    double worst = 0;
    for (std::size_t i = from; i < out.size(); ++i) {
        const double t = 2 * std::numbers::pi * std::abs(heard) * double(i) / outputRate;
        worst = std::max(worst, std::abs(out[i] - (a * std::sin(t) + b * std::cos(t))));
    }
    const double level = std::hypot(a, b) / 32768;
    // Within 0.01 dB where it is kept; below one step of PCM16 where it is removed.
    QVERIFY2(
        std::abs(level - expected) <= std::max(expected * 0.00116, 1.0 / 32768), qPrintable(QString::number(level)));
    QVERIFY2(worst <= 1.01, qPrintable(QString::number(worst)));
}

void HalfRateDecimatorTest::piecesOfAnyLengthJoinAsOneStream()
{
    // Two tones in the band and one above it, so that a wrong sample anywhere shows.
    std::vector<float> input = tone(440, 0.3, 20000);
    const std::vector<float> high = tone(9000, 0.2, input.size());
    const std::vector<float> above = tone(15000, 0.3, input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] += high[i] + above[i];
    HalfRateDecimator whole;
    const std::vector<int16_t> expected = decimate(whole, input);
    QCOMPARE(expected.size(), input.size() / 2 - HalfRateDecimator::delayFrames);

    // Odd and even pieces, single samples, pieces shorter and longer than the filter.
    const std::vector<std::size_t> lengths {1, 1, 7, 2048, 0, 333, 384, 385, 386, 1, 2, 3, 4000, 999};
    HalfRateDecimator pieces;
    std::vector<int16_t> joined;
    std::size_t at = 0;
    for (std::size_t i = 0; at < input.size(); ++i) {
        const std::size_t length = std::min(lengths[i % lengths.size()], input.size() - at);
        const std::vector<float> piece(input.begin() + std::ptrdiff_t(at), input.begin() + std::ptrdiff_t(at + length));
        std::vector<int16_t> out(HalfRateDecimator::outputFrames(length));
        const std::size_t written = pieces.process(piece.data(), length, out.data());
        QVERIFY(written <= HalfRateDecimator::outputFrames(length));
        joined.insert(joined.end(), out.begin(), out.begin() + std::ptrdiff_t(written));
        at += length;
    }
    QCOMPARE(joined, expected);
}

void HalfRateDecimatorTest::impulseKeepsItsPlaceInTheStream()
{
    for (const std::size_t at : {std::size_t(1000), std::size_t(1001)}) {
        std::vector<float> input(4000, 0.0f);
        input[at] = 1.0f;
        HalfRateDecimator decimator;
        const std::vector<int16_t> out = decimate(decimator, input);
        const auto peak = std::max_element(out.begin(), out.end());
        // The filling outputs are left out: the stream keeps the input's timing.
        QCOMPARE(std::size_t(peak - out.begin()), at / 2);
    }
}

void HalfRateDecimatorTest::fullScaleIsClippedNotWrapped()
{
    const std::pair<float, int16_t> cases[] {{1.0f, 32767}, {1.5f, 32767}, {-1.0f, -32768}, {-1.5f, -32768}};
    for (const auto &[level, expected] : cases) {
        HalfRateDecimator decimator;
        const std::vector<int16_t> out = decimate(decimator, std::vector<float>(2048, level));
        // Once the filter is full of the level, every sample is at the limit.
        for (std::size_t i = HalfRateDecimator::taps / 2 + 1 - HalfRateDecimator::delayFrames; i < out.size(); ++i)
            QCOMPARE(out[i], expected);
    }
}

QTEST_GUILESS_MAIN(HalfRateDecimatorTest)
#include "HalfRateDecimatorTest.moc"
