// island-cpu: what the session island costs the program in CPU, and that nothing of the overlay
// keeps running after the session ends.
//
//   bench/island-cpu.sh [--seconds N] [--runs N] [--silent]      (runs this under the test services)
//   build/bench/island-cpu [--seconds N] [--runs N] [--silent] [--program PATH]   (when they already run)
//
// --program measures another build of the program (an older one, to compare).
// Against the local backend and realtime doubles with a stored sign-in, each run (3 unless --runs
// says otherwise) runs two sessions side by side from the microphone of the test sound server, fed
// a steady tone (none with --silent, so the engine falls into standby and the waveform lies flat):
//   1. the program itself on the test desktop: started from its menu, its main window hidden, so
//      that only the island (and the vignette, dimming off) shows; then stopped with the island's
//      stop chip and watched for 10 s more;
//   2. session-probe, the same model and session with the null overlay and no windows at all,
//      started once the program's session runs.
// Both are measured over the same N seconds, so that the load of the machine weighs on both alike.
// It prints for each run the CPU use of each (user + system time of all threads over the measured
// wall time, in % of one core), the difference and the busiest threads, then their medians, and
// the GUI thread's wakeups per second before the session and after the stop. It exits 1 when a run
// fails and 3 when the GUI thread still wakes more often after the stop than before the session (a
// frame timer left running).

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
#include <vector>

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
    double probeCpu = 0;
    QString probeThreads;
    double stoppedCpu = 0;
    double stoppedWakeups = 0;
};

// The program's session with session-probe's beside it, both measured over the same @p measuredMs.
bool runSideBySide(ProgramHarness &harness, qint64 pid, const QElapsedTimer &clock, int measuredMs, IslandRun &run)
{
    const int settleMs = 3000;
    ProbeSession probe(harness);
    if (!probe.start(QStringLiteral(QUENLITH_SESSION_PROBE), settleMs + measuredMs + 5000))
        return false;
    ProgramHarness::serve(settleMs);
    const ProbeSession::Beside spell = probe.measureBeside(pid, clock, measuredMs);
    run.sessionCpu = cpuPercent(spell.otherFrom, spell.otherTo);
    run.sessionThreads = busiestThreads(spell.otherFrom, spell.otherTo);
    run.probeCpu = cpuPercent(spell.probeFrom, spell.probeTo);
    run.probeThreads = busiestThreads(spell.probeFrom, spell.probeTo);
    return probe.finish();
}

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

    // The program's connection: the probe's follows it.
    const int connection = harness.service().connectionCount();
    if (!harness.press(QStringLiteral("menu bar"), QStringLiteral("Quenlith"))
        || !harness.press(QStringLiteral("menu item"), QStringLiteral("Запустить перевод"))
        || !harness.service().waitForConnections(connection + 1, 15000))
        return false;
    // Only the overlay stays on screen.
    if (!harness.press(QStringLiteral("menu bar"), QStringLiteral("Quenlith"))
        || !harness.press(QStringLiteral("menu item"), QStringLiteral("Скрыть Quenlith")))
        return false;
    if (!runSideBySide(harness, pid, clock, measuredMs, run))
        return false;

    if (!harness.press(QStringLiteral("push button"), QStringLiteral("Остановить перевод"))
        || !harness.service().waitForClosed(connection, 10000))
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Measures the session island's CPU use."));
    parser.addHelpOption();
    const QCommandLineOption secondsOption(
        QStringLiteral("seconds"), QStringLiteral("Measured session time."), QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption runsOption(
        QStringLiteral("runs"), QStringLiteral("Runs, medians reported."), QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption silentOption(QStringLiteral("silent"), QStringLiteral("No tone on the microphone."));
    const QCommandLineOption programOption(QStringLiteral("program"), QStringLiteral("The program to measure."),
        QStringLiteral("PATH"), QStringLiteral(QUENLITH_PROGRAM));
    parser.addOptions({secondsOption, runsOption, silentOption, programOption});
    parser.process(app);
    bool ok = false;
    const double measured = parser.value(secondsOption).toDouble(&ok);
    if (!ok || measured < 1 || measured > 3600)
        return fail("--seconds takes a number of seconds from 1 to 3600");
    const int measuredMs = int(measured * 1000);
    const int runs = parser.value(runsOption).toInt(&ok);
    if (!ok || runs < 1 || runs > 20)
        return fail("--runs takes 1 to 20");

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

    std::vector<IslandRun> islands;
    bool ran = true;
    for (int run = 0; ran && run < runs; ++run) {
        islands.emplace_back();
        ran = runProgram(harness, parser.value(programOption), measuredMs, islands.back());
    }
    AuthKeychain().remove();
    if (!ran)
        return fail("a session did not run through");

    const char *backend = qgetenv("QT_QUICK_BACKEND").isEmpty() ? "" : " (QT_QUICK_BACKEND set)";
    std::printf("%d run(s) of a %.0f s session, microphone %s%s; each run's two sessions side by side\n", runs,
        measured, tone ? "fed a 440 Hz tone" : "silent", backend);
    std::vector<double> sessionCpu;
    std::vector<double> probeCpu;
    std::vector<double> added;
    for (std::size_t i = 0; i < islands.size(); ++i) {
        const IslandRun &island = islands[i];
        std::printf("run %zu:\n", i + 1);
        std::printf("  island shown (the program):       %6.2f %% of one core  [%s]\n", island.sessionCpu,
            qPrintable(island.sessionThreads));
        std::printf("  null overlay (session-probe):     %6.2f %% of one core  [%s]\n", island.probeCpu,
            qPrintable(island.probeThreads));
        std::printf("  the island adds:                  %6.2f %% of one core\n", island.sessionCpu - island.probeCpu);
        sessionCpu.push_back(island.sessionCpu);
        probeCpu.push_back(island.probeCpu);
        added.push_back(island.sessionCpu - island.probeCpu);
    }
    const double addedMedian = median(added);
    std::printf("median of %d run(s):\n", runs);
    std::printf("  island shown (the program):       %6.2f %% of one core\n", median(sessionCpu));
    std::printf("  null overlay (session-probe):     %6.2f %% of one core\n", median(probeCpu));
    std::printf("  the island adds:                  %6.2f %% of one core  (goal: at most 1, %s)\n", addedMedian,
        addedMedian <= 1 ? "met" : "missed");
    const IslandRun &last = islands.back();
    std::printf(
        "  program before the session:       %6.2f %%, GUI thread %.1f wakeups/s\n", last.idleCpu, last.idleWakeups);
    std::printf("  program after the stop:           %6.2f %%, GUI thread %.1f wakeups/s\n", last.stoppedCpu,
        last.stoppedWakeups);
    const bool quietAfterStop = std::all_of(islands.begin(), islands.end(),
        [](const IslandRun &island) { return island.stoppedWakeups < island.idleWakeups + leftoverWakeupsPerSecond; });
    std::printf("  after the stop: %s\n",
        quietAfterStop ? "no overlay timer runs" : "the GUI thread still wakes like a frame timer");
    return quietAfterStop ? 0 : 3;
}
