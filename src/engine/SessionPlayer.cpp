/*
 * Applies the backlog limits by measuring the queue and flushing it before more sound is added,
 * and turns a chunk's byte count into playing time.
 */
#include "engine/SessionPlayer.h"

#include "engine/PcmFormat.h"

std::optional<double> SessionPlayer::enqueueKeepingUp(const QByteArray &pcm16)
{
    std::optional<double> dropped;
    if (const double queued = queuedSeconds(); queued > backlogLimitSeconds) {
        flush();
        dropped = queued;
    }
    enqueue(pcm16);
    return dropped;
}

bool SessionPlayer::flushAtSegmentStart()
{
    if (queuedSeconds() <= segmentBacklogLimitSeconds)
        return false;
    flush();
    return true;
}

double SessionPlayer::secondsOf(const QByteArray &pcm16)
{
    const PcmFormat format = PcmFormat::chunkFormat();
    // At 24 kHz mono PCM16, 48000 bytes give 48000 / (24000 * 2) = 1 second.
    return double(pcm16.size()) / (format.sampleRate * format.bytesPerFrame());
}
