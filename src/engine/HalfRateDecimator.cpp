#include "engine/HalfRateDecimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Each output sample is the even-numbered coefficients over the even-numbered samples of its span
// plus the odd-numbered over the odd-numbered: the samples of a call are split in two such rows,
// and a block of consecutive outputs is summed together in vector registers, each coefficient
// multiplying as many neighbouring samples of its row as a register holds. The filter is
// symmetric, so each coefficient takes the sum of its two samples, one from each end of the span.
constexpr std::size_t evenTaps = (HalfRateDecimator::taps + 1) / 2;
constexpr std::size_t oddTaps = HalfRateDecimator::taps / 2;
// The most outputs a block sums: two registers of eight lanes.
constexpr std::size_t widestBlock = 16;
constexpr std::size_t history = HalfRateDecimator::taps - 1;

// The band kept and the band removed, as fractions of the input rate (48 000 Hz): 10 965 Hz and
// 12 000 Hz; the cut-off lies halfway between them.
constexpr double passbandEnd = 0.913744 * 0.25;
constexpr double stopbandBegin = 0.25;
// A Kaiser window for 126 dB of attenuation: a little more than the 120 dB promised.
constexpr double attenuationDb = 126;

// The modified Bessel function of the first kind, order zero, by its power series.
double besselI0(double x)
{
    double sum = 1;
    double term = 1;
    const double quarter = x * x / 4;
    for (int k = 1; k < 64 && term > 1e-17 * sum; ++k) {
        term *= quarter / (double(k) * double(k));
        sum += term;
    }
    return sum;
}

std::vector<float> design()
{
    const double beta = 0.1102 * (attenuationDb - 8.7);
    const double cutoff = (passbandEnd + stopbandBegin) / 2;
    const double middle = double(HalfRateDecimator::taps - 1) / 2;
    std::vector<double> kernel(HalfRateDecimator::taps);
    double sum = 0;
    for (std::size_t n = 0; n < kernel.size(); ++n) {
        const double t = double(n) - middle;
        const double x = 2 * cutoff * t;
        const double sinc = t == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double ratio = t / middle;
        const double window = besselI0(beta * std::sqrt(std::max(0.0, 1 - ratio * ratio))) / besselI0(beta);
        kernel[n] = 2 * cutoff * sinc * window;
        sum += kernel[n];
    }
    std::vector<float> coefficients(kernel.size());
    for (std::size_t n = 0; n < kernel.size(); ++n)
        coefficients[n] = float(kernel[n] / sum);
    return coefficients;
}

struct Phases {
    std::vector<float> even;
    std::vector<float> odd;
};

const Phases &phases()
{
    static const Phases split = [] {
        const std::vector<float> &all = HalfRateDecimator::coefficients();
        Phases made;
        for (std::size_t n = 0; n < all.size(); ++n)
            (n % 2 == 0 ? made.even : made.odd).push_back(all[n]);
        return made;
    }();
    return split;
}

// Vector registers of four floats, the width every 64-bit machine has (plain floats where there
// are none), and of eight.
using FourLanes = float __attribute__((vector_size(4 * sizeof(float))));
using EightLanes = float __attribute__((vector_size(8 * sizeof(float))));

// Sums the 2 x width outputs that start at @p even and @p odd into @p sums, with two registers of
// width lanes for each row. Vectors stay inside the function: nothing of them crosses a call.
template<typename Lanes> [[gnu::always_inline]] inline void sumBlockOf(const float *even, const float *odd, float *sums)
{
    constexpr std::size_t width = sizeof(Lanes) / sizeof(float);
    const Phases &kernel = phases();
    constexpr std::size_t evenLast = evenTaps - 1;
    constexpr std::size_t oddLast = oddTaps - 1;
    Lanes evenLow {}, evenHigh {}, oddLow {}, oddHigh {};
    Lanes near, far;
    for (std::size_t m = 0; m < oddTaps / 2; ++m) {
        const float e = kernel.even[m];
        const float o = kernel.odd[m];
        std::memcpy(&near, even + m, sizeof near);
        std::memcpy(&far, even + evenLast - m, sizeof far);
        evenLow += e * (near + far);
        std::memcpy(&near, even + width + m, sizeof near);
        std::memcpy(&far, even + width + evenLast - m, sizeof far);
        evenHigh += e * (near + far);
        std::memcpy(&near, odd + m, sizeof near);
        std::memcpy(&far, odd + oddLast - m, sizeof far);
        oddLow += o * (near + far);
        std::memcpy(&near, odd + width + m, sizeof near);
        std::memcpy(&far, odd + width + oddLast - m, sizeof far);
        oddHigh += o * (near + far);
    }
    // The even row's middle coefficient has no partner.
    const float middle = kernel.even[evenLast / 2];
    std::memcpy(&near, even + evenLast / 2, sizeof near);
    evenLow += middle * near;
    std::memcpy(&near, even + width + evenLast / 2, sizeof near);
    evenHigh += middle * near;
    const Lanes low = evenLow + oddLow;
    const Lanes high = evenHigh + oddHigh;
    std::memcpy(sums, &low, sizeof low);
    std::memcpy(sums + width, &high, sizeof high);
}

