#pragma once

#include "engine/SessionPlayer.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class PulseConnection;
class SerialQueue;
struct pa_io_event;
struct pa_stream;

/**
 * @brief Plays chunks of PCM16 24 kHz mono audio one after the other on one playback stream of
 * the sound server (float32, 24 kHz, mono), with the user's volume applied in software.
 *
 * Thread affinity: `enqueue`, `flush`, `stop`, `setVolume` and `setOnLevel` may be called from any
 * thread; they return at once and their work runs in call order on the serial queue
 * "quenlith.audio-output". Once the stream is open, `enqueue` dispatches: with the queue idle the
 * chunk is converted on the caller's thread (a stop just before it makes that chunk open the stream
 * again there) and handed to the sound server's thread, which writes it: the caller never takes the
 * sound-server lock for a chunk, so the server's thread, woken for it, never waits for that lock.
 * `onLevel` and `onFailure` are called on that queue, wherever it runs. `pendingSeconds()` may be read from
 * any thread: it takes only the player's own lock, which is held for the single read or update
 * and never while calling out. Destroy the player on a thread other than its queue's; the
 * destructor finishes the work already queued and closes the stream.
 *
 * The session's player as the model uses it.
 */
class AudioPlayer final : public SessionPlayer
{
public:
    /** @param server the sound server to use; empty means the user's default server. */
    explicit AudioPlayer(QString server = {});
    ~AudioPlayer();

    AudioPlayer(const AudioPlayer &) = delete;
    AudioPlayer &operator=(const AudioPlayer &) = delete;

    /** @brief Schedules one PCM16 chunk after everything already scheduled. */
    void enqueue(const QByteArray &pcm16) override;
    /** @brief Drops everything scheduled and not yet played; later chunks play normally. */
    void flush() override;
    /** @brief Stops playback and closes the stream; the backlog becomes 0. */
    void stop() override;
    /** @brief The user's volume, 0 to 1: 0.2 is unity gain, 1.0 about +14 dB, 0.001 and below silence. */
    void setVolume(float volume) override;
    /** @brief Installs the playback level callback (runs in order with the other operations). */
    void setOnLevel(LevelHandler onLevel) override;
    /**
     * @brief Installs the callback told, on the player's queue, each time the stream cannot start:
     * "audio output failed to start: " and the sound server's error text. The chunk is dropped and
     * the next one tries again.
     */
    void setOnFailure(FailureHandler onFailure) override;

    /** @brief Seconds written to the server and not yet played, as the server reports it. */
    [[nodiscard]] double pendingSeconds() const override;
    /**
     * @brief `pendingSeconds()`, or, while a flush asked for has not yet run wherever the player
     * does its work, the seconds enqueued since that flush was asked.
     */
    [[nodiscard]] double queuedSeconds() const override;

    /** @brief The linear gain the player applies for a volume setting. */
    [[nodiscard]] static float gainForVolume(float volume);

private:
    void doEnqueue(const QByteArray &pcm16);
    void doFlush();
    void doStop();
    bool startOnce();
    void closeStream();
    void reportLevel(float level);
    void refreshPending();
    void followTiming();
    void startPlayback();
    void writeHandedOver();

    QString m_server;
    std::unique_ptr<PulseConnection> m_connection;
    pa_stream *m_stream = nullptr;
    bool m_started = false;
    // The server holds a stream that has not started or has run dry until its prebuffer fills; a
    // trigger starts it at once. Touched under the sound-server lock only.
    bool m_waitingToStart = true;
    bool m_writtenSinceTrigger = false;
    float m_gain = 1.0f;
    LevelHandler m_onLevel;
    FailureHandler m_onFailure;
    std::vector<float> m_samples;

    // Converted samples on their way to the sound server's thread, which an eventfd wakes for
    // them: the queue appends under `m_handOverLock` and signals when the hand-over was empty, the
    // server's thread takes all there is and writes it to the stream.
    std::mutex m_handOverLock;
    std::vector<float> m_handOver;
    std::vector<float> m_writing;
    int m_handOverSignal = -1;
    pa_io_event *m_handOverEvent = nullptr;

    mutable std::mutex m_lock;
    // The backlog as of `m_pendingAt`, and whether the server was playing it down then: between two
    // readings of the server's timing it runs down with the clock. Guarded by `m_lock`.
    double m_pendingSeconds = 0;
    std::chrono::steady_clock::time_point m_pendingAt;
    bool m_draining = false;
    // Flushes asked for and not yet done, and what was enqueued since the last one was asked:
    // until they are done, the backlog the server reports still holds what they drop. Guarded by
    // `m_lock`.
    int m_flushesAsked = 0;
    double m_enqueuedSinceFlushSeconds = 0;
    [[nodiscard]] double pendingAtLocked(std::chrono::steady_clock::time_point now) const;

    std::atomic<bool> m_released = false;
    // Whether the stream is open, as a hint for `enqueue`: written on the queue.
    std::atomic<bool> m_streamOpen = false;
    // Last, so that it is destroyed first: its drain still finds every other member alive.
    std::unique_ptr<SerialQueue> m_queue;
};
