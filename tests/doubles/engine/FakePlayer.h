#pragma once

#include "engine/SessionPlayer.h"

#include <QStringList>

#include <mutex>

class ConnectionLockWatch;

/**
 * @brief A player that plays nothing: it records each call as one line ("enqueue <bytes>",
 * "flush", "stop", "volume <v>") and reports the backlog the test sets. Like the real player, it
 * does a flush later than it is asked: until the test sets the backlog again, which stands for
 * the flush having run, `queuedSeconds()` counts only what was enqueued since.
 *
 * Any thread, like the real player. The level handler is the test's to call. Made by
 * `FakeComponentFactory`, shared by the model and the factory; borrows the watch, which outlives it.
 */
class FakePlayer final : public SessionPlayer
{
public:
    explicit FakePlayer(ConnectionLockWatch &watch);

    void setOnLevel(LevelHandler onLevel) override;
    void setOnFailure(FailureHandler onFailure) override;
    void enqueue(const QByteArray &pcm16) override;
    void flush() override;
    void stop() override;
    void setVolume(float volume) override;
    [[nodiscard]] double pendingSeconds() const override;
    [[nodiscard]] double queuedSeconds() const override;

    /** @brief The backlog the player reports from now on; any flush asked for counts as done. */
    void setPendingSeconds(double seconds);
    /** @brief The calls so far, one line each, in call order. */
    [[nodiscard]] QStringList calls() const;

    LevelHandler level;
    /** Called as the player's queue would when its stream cannot start. */
    FailureHandler failure;

private:
    void note(const QString &call);

    ConnectionLockWatch &m_watch;
    mutable std::mutex m_mutex;
    double m_pending = 0;
    bool m_flushAsked = false;
    double m_enqueuedSinceFlush = 0;
    QStringList m_calls;
};
