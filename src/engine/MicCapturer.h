#pragma once

#include "engine/AudioChunker.h"
#include "engine/PcmBuffer.h"
#include "engine/SessionCapturer.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class PulseConnection;
struct pa_stream;

/**
 * @brief Records the sound server's default source in its own sample rate and channel count, in
 * buffers of exactly 2048 frames, each through the capturer's `AudioChunker`.
 *
 * Thread affinity: construct, `start` and `stop` on one thread (the main thread). The start runs
 * asynchronously on the capturer's sound-server thread ("quenlith.mic-tap"), and all three
 * callbacks arrive there: `onLevel` then at most one `onChunk` per buffer, or one `onFailure` with
 * an English text. The callbacks must not call back into the capturer; they hand their data on.
 * Once `stop()` has returned, no callback runs.
 *
 * The session's microphone capturer as the model uses it; the microphone is never muted.
 *
 * The monitor of the default sink, where the program's own translation plays, is never taken for
 * the microphone: as the default source at the start, or when the server moves the recording
 * there (as it does when the microphone goes), the capture fails with "no audio input device
 * found" instead of recording the translation back into the session.
 */
class MicCapturer final : public SessionCapturer
{
public:
    static constexpr uint32_t framesPerBuffer = 2048;

    /** @param server the sound server to use; empty means the user's default server. */
    explicit MicCapturer(QString server = {});
    /** @brief Stops a running capture. */
    ~MicCapturer();

    MicCapturer(const MicCapturer &) = delete;
    MicCapturer &operator=(const MicCapturer &) = delete;

    /** @brief Starts capturing; returns at once. Called once per capturer. */
    void start(ChunkHandler onChunk, LevelHandler onLevel, FailureHandler onFailure) override;
    /** @brief Ends the capture, or the start still in progress; nothing otherwise. */
    void stop() override;
    /** @brief Nothing: the microphone is never muted. */
    void setSourceMuted(bool) override { }

    /** @brief True from the moment the recording runs until `stop()` or a failure. */
    [[nodiscard]] bool isRunning() const { return m_running.load(); }

private:
    void onContextState(int state);
    void openStream(const QString &sourceName);
    void onStreamMoved();
    // Whether @p monitoredSink (a source's `monitor_of_sink_name`) is where the translation plays.
    [[nodiscard]] bool isOwnPlayback(const char *monitoredSink) const;
    void onStreamState();
    void onReadable();
    void fail(const QString &message);
    void failWithServerError(int error);
    void closeStream();

    QString m_server;
    std::unique_ptr<PulseConnection> m_connection;
    AudioChunker m_chunker;
    std::optional<PcmBuffer> m_staging;
    pa_stream *m_stream = nullptr;
    // The server's default sink as last asked; the loop's thread only.
    QByteArray m_defaultSink;
    ChunkHandler m_onChunk;
    LevelHandler m_onLevel;
    FailureHandler m_onFailure;
    // Written under the loop's lock; `m_running` is also read without it.
    bool m_started = false;
    bool m_stopped = false;
    bool m_failed = false;
    std::atomic<bool> m_running = false;
};
