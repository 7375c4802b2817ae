#pragma once

#include "engine/SessionPlayer.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>

class SessionThread;

/**
 * @brief Plays chunks of PCM16 24 kHz mono audio one after the other on one playback stream of
 * the sound server (float32, 24 kHz, mono), with the user's volume applied in software.
 *
 * The stream, its connection to the server and all their work live on one event-loop thread: the
 * session's thread when one is given (the realtime connection's, so that a chunk that arrives there
 * is converted and written there, with no hand-over to another thread), otherwise a thread of the
 * player's own, "quenlith.play-io". Nothing on that thread ever waits for the server: connecting,
 * opening the stream and flushing are requests whose answers arrive as events of its loop, and a
 * server that does not answer in `connectTimeout` counts as failed.
 *
 * Thread affinity: `enqueue`, `flush`, `stop`, `setVolume` and `setOnLevel` may be called from any
 * thread; they return at once and take effect in call order. Called on the loop's thread with
 * nothing of another thread still waiting to run there (and not from inside the player's own
 * handlers), they take effect at once; otherwise they run on the loop's thread in turn.
 * `onLevel` and `onFailure` are called on the loop's thread. `pendingSeconds()` and
 * `queuedSeconds()` may be read from any thread: they take only the player's own lock, which is
 * held for the single read or update and never while calling out.
 *
 * Lifetime: the player may be destroyed on any thread. Work already asked of it is dropped, and
 * the stream is closed on the loop's thread: with a thread of its own, the destructor waits for
 * that (it must then not run on that thread); on the session's thread it does not wait, and the
 * player's share of the thread lasts until the stream is closed.
 *
 * The session's player as the model uses it.
 */
class AudioPlayer final : public SessionPlayer
{
public:
    /**
     * @param server the sound server to use; empty means the user's default server.
     * @param thread the thread to run the stream on; none, or one whose event loop runs no GLib
     *        sources (Qt without its GLib dispatcher, QT_NO_GLIB=1), gives the player a thread of its own.
     */
    explicit AudioPlayer(QString server = {}, std::shared_ptr<SessionThread> thread = {});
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
     * @brief Installs the callback told, on the loop's thread, each time the stream cannot start:
     * "audio output failed to start: " and the sound server's error text. The chunk is dropped and
     * the next one tries again. A server lost while the stream plays closes the stream; the next
     * chunk opens it again.
     */
    void setOnFailure(FailureHandler onFailure) override;

    /** @brief Seconds written to the server and not yet played, as the server reports it. */
    [[nodiscard]] double pendingSeconds() const override;
    /**
     * @brief `pendingSeconds()`, or, while a flush asked for has not yet run on the loop, the
     * seconds enqueued since that flush was asked.
     */
    [[nodiscard]] double queuedSeconds() const override;

    /** @brief The linear gain the player applies for a volume setting. */
    [[nodiscard]] static float gainForVolume(float volume);

    /** @brief How long connecting to the server and opening the stream may take. */
    static constexpr std::chrono::milliseconds connectTimeout {3000};

private:
    class OwnLoop;
    struct Stream;
    // Declared first, destroyed last: its thread runs the stream's last step.
    std::unique_ptr<OwnLoop> m_ownLoop;
    std::shared_ptr<Stream> m_stream;
};
