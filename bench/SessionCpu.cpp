// session-cpu: what a steady microphone session costs the program, side by side with the plainest
// script of the same protocol and with `parec | pacat` moving the same audio at the same rates.
//
//   bench/session-cpu.sh [--seconds N] [--warmup N] [--runs N]     (runs this under the test services)
//   build/bench/session-cpu [...] [--probe PATH]                   (when they already run)
//
// Against the local backend and realtime doubles with a stored sign-in, the test microphone fed a
// steady tone, each run measures, all three at once over the same seconds:
//   1. session-probe: the program's model and session with the null overlay and no windows, the
//      microphone captured, sent, echoed back by the realtime double as translated speech and
//      played to the default sink;
//   2. `parec | node node-client.js | pacat`: a Node script of the same protocol against the same
//      double (TLS WebSocket, JSON and base64 both ways, the same appends), its deltas played;
//   3. `parec | pacat`: the default source recorded in the sample format, rate, channel count and
//      fragment size of the program's own capture stream, piped into a playback stream of the
//      program's playback sample type and rate, with its 100 ms target latency.
// Measured one after the other, the figures move with the machine's load; side by side they share
// it. The first --warmup seconds (start-up, the connections) are left out; N seconds are measured.
// The doubles answer inside this process, so their work never counts. It prints, per run and as
// the median over the runs: CPU seconds, % of one core, wake-ups a second (voluntary and
// involuntary context switches of every thread), the program's busiest threads, and the program's
// CPU against the script's (goal: at most 0.5 times) and the pipe's. Exit status: 0 within the
// goal, 3 above it, 1 on failure.

#include "ProcessSample.h"
#include "ProgramHarness.h"
#include "RealtimeServiceDouble.h"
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

constexpr double goalRatio = 0.5;
// Thread wake-ups of the program, all threads together, for each chunk it sends.
constexpr double goalWakeupsPerChunk = 5;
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
    double preemptions = 0;
    QString threads;
    QString wakers;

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
        figures.preemptions += double(allPreemptions(from[i], to[i]));
        figures.wallSeconds = std::max(figures.wallSeconds, seconds(from[i], to[i]));
    }
    return figures;
}

// For the pipe: parec records exactly what the program records; pacat plays the program's playback
// sample type and rate, with as many channels as take the bytes parec delivers (or, where no whole
// channel count does, at the rate that does), so that neither end waits on the other or drops audio.
StreamSpec pipePlayback(const StreamSpec &capture, const StreamSpec &playback)
{
    StreamSpec played = playback;
    const qint64 perChannel = qint64(playback.bytesPerFrame() / std::max(playback.channels, 1)) * playback.rate;
    if (perChannel > 0 && capture.bytesPerSecond() % perChannel == 0) {
        played.channels = int(capture.bytesPerSecond() / perChannel);
    } else {
        played.channels = 1;
        played.rate = int(capture.bytesPerSecond() / (playback.bytesPerFrame() / std::max(playback.channels, 1)));
    }
    return played;
}

// The script records and plays the protocol's own audio, as a script would: what it appends and what
// the deltas carry, played as it comes.
const StreamSpec wireAudio {QStringLiteral("s16le"), 1, 24000};
constexpr int wireAppendBytes = 2048;

/** `parec | [FILTER |] pacat` in the formats given, while it lives. */
class Pipeline
{
public:
    /** @brief Records @p record in fragments of @p fragmentBytes and plays @p play. */
    Pipeline(const StreamSpec &record, int fragmentBytes, const StreamSpec &play, const QStringList &filter)
        : m_played(play)
    {
        m_record.setProcessChannelMode(QProcess::SeparateChannels);
        m_play.setProcessChannelMode(QProcess::ForwardedChannels);
        if (!filter.isEmpty()) {
            m_filter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_record.setStandardOutputProcess(&m_filter);
            m_filter.setStandardOutputProcess(&m_play);
        } else {
            m_record.setStandardOutputProcess(&m_play);
        }
        m_play.start(QStringLiteral("pacat"),
            {QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--format=") + play.format,
                QStringLiteral("--rate=%1").arg(play.rate), QStringLiteral("--channels=%1").arg(play.channels),
                QStringLiteral("--latency-msec=%1").arg(playbackLatencyMs)});
        if (!filter.isEmpty())
            m_filter.start(filter.first(), filter.mid(1));
        m_record.start(QStringLiteral("parec"),
            {QStringLiteral("--raw"), QStringLiteral("--format=") + record.format,
                QStringLiteral("--rate=%1").arg(record.rate), QStringLiteral("--channels=%1").arg(record.channels),
                QStringLiteral("--latency=%1").arg(fragmentBytes)});
        m_filtered = !filter.isEmpty();
    }
    ~Pipeline()
    {
        m_record.terminate();
        ProgramHarness::waitForEnd(m_record, 5000);
        if (m_filtered) {
            m_filter.terminate();
            ProgramHarness::waitForEnd(m_filter, 5000);
        }
        m_play.closeWriteChannel();
        ProgramHarness::waitForEnd(m_play, 5000);
    }
    Pipeline(const Pipeline &) = delete;
    Pipeline &operator=(const Pipeline &) = delete;

