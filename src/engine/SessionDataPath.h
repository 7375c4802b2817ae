#pragma once

#include "engine/AudioMeterState.h"
#include "engine/ConnectionLock.h"
#include "engine/LateCaptureFilter.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <deque>
#include <limits>
#include <memory>
#include <optional>

class Clock;
class SessionPlayer;
class TranslatorClient;

/**
 * @brief What one translation session shares with the threads its sound runs on: the chunk intake
 * (the queue "quenlith.realtime-input", or the capturer's thread while that queue is idle), the
 * client's thread with the translated audio, and the threads that measure levels.
 *
 * Ownership: made by its `TranslationSession`, which holds it shared; every callback the session
 * hands out holds it weakly, so that once the session is gone a late callback finds nothing. It
 * borrows the model's connection lock, the clock and the meter's levels (held shared or outliving
 * it).
 *
 * Thread affinity: the methods under "GUI thread" are the session's; `takeChunk` runs on the
 * intake, `takeTranslatedAudio` on the client's thread, the level steps on the thread that
 * measures their kind. The running flag, the ready flag, the resume buffer, the client, the player
 * and the telemetry pair are guarded by the connection lock, which is taken before the player's
 * lock; nothing that may wait, call back or log (client `connect`/`disconnect`, player `stop`, the
 * log) runs under it. The times below are atomics, each written by the thread named beside it.
 */
class SessionDataPath
{
public:
    /** @brief Chunks kept while no client is ready: the newest 300, about 13 s. */
    static constexpr std::size_t resumeBufferLimit = 300;
    /** @brief A level above this is sound: it keeps the session awake, and wakes it from standby. */
    static constexpr float soundGateLevel = 0.04f;
    /** @brief Seconds of silence, heard and played, that send the session to standby. */
    static constexpr double standbyAfterSilence = 8;

    SessionDataPath(std::shared_ptr<ConnectionLock> lock, const Clock &clock,
        std::shared_ptr<AudioMeterState::Levels> levels, std::shared_ptr<SessionPlayer> player);

    // Any thread.
    [[nodiscard]] ConnectionLock &lock() const { return *m_lock; }
    [[nodiscard]] bool isSuspended() const { return m_suspended; }

    // The intake.
    /** @brief Holds @p chunk back until the client is ready, or sends it; drops what came late. */
    void takeChunk(const QByteArray &chunk);

    // The client's thread.
    /**
     * @brief Hands translated audio to the player (keeping its backlog short) and moves the
     * translating mark's time; true when the main thread must put the mark up.
     */
    bool takeTranslatedAudio(const QByteArray &chunk);

    // The threads that measure levels.
    /** @brief A capture level: stores it for the meter; true when the main thread must hear of it. */
    bool takeCaptureLevel(float level);
    /** @brief A played level: stores it for the meter; played sound keeps the session awake. */
    void takePlayedLevel(float level);

    // GUI thread.
    /** @brief Whether @p nowMs lies more than `standbyAfterSilence` after the last sound, heard at @p heardMs or
     * played. */
    [[nodiscard]] bool silenceExceeds(qint64 nowMs, qint64 heardMs) const;
    [[nodiscard]] qint64 lastHeardMs() const { return m_lastHeardMs; }
    /** @brief Moves the last sound heard and played later by @p byMs, never past @p nowMs: a stall heard nothing. */
    void skipStall(qint64 byMs, qint64 nowMs);
    /** @brief The client of the coming connection; the chunks wait for `sendResumeBuffer`. */
    void setClient(std::shared_ptr<TranslatorClient> client);
    /** @brief Not ready any more: chunks wait in the resume buffer. */
    void setNotReady();
    /**
     * @brief Sends the resume buffer and lets the chunks through; false (nothing sent) while
     * suspended. No chunk of the intake can overtake the buffer.
     */
    bool sendResumeBuffer();
    /** @brief To standby: the chunks stop, the buffer empties; returns the client to disconnect. */
    std::shared_ptr<TranslatorClient> suspend();
    /** @brief Out of standby; false when the session was not suspended. */
    bool resume();
    /**
     * @brief The end: nothing goes through any more. Returns the client to disconnect and the
     * player to stop, outside the lock.
     */
    std::pair<std::shared_ptr<TranslatorClient>, std::shared_ptr<SessionPlayer>> close();
    [[nodiscard]] int resumeBufferCount() const;

    /** @brief When translated audio last came, ms since the epoch (the client's thread writes it). */
    [[nodiscard]] qint64 lastTranslatedAudioMs() const { return m_lastTranslatedAudioMs.load(); }
    /**
     * @brief Whether the main thread shows the translating mark: while it does, a chunk only moves
     * the time and wakes no thread. Cleared by the main thread before it reads the time.
     */
    void setTranslatingShown(bool shown) { m_translatingShown.store(shown); }
    /** @brief Sets the mark's flag and returns what it was. */
    bool exchangeTranslatingShown(bool shown) { return m_translatingShown.exchange(shown); }

private:
    /** @brief True, and the time moved on, when more than the throttle's interval passed since @p lastPushMs. */
    [[nodiscard]] bool passesThrottle(std::atomic<qint64> &lastPushMs) const;

    const std::shared_ptr<ConnectionLock> m_lock;
    const Clock &m_clock;
    const std::shared_ptr<AudioMeterState::Levels> m_levels;

    // Guarded by the lock.
    bool m_running = true;
    bool m_clientReady = false;
    std::deque<QByteArray> m_resumeBuffer;
    std::shared_ptr<TranslatorClient> m_client;
    std::shared_ptr<SessionPlayer> m_player;
    QDateTime m_lastInputTelemetryAt;
    qint64 m_sentAudioBytesSinceTelemetry = 0;
    LateCaptureFilter m_lateCapture;

    // Written under the lock by the GUI thread; the level gate reads it without.
    std::atomic<bool> m_suspended {false};
    // When a level above the sound gate was last measured (ms since the epoch), by the capture and
    // by the player: together the silence that sends a session to standby. The capture's time is
    // stored before `m_suspended` is read there, and read again after the main thread has set it,
    // so that a sound heard while the session goes to standby wakes it from one side or the other.
    std::atomic<qint64> m_lastHeardMs;
    std::atomic<qint64> m_lastPlayedMs;
    // The level throttle's last forwarded times, each touched by the thread that reports its kind.
    std::atomic<qint64> m_lastInputLevelPushMs {std::numeric_limits<qint64>::min() / 2};
    std::atomic<qint64> m_lastOutputLevelPushMs {std::numeric_limits<qint64>::min() / 2};
    std::atomic<qint64> m_lastTranslatedAudioMs {std::numeric_limits<qint64>::min() / 2};
    std::atomic<bool> m_translatingShown {false};
};
