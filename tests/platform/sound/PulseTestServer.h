#pragma once

#include "platform/sound/PulseConnection.h"

#include <QString>

#include <vector>

/** @brief Test-side control of the private test sound server. Used from the test's thread. */
class PulseTestServer
{
public:
    PulseTestServer();
    [[nodiscard]] bool ready() const { return m_ready; }
    [[nodiscard]] PulseConnection &connection() { return m_connection; }

    [[nodiscard]] QString defaultSource();
    /** @brief True when pipewire-pulse serves the test server. */
    [[nodiscard]] bool isPipeWire();
    bool setDefaultSource(const QString &name);
    [[nodiscard]] uint32_t loadModule(const QString &name, const QString &argument);
    bool unloadModule(uint32_t index);

    /**
     * @brief Kills the test server as a crash would and starts it again as it was (the harness's
     * QUENLITH_TEST_SOUND_CONTROL), then reconnects; false when it is not back, ready.
     */
    bool restart();
    /** @brief Reconnects when the server went, restarting it when it is not back: for cleanups. */
    bool ensureRunning();
    /** @brief Has the server kill the recording streams of process @p pid; returns how many. */
    int killRecordStreams(qint64 pid);
    /** @brief Moves the recording streams of process @p pid to @p source; returns how many moved. */
    int moveRecordStreams(qint64 pid, const QString &source);
    /** @brief Has the server drop the clients named @p name (their connections); returns how many. */
    int killClients(const QString &name);

    /** @brief Records @p seconds of float mono 48 kHz from @p source (blocking). */
    [[nodiscard]] static std::vector<float> record(const QString &source, double seconds);

    /**
     * @brief The gain a mono stream played into the default sink "speakers" comes back with from
     * its monitor (1: as loud as played), measured with a tone the first time it is asked
     * (blocking, about a second) and kept. It is the server's own mixing: 1 on PulseAudio, 3 dB
     * more on PipeWire before 1.4.2. 0 when nothing came back.
     */
    [[nodiscard]] static double roundTripGain();

    /** @brief The RMS of the loudest 100 ms window of 48 kHz mono samples (0 when shorter). */
    [[nodiscard]] static double loudestWindow(const std::vector<float> &samples);

private:
    bool connect();
    // The recording streams of process @p pid; under the connection's lock.
    [[nodiscard]] std::vector<uint32_t> recordStreamsOf(qint64 pid);

    PulseConnection m_connection;
    bool m_ready = false;
};
