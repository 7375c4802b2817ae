// mainwindow-cpu: what the sign-in screen costs the program, shown and hidden, and how long after
// the start its first frame is on the screen.
//
//   bench/mainwindow-cpu.sh [--seconds N]                       (runs this under the test services)
//   build/bench/mainwindow-cpu [--seconds N] [--program PATH]   (when they already run)
//
// With nobody signed in, against the local backend double, it starts the program on the test
// desktop and times the first frame of the sign-in screen: from the start of the process until the
// header's accent-filled language button shows on the screen (polled every 5 ms; the loading view
// shows no such area). Then it measures the program's CPU use (user + system time of all threads
// over the measured wall time, in % of one core) and its GUI thread's wakeups per second for N
// seconds with the window shown, hides the window from its menu, and measures the same again.
// It exits 1 when a run fails and 3 when the hidden window still wakes like a frame timer.

#include "ProcessSample.h"
#include "ProgramHarness.h"
#include "WindowPicture.h"

#include "account/AuthKeychain.h"
#include "platform/x11/EwmhDisplay.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

#include <csignal>
#include <cstdio>

namespace {

// An idle window wakes a few times a second at most; a frame timer 20 to 30 times.
constexpr double frameTimerWakeupsPerSecond = 10;

int fail(const char *what)
{
    std::fprintf(stderr, "mainwindow-cpu: %s\n", what);
    return 1;
}

// The selected language button of the sign-in header: a solid accent area near the top-right
// corner of the window.
bool showsSignInHeader(QScreen &screen, const QRect &frame)
{
    return accentPixels(screenPicture(screen, QRect(frame.right() - 220, frame.top(), 220, 120))) >= 400;
}

struct Spell {
    double cpu = 0;
    double wakeups = 0;
    QString threads;
};

// The process's use over @p measuredMs after a settling pause, the doubles answering meanwhile.
Spell measure(qint64 pid, const QElapsedTimer &clock, int measuredMs)
{
    ProgramHarness::serve(3000);
    const Sample from = sample(pid, clock);
    ProgramHarness::serve(measuredMs);
    const Sample to = sample(pid, clock);
    return {cpuPercent(from, to), wakeupsPerSecond(from, to, pid), busiestThreads(from, to)};
}

struct WindowRun {
    double firstFrameMs = 0;
    Spell shown;
    Spell hidden;
};

bool runProgram(ProgramHarness &harness, const QString &program, int measuredMs, WindowRun &run)
{
    auto display = EwmhDisplay::open();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!display || !screen)
        return false;

    ProgramHarness::Launch launch;
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (!harness.launch(launch, program, {}, QProcess::ForwardedErrorChannel, 0))
        return false;
    const qint64 pid = launch.program.processId();
    QDeadlineTimer deadline(30000);
    bool drawn = false;
    while (!drawn && !deadline.hasExpired()) {
        if (const auto frame = mainWindowOf(*display, pid))
            drawn = showsSignInHeader(*screen, *frame);
        if (!drawn)
            ProgramHarness::serve(5);
    }
    if (!drawn) {
        std::fputs("mainwindow-cpu: no sign-in screen on the screen within 30 s\n", stderr);
        return false;
    }
    run.firstFrameMs = double(sinceStart.nsecsElapsed()) / 1e6;

    QElapsedTimer clock;
    clock.start();
    run.shown = measure(pid, clock, measuredMs);

    if (!harness.press(QStringLiteral("menu bar"), QStringLiteral("Quenlith"))
        || !harness.press(QStringLiteral("menu item"), QStringLiteral("Скрыть Quenlith"))) {
        std::fputs("mainwindow-cpu: could not hide the window from its menu\n", stderr);
        return false;
    }
    run.hidden = measure(pid, clock, measuredMs);

    ::kill(pid_t(pid), SIGTERM);
    return ProgramHarness::waitForEnd(launch.program, 15000) && launch.program.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Measures the sign-in screen's CPU use and first frame."));
    parser.addHelpOption();
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Measured time in each state."),
        QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption programOption(QStringLiteral("program"), QStringLiteral("The program to measure."),
        QStringLiteral("PATH"), QStringLiteral(QUENLITH_PROGRAM));
    parser.addOptions({secondsOption, programOption});
    parser.process(app);
    bool ok = false;
    const double measured = parser.value(secondsOption).toDouble(&ok);
    if (!ok || measured < 1 || measured > 3600)
        return fail("--seconds takes a number of seconds from 1 to 3600");

    if (!ProgramHarness::servicesAvailable())
        return fail("needs the test services: run bench/mainwindow-cpu.sh");
    ProgramHarness harness;
    QString error;
    if (!harness.start(QStringLiteral("cpu@example.org"), QStringLiteral("secret words"), &error))
        return fail(qPrintable(error));
    // Nobody signed in: the program opens on the sign-in screen.
    AuthKeychain().remove();

    WindowRun run;
    if (!runProgram(harness, parser.value(programOption), int(measured * 1000), run))
        return fail("the program did not show its sign-in screen, or did not end cleanly");

    std::printf("sign-in screen, %.0f s in each state\n", measured);
    std::printf("  first frame after the start:   %7.0f ms\n", run.firstFrameMs);
    std::printf("  window shown:                  %6.2f %% of one core, GUI thread %.1f wakeups/s  [%s]\n",
        run.shown.cpu, run.shown.wakeups, qPrintable(run.shown.threads));
    std::printf("  window hidden:                 %6.2f %% of one core, GUI thread %.1f wakeups/s  [%s]\n",
        run.hidden.cpu, run.hidden.wakeups, qPrintable(run.hidden.threads));
    const bool quietWhenHidden = run.hidden.wakeups < frameTimerWakeupsPerSecond;
    std::printf("  hidden: %s\n", quietWhenHidden ? "no timer runs" : "the GUI thread still wakes like a frame timer");
    return quietWhenHidden ? 0 : 3;
}
