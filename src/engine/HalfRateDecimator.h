#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/**
 * @brief Halves the sample rate of one mono float stream (48 000 Hz to 24 000 Hz) into PCM16, for
 * the capture's most common format, with a fixed linear-phase low-pass filter in place of a general
 * resampler.
 *
 * The filter keeps what the general resampler keeps at its high quality: the band up to 91.4 % of
 * the output's Nyquist frequency (10 965 Hz) flat within 0.01 dB, everything from the output's
 * Nyquist frequency (12 000 Hz) on attenuated by at least 120 dB, so nothing folds back; its delay
 * is `delayFrames` output frames. Samples are rounded to PCM16 without dither and clipped to full
 * scale.
 *
 * The filter's history runs on from one call to the next, so consecutive outputs join without a gap:
 * every input sample yields half an output sample, an even input length exactly half as many (an
 * odd one's half sample is carried to the next call), except that the first `delayFrames` outputs,
 * the filter filling up before the first input sample reaches its middle, are left out, as the
 * general resampler leaves out its own: output sample n is input sample 2n delayed by the filter,
 * and the stream carries no silence the input did not have. A plain value, used by one thread at a
 * time.
 */
class HalfRateDecimator
{
public:
    /** @brief The filter's length in input samples (odd: the delay is a whole number of them). */
    static constexpr std::size_t taps = 385;
    /** @brief The delay from input to output, in output frames. */
    static constexpr std::size_t delayFrames = (taps - 1) / 4;

    HalfRateDecimator();

    /**
     * @brief Filters @p frames samples from @p input and writes the output samples due to
     * @p output, which has room for at least `outputFrames(frames)`; returns how many it wrote.
     */
    std::size_t process(const float *input, std::size_t frames, int16_t *output);

    /** @brief The most output samples the next `process` of @p frames samples writes. */
    [[nodiscard]] static std::size_t outputFrames(std::size_t frames) { return frames / 2 + 1; }

    /** @brief The filter's `taps` coefficients (sum 1). */
    [[nodiscard]] static const std::vector<float> &coefficients();

private:
    // The last `taps` - 1 input samples, then the samples of the call under way.
    std::vector<float> m_window;
    // Where in the window the next output's span starts: 0 or 1.
    std::size_t m_next = 0;
    // Outputs still to be left out while the filter fills up.
    std::size_t m_filling = delayFrames;
    // The window's even- and odd-numbered samples from m_next on, for the call under way.
    std::vector<float> m_even;
    std::vector<float> m_odd;
};
