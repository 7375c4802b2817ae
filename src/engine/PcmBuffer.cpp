/*
 * Puts owned and borrowed audio memory behind one data pointer. The constructor aims it into the
 * buffer's own vector, `wrap` aims it at the caller's memory, and the ownership flag then decides
 * whether writing is allowed.
 */
#include "engine/PcmBuffer.h"

#include <algorithm>

PcmBuffer::PcmBuffer(const PcmFormat &format, uint32_t frameCapacity)
    : m_format(format)
    , m_frameCapacity(frameCapacity)
    , m_owned(true)
{
    // Widening before the multiplication keeps large capacities from wrapping at 32 bits: 2048
    // stereo float frames take 2048 * 8 = 16384 bytes.
    m_storage.resize(size_t(frameCapacity) * size_t(std::max(format.bytesPerFrame(), 0)));
    // A format without channels has no samples to point at, however many frames it is given.
    m_data = m_storage.empty() ? nullptr : m_storage.data();
}

PcmBuffer PcmBuffer::wrap(const PcmFormat &format, const void *data, uint32_t frames)
{
    PcmBuffer buffer;
    buffer.m_format = format;
    buffer.m_frameLength = frames;
    buffer.m_frameCapacity = frames;
    buffer.m_data = data;
    return buffer;
}

void PcmBuffer::setFrameLength(uint32_t frames)
{
    m_frameLength = std::min(frames, m_frameCapacity);
}

void *PcmBuffer::mutableData()
{
    // Owned data lies in the non-const vector, so casting const away is legal there.
    return m_owned ? const_cast<void *>(m_data) : nullptr;
}

const float *PcmBuffer::floatChannelData() const
{
    if (m_format.sampleType != PcmFormat::SampleType::Float32)
        return nullptr;
    return static_cast<const float *>(m_data);
}

const int16_t *PcmBuffer::int16ChannelData() const
{
    if (m_format.sampleType != PcmFormat::SampleType::Int16)
        return nullptr;
    return static_cast<const int16_t *>(m_data);
}