    [[nodiscard]] bool started()
    {
        return m_record.waitForStarted(5000) && m_play.waitForStarted(5000)
            && (!m_filtered || m_filter.waitForStarted(5000));
    }
    [[nodiscard]] bool running() const
    {
        return m_record.state() == QProcess::Running && m_play.state() == QProcess::Running
            && (!m_filtered || m_filter.state() == QProcess::Running);
    }
    [[nodiscard]] std::vector<qint64> pids() const
    {
        std::vector<qint64> pids {m_record.processId(), m_play.processId()};
        if (m_filtered)
            pids.push_back(m_filter.processId());
        return pids;
    }
    [[nodiscard]] const StreamSpec &played() const { return m_played; }

private:
    QProcess m_record;
    QProcess m_filter;
    QProcess m_play;
    StreamSpec m_played;
    bool m_filtered = false;
};

std::vector<Sample> samplesOf(const std::vector<qint64> &pids, const QElapsedTimer &clock)
{
    std::vector<Sample> samples;
    for (const qint64 pid : pids)
        samples.push_back(sample(pid, clock));
    return samples;
}

struct Run {
    Figures program;
    Figures script;
    Figures pipe;
    StreamSpec capture;
    StreamSpec playback;
    StreamSpec played;
    double programFramesPerSecond = 0;
    double scriptFramesPerSecond = 0;
};

/** One run: the probe's session, then beside it the script's and the pipe's, measured together. */
bool measureSideBySide(ProgramHarness &harness, const QString &probe, int warmupMs, int measuredMs, Run &run)
{
    constexpr int settleMs = 3000;
    ProgramHarness::Launch launch;
    const int probeConnection = harness.service().connectionCount();
    const QString length = QString::number(double(warmupMs + settleMs + measuredMs + 3000) / 1000.0);
    // Its JSON lines are not wanted here; its warnings are.
    if (!harness.launch(launch, probe, {QStringLiteral("--seconds"), length}, QProcess::ForwardedErrorChannel))
        return false;
    if (!harness.service().waitForConnections(probeConnection + 1, 15000))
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

    const QString host = harness.service().hostAndPort();
    const int scriptConnection = harness.service().connectionCount();
    Pipeline script(wireAudio, wireAppendBytes, wireAudio,
        {QStringLiteral("node"), QStringLiteral(QUENLITH_NODE_CLIENT), host.section(u':', 0, 0), host.section(u':', 1),
            RealtimeServiceDouble::caFile(), QString::number(wireAppendBytes)});
    Pipeline pipe(*capture, captureFragmentFrames * capture->bytesPerFrame(), pipePlayback(*capture, *playback), {});
    if (!script.started() || !pipe.started() || !harness.service().waitForConnections(scriptConnection + 1, 15000)) {
        std::fprintf(stderr, "session-cpu: the script or the pipe did not start\n");
        return false;
    }
    ProgramHarness::serve(settleMs);
    const auto framesOf
        = [&harness](int connection) { return int(harness.service().connection(connection).frames.size()); };
    const int programFramesBefore = framesOf(probeConnection);
    const int scriptFramesBefore = framesOf(scriptConnection);
    const std::vector<Sample> programFrom = samplesOf({pid}, clock);
    const std::vector<Sample> scriptFrom = samplesOf(script.pids(), clock);
    const std::vector<Sample> pipeFrom = samplesOf(pipe.pids(), clock);
    ProgramHarness::serve(measuredMs);
    const std::vector<Sample> programTo = samplesOf({pid}, clock);
    const std::vector<Sample> scriptTo = samplesOf(script.pids(), clock);
    const std::vector<Sample> pipeTo = samplesOf(pipe.pids(), clock);
    run.program = figuresOf(programFrom, programTo);
    run.program.threads = busiestThreads(programFrom.front(), programTo.front());
    run.program.wakers = busiestThreads(programFrom.front(), programTo.front(), ThreadMeasure::wakeups);
    run.script = figuresOf(scriptFrom, scriptTo);
    run.pipe = figuresOf(pipeFrom, pipeTo);
    run.played = pipe.played();
    run.programFramesPerSecond = double(framesOf(probeConnection) - programFramesBefore) / run.program.wallSeconds;
    run.scriptFramesPerSecond = double(framesOf(scriptConnection) - scriptFramesBefore) / run.script.wallSeconds;
    if (!script.running() || !pipe.running()) {
        std::fprintf(stderr, "session-cpu: the script or the pipe ended early\n");
        return false;
    }
    return ProgramHarness::waitForEnd(launch.program, 30000) && launch.program.exitCode() == 0;
}

