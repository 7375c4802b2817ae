#include "engine/PcmBuffer.h"

#include <algorithm>

PcmBuffer::PcmBuffer(const PcmFormat &format, uint32_t frameCapacity)
    : m_format(format)
    , m_frameCapacity(frameCapacity)
    , m_owned(true)
{
    const int planes = std::clamp(format.planeCount(), 0, maxPlanes);
    const size_t planeBytes = size_t(frameCapacity) * size_t(std::max(format.bytesPerFramePerPlane(), 0));
    m_storage.resize(planeBytes * size_t(planes));
    for (int i = 0; i < planes; ++i)
        m_planes[size_t(i)] = m_storage.data() + planeBytes * size_t(i);
}

PcmBuffer PcmBuffer::wrap(const PcmFormat &format, const void *const *planes, uint32_t frames)
{
    PcmBuffer buffer;
    buffer.m_format = format;
    buffer.m_frameLength = frames;
    buffer.m_frameCapacity = frames;
    std::copy(planes, planes + std::clamp(format.planeCount(), 0, maxPlanes), buffer.m_planes.begin());
    return buffer;
}

PcmBuffer PcmBuffer::wrap(const PcmFormat &format, const void *data, uint32_t frames)
{
    PcmBuffer buffer;
    buffer.m_format = format;
    buffer.m_frameLength = frames;
    buffer.m_frameCapacity = frames;
    buffer.m_planes[0] = data;
    return buffer;
}

void PcmBuffer::setFrameLength(uint32_t frames)
{
    m_frameLength = std::min(frames, m_frameCapacity);
}

const void *PcmBuffer::plane(int index) const
{
    return index >= 0 && index < maxPlanes ? m_planes[size_t(index)] : nullptr;
}

void *PcmBuffer::mutablePlane(int index)
{
    return m_owned ? const_cast<void *>(plane(index)) : nullptr;
}

const float *PcmBuffer::floatChannelData() const
{
    if (m_format.sampleType != PcmFormat::SampleType::Float32)
        return nullptr;
    return static_cast<const float *>(m_planes[0]);
}

const int16_t *PcmBuffer::int16ChannelData() const
{
    if (m_format.sampleType != PcmFormat::SampleType::Int16)
        return nullptr;
    return static_cast<const int16_t *>(m_planes[0]);
}