void sumNarrowBlock(const float *even, const float *odd, float *sums)
{
    sumBlockOf<FourLanes>(even, odd, sums);
}

#if defined(__x86_64__)
// Eight lanes, on the x86 processors that have them (AVX2).
__attribute__((target("avx2"))) void sumWideBlock(const float *even, const float *odd, float *sums)
{
    sumBlockOf<EightLanes>(even, odd, sums);
}
#endif

struct BlockSum {
    void (*sum)(const float *, const float *, float *);
    std::size_t outputs;
};

BlockSum blockSum()
{
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        return {&sumWideBlock, 16};
#endif
    return {&sumNarrowBlock, 8};
}

int16_t toPcm16(float sample)
{
    const float scaled = std::clamp(sample * 32768.0f, -32768.0f, 32767.0f);
    return int16_t(std::lrint(scaled));
}

} // namespace

const std::vector<float> &HalfRateDecimator::coefficients()
{
    static const std::vector<float> designed = design();
    return designed;
}

HalfRateDecimator::HalfRateDecimator()
    : m_window(history, 0.0f)
{ }

std::size_t HalfRateDecimator::process(const float *input, std::size_t frames, int16_t *output)
{
    if (frames == 0)
        return 0;
    const std::size_t length = history + frames;
    // Grows to the largest call seen, then stays.
    if (m_window.size() < length)
        m_window.resize(length);
    std::memcpy(m_window.data() + history, input, frames * sizeof(float));

    // The outputs due: one for each span of `taps` samples that starts at m_next, m_next + 2, ...
    const std::size_t outputs = length >= taps + m_next ? (length - taps - m_next) / 2 + 1 : 0;
    static const BlockSum summer = blockSum();
    // The two rows, long enough for the last block's lanes, zero where the window has ended.
    const std::size_t rowLength = (outputs + widestBlock - 1) / widestBlock * widestBlock + evenTaps;
    if (m_even.size() < rowLength) {
        m_even.resize(rowLength);
        m_odd.resize(rowLength);
    }
    for (std::size_t i = 0; i < rowLength; ++i) {
        const std::size_t at = m_next + 2 * i;
        m_even[i] = at < length ? m_window[at] : 0.0f;
        m_odd[i] = at + 1 < length ? m_window[at + 1] : 0.0f;
    }

    float sums[widestBlock];
    for (std::size_t first = 0; first < outputs; first += summer.outputs) {
        summer.sum(m_even.data() + first, m_odd.data() + first, sums);
        const std::size_t count = std::min(summer.outputs, outputs - first);
        for (std::size_t lane = 0; lane < count; ++lane)
            output[first + lane] = toPcm16(sums[lane]);
    }
    // The newest samples become the history of the next call, and the next span starts where this
    // one would have gone on.
    const std::size_t next = m_next + 2 * outputs;
    std::memmove(m_window.data(), m_window.data() + frames, history * sizeof(float));
    m_next = next - frames;
    // While the filter fills up, its first outputs are left out.
    const std::size_t leftOut = std::min(m_filling, outputs);
    if (leftOut > 0) {
        std::memmove(output, output + leftOut, (outputs - leftOut) * sizeof(int16_t));
        m_filling -= leftOut;
    }
    return outputs - leftOut;
}
