#include "engine/AudioLevel.h"

#include <algorithm>
#include <cmath>

namespace {

// In 32-bit floating point throughout: the sum of squares, its mean, the root. The scale is a power
// of two, so multiplying by it gives exactly the value divided by 32768.
template<typename Sample> float levelOf(const Sample *samples, size_t count, float scale)
{
    if (count == 0 || !samples)
        return 0;
    float sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const float value = float(samples[i]) * scale;
        sum += value * value;
    }
    return std::min(std::sqrt(sum / float(count)) * 6.0f, 1.0f);
}

} // namespace

float AudioLevel::of(const float *samples, size_t count)
{
    return levelOf(samples, count, 1.0f);
}

float AudioLevel::of(const int16_t *samples, size_t count)
{
    return levelOf(samples, count, 1.0f / 32768.0f);
}
