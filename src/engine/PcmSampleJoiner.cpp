/*
 * Carries an odd trailing byte over to the next delta, so every result has an even length.
 */
#include "engine/PcmSampleJoiner.h"

#include <utility>

QByteArray PcmSampleJoiner::join(const QByteArray &delta)
{
    if (!m_held && delta.size() % 2 == 0)
        return delta;
    QByteArray whole;
    whole.reserve(delta.size() + 1);
    if (const std::optional<char> held = std::exchange(m_held, std::nullopt))
        whole.append(*held);
    whole.append(delta);
    // A held byte plus a 4-byte delta makes 5: 4 go out, 1 is held.
    if (whole.size() % 2 != 0) {
        m_held = whole.back();
        whole.chop(1);
    }
    return whole;
}

void PcmSampleJoiner::reset()
{
    m_held.reset();
}
