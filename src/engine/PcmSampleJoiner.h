#pragma once

#include <QByteArray>

#include <optional>

/**
 * @brief Joins the translated audio of one connection into whole PCM16 samples.
 *
 * The service splits its audio into deltas wherever it likes, also in the middle of a two-byte
 * sample. A delta that ends with half a sample keeps that byte here and puts it before the next
 * delta's bytes, so that no sample is lost and none is shifted by a byte; a run of one-byte
 * deltas becomes one sample per two of them. `reset()` drops a kept byte where a new stream
 * begins (a new response of the conversational endpoint); a new connection has a joiner of its
 * own and starts clean.
 *
 * Plain value, used by one thread at a time (the connection's).
 */
class PcmSampleJoiner
{
public:
    /** @brief The whole samples of what was kept and @p delta; empty when there are none yet. */
    [[nodiscard]] QByteArray join(const QByteArray &delta);
    /** @brief Drops a byte kept from the last delta. */
    void reset();

private:
    std::optional<char> m_held;
};
