#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

/**
 * @brief The session's player of translated speech as the model uses it, and the rule that keeps
 * it from falling behind: the translation is dropped rather than played late.
 *
 * `enqueue`, `flush`, `stop` and `setVolume` return at once and take effect in call order; they may
 * be called from any thread. `pendingSeconds()` and `queuedSeconds()` read the backlog under the
 * player's own lock, which is always taken after the session's connection lock and never before
 * it. The level and failure handlers run on the player's queue. `enqueueKeepingUp` and
 * `flushAtSegmentStart` run on the caller's thread and call out to nothing but the player.
 */
class SessionPlayer
{
public:
    using LevelHandler = std::function<void(float)>;
    using FailureHandler = std::function<void(const QString &)>;

    /** @brief A backlog above this is dropped before the next translated chunk. */
    static constexpr double backlogLimitSeconds = 10;
    /** @brief A backlog above this is dropped when the service begins a new response segment. */
    static constexpr double segmentBacklogLimitSeconds = 6;

    virtual ~SessionPlayer() = default;

    /** @brief Set once, right after creation and before any other call. */
    virtual void setOnLevel(LevelHandler onLevel) = 0;
    /**
     * @brief Set once, right after creation and before any other call. Called on the player's
     * queue with an English text each time the playback stream cannot be started; the next chunk
     * tries again.
     */
    virtual void setOnFailure(FailureHandler onFailure) = 0;
    virtual void enqueue(const QByteArray &pcm16) = 0;
    virtual void flush() = 0;
    virtual void stop() = 0;
    virtual void setVolume(float volume) = 0;
    /** @brief Seconds scheduled and not yet played. */
    [[nodiscard]] virtual double pendingSeconds() const = 0;
    /**
     * @brief The backlog as the calls made so far leave it: while a flush that was asked for has
     * not been done yet, only what was enqueued after it, since the rest is already dropped.
     */
    [[nodiscard]] virtual double queuedSeconds() const = 0;

    /**
     * @brief Enqueues one translated chunk; first drops the backlog when more than
     * `backlogLimitSeconds` are queued. Returns the dropped backlog's length when it did.
     */
    std::optional<double> enqueueKeepingUp(const QByteArray &pcm16);
    /** @brief Drops the backlog when more than `segmentBacklogLimitSeconds` are queued; true when it did. */
    bool flushAtSegmentStart();

    /** @brief How long @p pcm16 (PCM16, 24 kHz, mono) plays, in seconds. */
    [[nodiscard]] static double secondsOf(const QByteArray &pcm16);
};
