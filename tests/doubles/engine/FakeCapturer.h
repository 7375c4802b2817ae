#pragma once

#include "engine/SessionCapturer.h"

#include "engine/AppInfo.h"

#include <optional>
#include <vector>

class ConnectionLockWatch;

/**
 * @brief A capturer that captures nothing: it keeps the handlers it is started with, which the
 * test calls to deliver chunks, levels and failures, and records how the model drives it.
 *
 * GUI thread only (the test plays the capture thread on its own). Made by `FakeComponentFactory`
 * and owned by the model; borrows the watch and the stop counter, which outlive it.
 */
class FakeCapturer final : public SessionCapturer
{
public:
    FakeCapturer(ConnectionLockWatch &watch, bool isMicrophone, std::optional<AppInfo> target, bool sourceMuted);

    void start(ChunkHandler onChunk, LevelHandler onLevel, FailureHandler onFailure) override;
    void stop() override;
    void setSourceMuted(bool muted) override;

    const bool isMicrophone;
    /** @brief None for the microphone and for the whole system's sound. */
    const std::optional<AppInfo> target;
    const bool initialSourceMuted;
    bool started = false;
    bool stopped = false;
    /** @brief Counted up at each stop, when set; it counts on after this capturer is gone. */
    int *stopCounter = nullptr;
    std::vector<bool> mutedCalls;
    ChunkHandler chunk;
    LevelHandler level;
    FailureHandler failure;

private:
    ConnectionLockWatch &m_watch;
};
