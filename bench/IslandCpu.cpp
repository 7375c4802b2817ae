// island-cpu: what the session island costs the program in CPU, and that nothing of the overlay
// keeps running after the session ends.
//
//   bench/island-cpu.sh [--seconds N] [--silent]      (runs this under the test services)
//   build/bench/island-cpu [--seconds N] [--silent] [--program PATH]   (when they already run)
//
// --program measures another build of the program (an older one, to compare) in the first run.
// Against the local backend and realtime doubles with a stored sign-in, it runs two sessions from
// the microphone of the test sound server, fed a steady tone (none with --silent, so the engine
// falls into standby and the waveform lies flat):
//   1. the program itself on the test desktop: started from its menu, its main window hidden, so
//      that only the island (and the vignette, dimming off) shows; N seconds measured; then stopped
//      with the island's stop chip and watched for 10 s more;
//   2. session-probe, the same model and session with the null overlay and no windows at all.
// It prints the CPU use of each (user + system time of all threads over the measured wall time,
// in % of one core), the difference, the busiest threads, and the GUI thread's wakeups per second
// before the session and after the stop. It exits 1 when a run fails and 3 when the GUI thread
// still wakes more often after the stop than before the session (a frame timer left running).

#include "ProbeSession.h"
#include "ProcessSample.h"
#include "ProgramHarness.h"
#include "TestTone.h"

#include "account/AuthKeychain.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

// More than this many extra wakeups a second after the stop means something still ticks: a
// frame timer fires 24 to 30 times a second, an idle program wakes a few times at most.
constexpr double leftoverWakeupsPerSecond = 10;

int fail(const char *what)
{
    std::fprintf(stderr, "island-cpu: %s\n", what);
    return 1;
}

struct IslandRun {
    double idleCpu = 0;
    double idleWakeups = 0;
    double sessionCpu = 0;
    QString sessionThreads;
    double stoppedCpu = 0;
    double stoppedWakeups = 0;
};

bool runProgram(ProgramHarness &harness, const QString &program, int measuredMs, IslandRun &run)
{
    ProgramHarness::Launch launch;
    if (!harness.launch(launch, program))
        return false;
    const qint64 pid = launch.program.processId();
    QElapsedTimer clock;
    clock.start();
    // Settled after its start: the tray icon embedded, the restored sign-in answered.
    ProgramHarness::serve(3000);
    const Sample idleFrom = sample(pid, clock);
    ProgramHarness::serve(5000);
    const Sample idleTo = sample(pid, clock);
    run.idleCpu = cpuPercent(idleFrom, idleTo);
    run.idleWakeups = wakeupsPerSecond(idleFrom, idleTo, pid);

    const int connections = harness.service().connectionCount();
    if (!harness.press(QStringLiteral("menu bar"), QStringLiteral("Quenlith"))
        || !harness.press(QStringLiteral("menu item"), QStringLiteral("Запустить перевод"))
        || !harness.service().waitForConnections(connections + 1, 15000))
        return false;
    // Only the overlay stays on screen.
    if (!harness.press(QStringLiteral("menu bar"), QStringLiteral("Quenlith"))
        || !harness.press(QStringLiteral("menu item"), QStringLiteral("Скрыть Quenlith")))
        return false;
    ProgramHarness::serve(3000);
    const Sample sessionFrom = sample(pid, clock);
    ProgramHarness::serve(measuredMs);
    const Sample sessionTo = sample(pid, clock);
    run.sessionCpu = cpuPercent(sessionFrom, sessionTo);
    run.sessionThreads = busiestThreads(sessionFrom, sessionTo);

    if (!harness.press(QStringLiteral("push button"), QStringLiteral("Остановить перевод"))
        || !harness.service().waitForClosed(-1, 10000))
        return false;
    // The record is kept and uploaded, the windows go with the event loop.
    ProgramHarness::serve(2000);
    const Sample stoppedFrom = sample(pid, clock);
    ProgramHarness::serve(10000);
    const Sample stoppedTo = sample(pid, clock);
    run.stoppedCpu = cpuPercent(stoppedFrom, stoppedTo);
    run.stoppedWakeups = wakeupsPerSecond(stoppedFrom, stoppedTo, pid);

    ::kill(pid_t(pid), SIGTERM);
    return ProgramHarness::waitForEnd(launch.program, 15000) && launch.program.exitCode() == 0
        && ProgramHarness::historyOnDisk(launch).size() == 1;
}

