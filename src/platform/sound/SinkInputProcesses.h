#pragma once

#include <QtGlobal>

#include <chrono>
#include <vector>

/**
 * @brief The processes that play through the sound server right now: the "application.process.id"
 * of every sink input, or of the sink input's client when the stream itself does not carry one
 * (native PipeWire clients behind pipewire-pulse).
 *
 * One short synchronous query on its own connection and main loop; safe from any thread; never
 * waits longer than the time-out.
 */
class SinkInputProcesses
{
public:
    /**
     * @return the pids in the server's order of the sink inputs, each once; empty when the sound
     * server cannot be reached in time (nothing is reported: the caller lists fewer applications).
     */
    [[nodiscard]] static std::vector<qint32> query(std::chrono::milliseconds timeout = std::chrono::seconds(2));
};
