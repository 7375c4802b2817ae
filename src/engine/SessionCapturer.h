#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

/**
 * @brief One capturer of a session (microphone, system or application sound) as the model uses it.
 *
 * `start`, `stop` and `setSourceMuted` are called on the GUI thread. The chunk (PCM16, 24 kHz, mono)
 * and level (0 to 1) handlers run on the capture thread; the failure handler on any thread. After
 * `stop()` returns no handler runs again.
 */
class SessionCapturer
{
public:
    using ChunkHandler = std::function<void(const QByteArray &)>;
    using LevelHandler = std::function<void(float)>;
    using FailureHandler = std::function<void(const QString &)>;

    virtual ~SessionCapturer() = default;

    /** @brief Returns at once; capture begins later, and any failure arrives through @p onFailure. */
    virtual void start(ChunkHandler onChunk, LevelHandler onLevel, FailureHandler onFailure) = 0;
    virtual void stop() = 0;
    /** @brief Switches the muting of the captured processes while capture runs; the microphone ignores it. */
    virtual void setSourceMuted(bool muted) = 0;
};