bool runProbe(ProgramHarness &harness, int measuredMs, double &cpu, QString &threads)
{
    const int settleMs = 3000;
    ProbeSession probe(harness);
    if (!probe.start(QStringLiteral(QUENLITH_SESSION_PROBE), settleMs + measuredMs + 5000))
        return false;
    ProgramHarness::serve(settleMs);
    const Sample from = sample(probe.pid(), probe.clock());
    ProgramHarness::serve(measuredMs);
    const Sample to = sample(probe.pid(), probe.clock());
    cpu = cpuPercent(from, to);
    threads = busiestThreads(from, to);
    return probe.finish();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Measures the session island's CPU use."));
    parser.addHelpOption();
    const QCommandLineOption secondsOption(
        QStringLiteral("seconds"), QStringLiteral("Measured session time."), QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption silentOption(QStringLiteral("silent"), QStringLiteral("No tone on the microphone."));
    const QCommandLineOption programOption(QStringLiteral("program"), QStringLiteral("The program to measure."),
        QStringLiteral("PATH"), QStringLiteral(QUENLITH_PROGRAM));
    parser.addOptions({secondsOption, silentOption, programOption});
    parser.process(app);
    bool ok = false;
    const double measured = parser.value(secondsOption).toDouble(&ok);
    if (!ok || measured < 1 || measured > 3600)
        return fail("--seconds takes a number of seconds from 1 to 3600");
    const int measuredMs = int(measured * 1000);

    if (!ProgramHarness::servicesAvailable() || qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return fail("needs the test services: run bench/island-cpu.sh");
    ProgramHarness harness;
    QString error;
    if (!harness.start(QStringLiteral("cpu@example.org"), QStringLiteral("secret words"), &error))
        return fail(qPrintable(error));

    std::unique_ptr<TestTone> tone;
    if (!parser.isSet(silentOption)) {
        tone = std::make_unique<TestTone>();
        if (!tone->isPlaying())
            return fail("could not play a tone into the test microphone (pactl load-module module-sine)");
    }

    IslandRun island;
    const bool programRan = runProgram(harness, parser.value(programOption), measuredMs, island);
    double probeCpu = 0;
    QString probeThreads;
    const bool probeRan = programRan && runProbe(harness, measuredMs, probeCpu, probeThreads);
    AuthKeychain().remove();
    if (!programRan)
        return fail("the program's session did not run through");
    if (!probeRan)
        return fail("session-probe's session did not run through");

    const char *backend = qgetenv("QT_QUICK_BACKEND").isEmpty() ? "" : " (QT_QUICK_BACKEND set)";
    std::printf("session of %.0f s, microphone %s%s\n", measured, tone ? "fed a 440 Hz tone" : "silent", backend);
    std::printf("  island shown (the program):       %6.2f %% of one core  [%s]\n", island.sessionCpu,
        qPrintable(island.sessionThreads));
    std::printf("  null overlay (session-probe):     %6.2f %% of one core  [%s]\n", probeCpu, qPrintable(probeThreads));
    const double added = island.sessionCpu - probeCpu;
    std::printf("  the island adds:                  %6.2f %% of one core  (goal: at most 1, %s)\n", added,
        added <= 1 ? "met" : "missed");
    std::printf("  program before the session:       %6.2f %%, GUI thread %.1f wakeups/s\n", island.idleCpu,
        island.idleWakeups);
    std::printf("  program after the stop:           %6.2f %%, GUI thread %.1f wakeups/s\n", island.stoppedCpu,
        island.stoppedWakeups);
    const bool quietAfterStop = island.stoppedWakeups < island.idleWakeups + leftoverWakeupsPerSecond;
    std::printf("  after the stop: %s\n",
        quietAfterStop ? "no overlay timer runs" : "the GUI thread still wakes like a frame timer");
    return quietAfterStop ? 0 : 3;
}
