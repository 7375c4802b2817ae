#pragma once

#include "ProcessSample.h"
#include "ProgramHarness.h"

#include <QElapsedTimer>
#include <QString>

/**
 * @brief One run of session-probe (the engine's session with the null overlay and no windows)
 * against the harness's doubles: what the running-cost measurements set beside the program.
 *
 * start() launches the probe for a given time and returns once its realtime connection is open, so
 * that what is sampled afterwards is a running session; finish() waits for the probe to end on its
 * own. Ownership: owns the launch; the harness outlives it. Thread affinity: the harness's thread.
 */
class ProbeSession
{
public:
    explicit ProbeSession(ProgramHarness &harness)
        : m_harness(harness)
    { }
    ProbeSession(const ProbeSession &) = delete;
    ProbeSession &operator=(const ProbeSession &) = delete;

    /** @brief Starts @p probe for a session of @p lengthMs; false when it does not connect within 15 s. */
    bool start(const QString &probe, int lengthMs);
    /** @brief Whether the probe ended by itself, successfully, within 30 s. */
    bool finish();

    /** @brief Another process and the probe, each sampled at the start and at the end of one spell. */
    struct Beside {
        Sample otherFrom;
        Sample otherTo;
        Sample probeFrom;
        Sample probeTo;
    };
    /**
     * @brief Samples the process @p pid (timed by @p clock) and the probe over the same @p ms, the
     * test services served meanwhile, so that the load of the machine weighs on both alike.
     */
    [[nodiscard]] Beside measureBeside(qint64 pid, const QElapsedTimer &clock, int ms) const;

    /** @brief The probe's process id (its main thread's id too). */
    [[nodiscard]] qint64 pid() const { return m_launch.program.processId(); }
    /** @brief Runs from the moment the session was connected. */
    [[nodiscard]] const QElapsedTimer &clock() const { return m_clock; }

private:
    ProgramHarness &m_harness;
    ProgramHarness::Launch m_launch;
    QElapsedTimer m_clock;
};
