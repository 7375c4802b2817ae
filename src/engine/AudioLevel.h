#pragma once

#include <cstddef>
#include <cstdint>

/**
 * @brief The loudness of one buffer as the engine meters it: the root mean square of its values
 * times 6, capped at 1. The capturers' levels (through `AudioChunker`) and the player's are both
 * this one rule, so that the standby gate compares like with like.
 *
 * Pure functions; safe on any thread. They allocate nothing, since they run for every buffer on
 * the capture and playback threads.
 */
class AudioLevel
{
public:
    /** @brief min(rms x 6, 1) of @p count float values; 0 for none. */
    [[nodiscard]] static float of(const float *samples, size_t count);
    /** @brief The same for 16-bit values, each counting as value / 32768. */
    [[nodiscard]] static float of(const int16_t *samples, size_t count);
};
