// session-cpu: what a steady microphone session costs the program, side by side with `parec | pacat`
// moving the same audio at the same rates.
//
//   bench/session-cpu.sh [--seconds N] [--warmup N] [--runs N]     (runs this under the test services)
//   build/bench/session-cpu [...] [--probe PATH]                   (when they already run)
//
// Against the local backend and realtime doubles with a stored sign-in, the test microphone fed a
// steady tone, each run measures in turn:
//   1. session-probe: the program's model and session with the null overlay and no windows, the
//      microphone captured, sent, echoed back by the realtime double as translated speech and
//      played to the default sink;
//   2. `parec | pacat`: the default source recorded in the sample format, rate, channel count and
//      fragment size of the program's own capture stream, piped into a playback stream of the
//      program's playback sample type and rate, with its 100 ms target latency.
// The first --warmup seconds (start-up, the connection) are left out; N seconds are measured. The
// doubles answer inside this process, so their work never counts. It prints, per run and as the
// median over the runs: CPU seconds, % of one core, wake-ups a second (voluntary and involuntary
// context switches of every thread), the program's busiest threads, and the program's CPU against
// the pipe's with the goal of 1.5 times. Exit status: 0 within the goal, 3 above it, 1 on failure.

#include "ProcessSample.h"
#include "ProgramHarness.h"
#include "TestTone.h"

#include "account/AuthKeychain.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

constexpr double goalRatio = 1.5;
// The program's capture asks the server for fragments of this many frames; its playback stream
// holds this much audio ahead of the speakers.
constexpr int captureFragmentFrames = 2048;
constexpr int playbackLatencyMs = 100;

int fail(const QString &what)
{
    std::fprintf(stderr, "session-cpu: %s\n", qPrintable(what));
    return 1;
}

/** A stream's sample format as the sound server names it: "s16le 2ch 48000Hz". */
struct StreamSpec {
    QString format;
    int channels = 0;
    int rate = 0;

    [[nodiscard]] int bytesPerFrame() const
    {
        const int sample = format.startsWith(QLatin1String("s16")) ? 2 : format.startsWith(QLatin1String("u8")) ? 1 : 4;
        return sample * channels;
    }
    [[nodiscard]] qint64 bytesPerSecond() const { return qint64(bytesPerFrame()) * rate; }
    [[nodiscard]] QString text() const { return QStringLiteral("%1 %2ch %3Hz").arg(format).arg(channels).arg(rate); }

    static std::optional<StreamSpec> parse(const QString &text)
    {
        static const QRegularExpression form(QStringLiteral("^(\\S+) (\\d+)ch (\\d+)Hz$"));
        const QRegularExpressionMatch match = form.match(text.trimmed());
        if (!match.hasMatch())
            return std::nullopt;
        return StreamSpec {match.captured(1), match.captured(2).toInt(), match.captured(3).toInt()};
    }
};

/** The sample format of the first source output (@p kind "source-outputs") or sink input of @p pid. */
std::optional<StreamSpec> streamSpecOf(qint64 pid, const QString &kind)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("--format=json"), QStringLiteral("list"), kind});
    if (!ProgramHarness::waitForEnd(pactl, 5000) || pactl.exitCode() != 0)
        return std::nullopt;
    const QJsonArray streams = QJsonDocument::fromJson(pactl.readAllStandardOutput()).array();
    for (const QJsonValue &stream : streams) {
        const QJsonObject object = stream.toObject();
        const QString owner = object.value(QLatin1String("properties"))
                                  .toObject()
                                  .value(QLatin1String("application.process.id"))
                                  .toString();
        if (owner == QString::number(pid))
            return StreamSpec::parse(object.value(QLatin1String("sample_specification")).toString());
    }
    return std::nullopt;
}

/** CPU and wake-ups of a set of processes over the measured time. */
struct Figures {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    double wakeups = 0;
    QString threads;

    [[nodiscard]] double cpuPercent() const { return wallSeconds > 0 ? 100.0 * cpuSeconds / wallSeconds : 0; }
    [[nodiscard]] double wakeupsPerSecond() const { return wallSeconds > 0 ? wakeups / wallSeconds : 0; }
};

Figures figuresOf(const std::vector<Sample> &from, const std::vector<Sample> &to)
{
    Figures figures;
    const double tick = double(::sysconf(_SC_CLK_TCK));
    for (size_t i = 0; i < from.size(); ++i) {
        figures.cpuSeconds += double(to[i].ticks() - from[i].ticks()) / tick;
        figures.wakeups += double(allWakeups(from[i], to[i]));
        figures.wallSeconds = std::max(figures.wallSeconds, seconds(from[i], to[i]));
    }
    return figures;
}

