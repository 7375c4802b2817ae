#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

/**
 * @brief The session's player of translated speech as the model uses it.
 *
 * `enqueue`, `flush`, `stop` and `setVolume` return at once and take effect in call order; they may
 * be called from any thread. `pendingSeconds()` reads the queued backlog under the player's own
 * lock, which is always taken after the model's connection lock and never before it. The level
 * and failure handlers run on the player's queue.
 */
class SessionPlayer
{
public:
    using LevelHandler = std::function<void(float)>;
    using FailureHandler = std::function<void(const QString &)>;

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
};
