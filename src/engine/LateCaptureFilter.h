#pragma once

#include <QDateTime>

#include <chrono>
#include <optional>

/**
 * @brief Tells captured sound that arrives late from sound that arrives live, so that the engine
 * does not send the realtime service what piled up while the program was stopped.
 *
 * A stopped process (SIGSTOP, a debugger, a laptop's suspend seen from a program whose sound
 * server kept recording) finds its recording stream full when it runs again: chunks come back to
 * back, the oldest first, for as long as it was away. After a pause of more than `lateLimit`
 * between two chunks, the chunks that follow back to back (less than half a chunk's duration
 * apart) are dropped until what is left is at most `lateLimit` old; the first one at the live pace
 * ends the dropping. The first chunk after the pause is kept: by itself it does not tell a backlog
 * from a stream that had merely paused. Sound that merely arrives in bursts (the server delivers a
 * few chunks at once) is never dropped: it follows no long pause.
 *
 * Plain value, used on the engine's intake queue only (under the connection lock).
 */
class LateCaptureFilter
{
public:
    /** @brief How old captured sound may be and still go out. */
    static constexpr std::chrono::seconds lateLimit {3};

    struct Verdict {
        bool keep = true;
        /** @brief Set on the first chunk dropped after a pause: how long the pause was, in seconds. */
        std::optional<double> pauseSeconds;
    };

    /** @brief The verdict on one chunk of @p seconds of sound that arrived at @p arrivedAt. */
    [[nodiscard]] Verdict take(double seconds, const QDateTime &arrivedAt);

private:
    QDateTime m_lastArrival;
    // Sound still to drop from the backlog now arriving, and the pause it follows.
    double m_toDropSeconds = 0;
    double m_pauseSeconds = 0;
    bool m_dropping = false;
};