struct ProbeRun {
    Figures figures;
    StreamSpec capture;
    StreamSpec playback;
    int framesSent = 0;
};

bool runProbe(ProgramHarness &harness, const QString &probe, int warmupMs, int measuredMs, ProbeRun &run)
{
    ProgramHarness::Launch launch;
    const int connections = harness.service().connectionCount();
    const QString length = QString::number(double(warmupMs + measuredMs + 3000) / 1000.0);
    // Its JSON lines are not wanted here; its warnings are.
    if (!harness.launch(launch, probe, {QStringLiteral("--seconds"), length}, QProcess::ForwardedErrorChannel))
        return false;
    if (!harness.service().waitForConnections(connections + 1, 15000))
        return false;
    const qint64 pid = launch.program.processId();
    QElapsedTimer clock;
    clock.start();
    ProgramHarness::serve(warmupMs);
    const auto capture = streamSpecOf(pid, QStringLiteral("source-outputs"));
    const auto playback = streamSpecOf(pid, QStringLiteral("sink-inputs"));
    if (!capture || !playback) {
        std::fprintf(stderr, "session-cpu: the probe's %s stream was not found\n", capture ? "playback" : "capture");
        ::kill(pid_t(pid), SIGTERM);
        ProgramHarness::waitForEnd(launch.program, 15000);
        return false;
    }
    run.capture = *capture;
    run.playback = *playback;
    const int framesBefore = int(harness.service().connection().frames.size());
    const Sample from = sample(pid, clock);
    ProgramHarness::serve(measuredMs);
    const Sample to = sample(pid, clock);
    run.framesSent = int(harness.service().connection().frames.size()) - framesBefore;
    run.figures = figuresOf({from}, {to});
    run.figures.threads = busiestThreads(from, to);
    return ProgramHarness::waitForEnd(launch.program, 30000) && launch.program.exitCode() == 0;
}

// parec records exactly what the program records; pacat plays the program's playback sample type
// and rate, with as many channels as take the bytes parec delivers (or, where no whole channel count
// does, at the rate that does), so that neither end waits on the other or drops audio.
QStringList playbackArguments(const StreamSpec &capture, const StreamSpec &playback, StreamSpec &played)
{
    played = playback;
    const qint64 perChannel = qint64(playback.bytesPerFrame() / std::max(playback.channels, 1)) * playback.rate;
    if (perChannel > 0 && capture.bytesPerSecond() % perChannel == 0) {
        played.channels = int(capture.bytesPerSecond() / perChannel);
    } else {
        played.channels = 1;
        played.rate = int(capture.bytesPerSecond() / (playback.bytesPerFrame() / std::max(playback.channels, 1)));
    }
    return {QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--format=") + played.format,
        QStringLiteral("--rate=%1").arg(played.rate), QStringLiteral("--channels=%1").arg(played.channels),
        QStringLiteral("--latency-msec=%1").arg(playbackLatencyMs)};
}

bool runPipe(const StreamSpec &capture, const StreamSpec &playback, int warmupMs, int measuredMs, Figures &figures,
    StreamSpec &played)
{
    QProcess parec;
    QProcess pacat;
    parec.setStandardOutputProcess(&pacat);
    parec.setProcessChannelMode(QProcess::SeparateChannels);
    pacat.setProcessChannelMode(QProcess::ForwardedChannels);
    pacat.start(QStringLiteral("pacat"), playbackArguments(capture, playback, played));
    parec.start(QStringLiteral("parec"),
        {QStringLiteral("--raw"), QStringLiteral("--format=") + capture.format,
            QStringLiteral("--rate=%1").arg(capture.rate), QStringLiteral("--channels=%1").arg(capture.channels),
            QStringLiteral("--latency=%1").arg(captureFragmentFrames * capture.bytesPerFrame())});
    if (!parec.waitForStarted(5000) || !pacat.waitForStarted(5000))
        return false;
    const std::vector<qint64> pids {parec.processId(), pacat.processId()};
    QElapsedTimer clock;
    clock.start();
    ProgramHarness::serve(warmupMs);
    std::vector<Sample> from;
    for (const qint64 pid : pids)
        from.push_back(sample(pid, clock));
    ProgramHarness::serve(measuredMs);
    std::vector<Sample> to;
    for (const qint64 pid : pids)
        to.push_back(sample(pid, clock));
    const bool ran = parec.state() == QProcess::Running && pacat.state() == QProcess::Running;
    figures = figuresOf(from, to);
    parec.terminate();
    ProgramHarness::waitForEnd(parec, 5000);
    pacat.closeWriteChannel();
    ProgramHarness::waitForEnd(pacat, 5000);
    return ran;
}

