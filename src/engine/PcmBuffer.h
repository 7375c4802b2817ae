#pragma once

#include "engine/PcmFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/**
 * @brief Interleaved PCM frames in a `PcmFormat`: either owned storage of a fixed capacity, or a
 * view of memory that someone else owns (no copy). A buffer is used by one thread at a time.
 */
class PcmBuffer
{
public:
    /** @brief Owned, zeroed storage for @p frameCapacity frames; the frame length starts at 0. */
    PcmBuffer(const PcmFormat &format, uint32_t frameCapacity);
    // Owned data points into the storage, which a move keeps and a copy would not.
    PcmBuffer(PcmBuffer &&) = default;
    PcmBuffer &operator=(PcmBuffer &&) = default;
    PcmBuffer(const PcmBuffer &) = delete;
    PcmBuffer &operator=(const PcmBuffer &) = delete;

    /**
     * @brief A view of @p frames frames at @p data. The memory must outlive the buffer and is not
     * written through it.
     */
    static PcmBuffer wrap(const PcmFormat &format, const void *data, uint32_t frames);

    [[nodiscard]] const PcmFormat &format() const { return m_format; }
    [[nodiscard]] uint32_t frameLength() const { return m_frameLength; }
    [[nodiscard]] uint32_t frameCapacity() const { return m_frameCapacity; }
    /** @brief Sets the frame length, at most the capacity. */
    void setFrameLength(uint32_t frames);

    /** @brief The frames' memory; null for a view of nothing. */
    [[nodiscard]] const void *data() const { return m_data; }
    /** @brief Writable memory of owned storage; null for a view. */
    [[nodiscard]] void *mutableData();

    /** @brief The samples as floats when they are 32-bit float, else null. */
    [[nodiscard]] const float *floatChannelData() const;
    /** @brief The samples as 16-bit integers when they are 16-bit, else null. */
    [[nodiscard]] const int16_t *int16ChannelData() const;

private:
    PcmBuffer() = default;

    PcmFormat m_format;
    uint32_t m_frameLength = 0;
    uint32_t m_frameCapacity = 0;
    std::vector<std::byte> m_storage;
    const void *m_data = nullptr;
    bool m_owned = false;
};
