#pragma once

#include "engine/AppInfo.h"
#include "engine/AudioChunker.h"
#include "engine/PcmBuffer.h"
#include "engine/SessionCapturer.h"
#include "platform/sound/PulseConnection.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

class CaptureGuard;
class SerialQueue;
struct pa_stream;
struct pa_time_event;

/**
 * @brief Captures what other processes play on the sound server: one application with its whole
 * process tree, or every stream except this program's own. Each captured stream (sink input) is
 * recorded through its own monitor and the streams are mixed to one mono buffer per cycle (512
 * frames at the default sink's rate), which goes through the capturer's `AudioChunker`. While
 * muted, the captured streams are moved to a private null sink whose monitor is recorded instead;
 * a guard process (`CaptureGuard`) moves them back should this program die before it does.
 *
 * The sound server's loss (the context failed or terminated) and a recording stream that the server
 * kills while what it records plays on where it was end the capture: `onFailure` tells "audio
 * capture failed: " and the server's error text ("Connection terminated", "Entity killed"), as the
 * microphone's capture does. The monitor of a stream that has ended is dropped without a word; that
 * of a stream moved to another sink (whose monitors PulseAudio ends) is opened again there.
 *
 * Thread affinity: construct, `start`, `stop`, `setSourceMuted` and destroy on the main thread;
 * they return at once (the destructor waits for the teardown). Building, rebuilding and teardown
 * run on the serial queue "quenlith.core-audio-tap", where `onFailure` arrives; the mixing cycles,
 * the chunker, `onChunk` and `onLevel` run on the capturer's sound-server thread
 * ("quenlith.tap-io"). Once `stop()` has returned no callback runs: the callbacks are called under
 * the capturer's callback lock, which `stop()` takes to clear them.
 *
 * The session's system or application capturer as the model uses it.
 */
class AppAudioCapturer final : public SessionCapturer
{
public:
    static constexpr uint32_t framesPerCycle = 512;

    /**
     * @param target the application to capture; none means every stream but this program's.
     * @param server the sound server to use; empty means the user's default server.
     * @param guardProgram the capture guard helper started with the first mute; empty means the
     * installed one (`CaptureGuard::defaultPath()`).
     */
    AppAudioCapturer(std::optional<AppInfo> target, bool sourceMuted, QString server = {}, QString guardProgram = {});
    ~AppAudioCapturer();

    AppAudioCapturer(const AppAudioCapturer &) = delete;
    AppAudioCapturer &operator=(const AppAudioCapturer &) = delete;

    void start(ChunkHandler onChunk, LevelHandler onLevel, FailureHandler onFailure) override;
    void stop() override;
    void setSourceMuted(bool muted) override;

    /** @brief The name of the private null sink of this process. */
    [[nodiscard]] static QString captureSinkName();

private:
    struct Source;

    void prepareAndStart();
    void teardown();
    bool qualifies(uint32_t sinkInput, qint64 pid, uint32_t client);
    std::vector<qint64> candidatePids(qint64 streamPid, uint32_t client);
    [[nodiscard]] std::vector<qint64> candidatePids(qint64 streamPid, const PulseConnection::ClientInfo &client) const;
    [[nodiscard]] bool inTargetTree(qint64 pid) const;
    void addSinkInput(uint32_t index);
    void moveToCaptureSink(uint32_t sinkInput, const QString &originalSink);
    Source *openSource(uint32_t sinkInput, uint32_t sink, const QString &device);
    void closeSource(Source &source);
    void startCycles();
    void runCycle();
    void sourceEnded(const Source &source);
    void checkEndedSource(uint64_t build, uint32_t sinkInput, int error);
    void lose(uint64_t build, int error);
    void report(const QString &prefix, const QString &message);

    std::optional<AppInfo> m_target;
    bool m_sourceMuted;
    QString m_server;
    AudioChunker m_chunker;
    std::unique_ptr<PulseConnection> m_connection;
    QString m_guardProgram;
    // Started with the first mute and kept until the capturer goes; used on the queue only.
    std::unique_ptr<CaptureGuard> m_guard;

    // Sound-server state: touched with the connection's loop locked.
    bool m_built = false;
    // Counts the teardowns: a loss reported from the loop thread for an earlier build is stale.
    uint64_t m_build = 0;
    uint32_t m_nullSinkModule = UINT32_MAX;
    uint32_t m_nullSinkIndex = UINT32_MAX;
    QString m_defaultSink;
    uint32_t m_rate = 48000;
    std::unordered_set<qint64> m_treePids;
    // pipewire-pulse's own pid, which it reports as the security pid of the clients it serves.
    qint64 m_serverPid = 0;
    std::vector<std::unique_ptr<Source>> m_sources;
    struct Moved {
        uint32_t sinkInput;
        QString originalSink;
        bool wasDefault;
    };
    std::vector<Moved> m_moved;
    pa_time_event *m_timer = nullptr;
    std::optional<PcmBuffer> m_mix;
    long long m_nextCycleUsec = 0;

    std::mutex m_callbackLock;
    ChunkHandler m_onChunk;
    LevelHandler m_onLevel;
    FailureHandler m_onFailure;

    // Last, so that it is destroyed first and its drain still finds every other member alive.
    std::unique_ptr<SerialQueue> m_queue;
};