void printRow(const char *name, const Figures &figures)
{
    std::printf("  %-26s %8.2f s %8.2f %% %10.1f /s\n", name, figures.cpuSeconds, figures.cpuPercent(),
        figures.wakeupsPerSecond());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Measures a steady session's CPU use against parec | pacat."));
    parser.addHelpOption();
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Measured time of each run."),
        QStringLiteral("N"), QStringLiteral("60"));
    const QCommandLineOption warmupOption(
        QStringLiteral("warmup"), QStringLiteral("Start-up time left out."), QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of both, medians reported."),
        QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption probeOption(QStringLiteral("probe"), QStringLiteral("The session-probe to measure."),
        QStringLiteral("PATH"), QStringLiteral(QUENLITH_SESSION_PROBE));
    parser.addOptions({secondsOption, warmupOption, runsOption, probeOption});
    parser.process(app);
    bool secondsOk = false;
    bool warmupOk = false;
    bool runsOk = false;
    const double measured = parser.value(secondsOption).toDouble(&secondsOk);
    const double warmup = parser.value(warmupOption).toDouble(&warmupOk);
    const int runs = parser.value(runsOption).toInt(&runsOk);
    if (!secondsOk || measured < 1 || measured > 3600)
        return fail(QStringLiteral("--seconds takes a number of seconds from 1 to 3600"));
    if (!warmupOk || warmup < 1 || warmup > 600)
        return fail(QStringLiteral("--warmup takes a number of seconds from 1 to 600"));
    if (!runsOk || runs < 1 || runs > 50)
        return fail(QStringLiteral("--runs takes a count from 1 to 50"));
    const int measuredMs = int(measured * 1000);
    const int warmupMs = int(warmup * 1000);

    if (!ProgramHarness::servicesAvailable() || qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return fail(QStringLiteral("needs the test services: run bench/session-cpu.sh"));
    ProgramHarness harness;
    QString error;
    if (!harness.start(QStringLiteral("cpu@example.org"), QStringLiteral("secret words"), &error))
        return fail(error);
    const TestTone tone;
    if (!tone.isPlaying())
        return fail(QStringLiteral("could not play a tone into the test microphone (pactl load-module module-sine)"));

    std::vector<double> programCpu, programWakeups, pipeCpu, pipeWakeups, ratios;
    std::printf(
        "steady microphone session, %d run(s) of %.0f s after %.0f s of start-up, microphone fed a 440 Hz tone\n", runs,
        measured, warmup);
    int status = 0;
    for (int run = 1; run <= runs && status == 0; ++run) {
        ProbeRun probe;
        if (!runProbe(harness, parser.value(probeOption), warmupMs, measuredMs, probe)) {
            status = fail(QStringLiteral("session-probe's session did not run through"));
            break;
        }
        Figures pipe;
        StreamSpec played;
        if (!runPipe(probe.capture, probe.playback, warmupMs, measuredMs, pipe, played)) {
            status = fail(QStringLiteral("parec | pacat did not run through"));
            break;
        }
        const double ratio = pipe.cpuSeconds > 0 ? probe.figures.cpuSeconds / pipe.cpuSeconds : 0;
        std::printf("run %d: capture %s, playback %s (pacat: %s), %.1f audio frames/s sent\n", run,
            qPrintable(probe.capture.text()), qPrintable(probe.playback.text()), qPrintable(played.text()),
            double(probe.framesSent) / probe.figures.wallSeconds);
        std::printf("  %-26s %10s %10s %12s\n", "", "CPU", "of a core", "wake-ups");
        printRow("program (session-probe)", probe.figures);
        printRow("parec | pacat", pipe);
        std::printf("  ratio %.2f; program threads: %s\n", ratio, qPrintable(probe.figures.threads));
        std::fflush(stdout);
        programCpu.push_back(probe.figures.cpuPercent());
        programWakeups.push_back(probe.figures.wakeupsPerSecond());
        pipeCpu.push_back(pipe.cpuPercent());
        pipeWakeups.push_back(pipe.wakeupsPerSecond());
        ratios.push_back(ratio);
    }
    AuthKeychain().remove();
    if (status != 0)
        return status;

    const double ratio = median(ratios);
    std::printf("median of %d run(s):\n", runs);
    std::printf("  %-26s %8.2f %% of a core %10.1f wake-ups/s\n", "program (session-probe)", median(programCpu),
        median(programWakeups));
    std::printf(
        "  %-26s %8.2f %% of a core %10.1f wake-ups/s\n", "parec | pacat", median(pipeCpu), median(pipeWakeups));
    std::printf("  program / pipe: %.2f (goal: at most %.1f) %s\n", ratio, goalRatio,
        ratio <= goalRatio ? "within the goal" : "above the goal");
    return ratio <= goalRatio ? 0 : 3;
}