void printRow(const char *name, const Figures &figures)
{
    std::printf("  %-34s %8.2f s %8.2f %% %10.1f /s\n", name, figures.cpuSeconds, figures.cpuPercent(),
        figures.wakeupsPerSecond());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Measures a steady session's CPU use against a Node script and parec | pacat."));
    parser.addHelpOption();
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Measured time of each run."),
        QStringLiteral("N"), QStringLiteral("60"));
    const QCommandLineOption warmupOption(
        QStringLiteral("warmup"), QStringLiteral("Start-up time left out."), QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of the three, medians reported."),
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

    std::vector<double> programCpu, programWakeups, scriptCpu, scriptWakeups, pipeCpu, pipeWakeups, ratios, pipeRatios,
        wakeupsPerChunk, preemptionsPerChunk;
    std::printf("steady microphone session, %d run(s) of %.0f s after %.0f s of start-up, microphone fed a 440 Hz "
                "tone; the three measured side by side\n",
        runs, measured, warmup);
    int status = 0;
    for (int run = 1; run <= runs && status == 0; ++run) {
        Run figures;
        if (!measureSideBySide(harness, parser.value(probeOption), warmupMs, measuredMs, figures)) {
            status = fail(QStringLiteral("the side-by-side run did not run through"));
            break;
        }
        const double ratio = figures.script.cpuSeconds > 0 ? figures.program.cpuSeconds / figures.script.cpuSeconds : 0;
        const double pipeRatio = figures.pipe.cpuSeconds > 0 ? figures.program.cpuSeconds / figures.pipe.cpuSeconds : 0;
        std::printf("run %d: capture %s, playback %s (pacat: %s), appends sent a second: program %.1f, script %.1f\n",
            run, qPrintable(figures.capture.text()), qPrintable(figures.playback.text()),
            qPrintable(figures.played.text()), figures.programFramesPerSecond, figures.scriptFramesPerSecond);
        std::printf("  %-34s %10s %10s %12s\n", "", "CPU", "of a core", "wake-ups");
        printRow("program (session-probe)", figures.program);
        printRow("parec | node node-client.js | pacat", figures.script);
        printRow("parec | pacat", figures.pipe);
        const double chunks = figures.programFramesPerSecond * figures.program.wallSeconds;
        const double perChunk = chunks > 0 ? figures.program.wakeups / chunks : 0;
        const double preemptedPerChunk = chunks > 0 ? figures.program.preemptions / chunks : 0;
        std::printf("  program / script %.2f, program / pipe %.2f, program wake-ups a chunk %.1f (%.1f of them "
                    "preemptions); threads: %s\n",
            ratio, pipeRatio, perChunk, preemptedPerChunk, qPrintable(figures.program.threads));
        std::printf("  program wake-ups by thread: %s\n", qPrintable(figures.program.wakers));
        std::fflush(stdout);
        programCpu.push_back(figures.program.cpuPercent());
        programWakeups.push_back(figures.program.wakeupsPerSecond());
        scriptCpu.push_back(figures.script.cpuPercent());
        scriptWakeups.push_back(figures.script.wakeupsPerSecond());
        pipeCpu.push_back(figures.pipe.cpuPercent());
        pipeWakeups.push_back(figures.pipe.wakeupsPerSecond());
        ratios.push_back(ratio);
        pipeRatios.push_back(pipeRatio);
        wakeupsPerChunk.push_back(perChunk);
        preemptionsPerChunk.push_back(preemptedPerChunk);
    }
    AuthKeychain().remove();
    if (status != 0)
        return status;

    const double ratio = median(ratios);
    std::printf("median of %d run(s):\n", runs);
    std::printf("  %-34s %8.2f %% of a core %10.1f wake-ups/s\n", "program (session-probe)", median(programCpu),
        median(programWakeups));
    std::printf("  %-34s %8.2f %% of a core %10.1f wake-ups/s\n", "parec | node node-client.js | pacat",
        median(scriptCpu), median(scriptWakeups));
    std::printf(
        "  %-34s %8.2f %% of a core %10.1f wake-ups/s\n", "parec | pacat", median(pipeCpu), median(pipeWakeups));
    std::printf("  program / script: %.2f (goal: at most %.1f) %s; program / pipe: %.2f\n", ratio, goalRatio,
        ratio <= goalRatio ? "within the goal" : "above the goal", median(pipeRatios));
    const double perChunk = median(wakeupsPerChunk);
    std::printf("  program wake-ups a chunk sent: %.1f (goal: at most %.0f) %s; %.1f of them preemptions of a "
                "thread that was running\n",
        perChunk, goalWakeupsPerChunk, perChunk <= goalWakeupsPerChunk ? "within the goal" : "above the goal",
        median(preemptionsPerChunk));
    return ratio <= goalRatio && perChunk <= goalWakeupsPerChunk ? 0 : 3;
}
