/*
 * Launches the probe, waits until it has connected, and samples it side by side with another
 * process.
 */
#include "ProbeSession.h"

bool ProbeSession::start(const QString &probe, int lengthMs)
{
    // Counted before the launch, so that a probe that connects at once is not missed.
    const int connections = m_harness.service().connectionCount();
    // Its JSON lines are not wanted here; its warnings are.
    if (!m_harness.launch(m_launch, probe, {QStringLiteral("--seconds"), QString::number(double(lengthMs) / 1000.0)},
            QProcess::ForwardedErrorChannel, 0)
        || !m_harness.service().waitForConnections(connections + 1, 15000))
        return false;
    m_clock.start();
    return true;
}

bool ProbeSession::finish()
{
    return ProgramHarness::waitForEnd(m_launch.program, 30000) && m_launch.program.exitCode() == 0;
}

ProbeSession::Beside ProbeSession::measureBeside(qint64 pid, const QElapsedTimer &clock, int ms) const
{
    Beside spell;
    // The same order at both ends keeps the two measured spells about equally long.
    spell.otherFrom = sample(pid, clock);
    spell.probeFrom = sample(this->pid(), m_clock);
    ProgramHarness::serve(ms);
    spell.otherTo = sample(pid, clock);
    spell.probeTo = sample(this->pid(), m_clock);
    return spell;
}
