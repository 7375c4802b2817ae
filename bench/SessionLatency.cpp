// session-latency: how long the engine's data path takes in both directions, in a real session.
//
//   bench/latency.sh [--seconds N] [--measure-only]          (runs this under the test services)
//   build/bench/session-latency [--seconds N] [--measure-only]   (when they already run)
//
// The engine's model runs one sync-mode session with its real parts: the microphone capture of the
// test sound server (fed a steady tone, so that it never falls into standby), the realtime client
// against the local realtime double on 127.0.0.1, and the player into the test server's speakers.
// The double answers every appended chunk at once with a translated chunk of the same length.
// After a warm-up of 2 s it measures for N seconds (default 60):
//   capture:  a chunk leaves the chunker -> its append frame is received by the double. The far end
//             is the double's receipt rather than the client socket's bytesWritten: it needs no seam
//             in the engine, and it comes later (past the kernel's loopback and the double's TLS
//             and WebSocket decoding), so it bounds the write from above. Goal: p99 within 2 ms.
//   playback: a translated chunk reaches the engine's player (inside the client's delivery of the
//             delta, right after decoding) -> its last sample played, as the sound server dates it
//             on a monitor of the speakers (from the server's raw timing reports, see SinkMonitor).
//             Goal: p99 within 100 ms plus the chunk's own length.
// It prints chunk length, count, p50, p99 and max of both, and PASS or FAIL against the goals.
// Exits 0 when both goals hold, 3 when one is missed, 1 when the run could not measure; with
// --measure-only it exits 0 whenever the run measured, whatever the figures. --trace FILE writes
// every chunk's marks, for a look at how the times move during the run.

#include "LatencyRecorder.h"
#include "MarkerService.h"
#include "MicTone.h"
#include "ProbedSessionComponents.h"
#include "SinkMonitor.h"
#include "WakeLateness.h"

#include "engine/AppState.h"
#include "engine/ClientSecretProvider.h"
#include "engine/SystemSessionComponents.h"
#include "engine/TabLister.h"
#include "engine/UsageUploader.h"
#include "platform/core/Config.h"
#include "platform/core/PlatformLogging.h"
#include "platform/core/QtMainScheduler.h"
#include "platform/core/RunningApplicationSource.h"
#include "platform/core/SystemClock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// The program's log lines go to the terminal beside the measurements, not to the diagnostic log.
void printLogLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (isProgramLogCategory(context.category))
        std::fprintf(stderr, "  log: %s\n", qPrintable(message));
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

constexpr double warmUpSeconds = 2;
// Long enough for the window's last chunks to come back and play before the session stops.
constexpr int drainMs = 1500;
constexpr double captureGoalMs = 2;
constexpr double playbackAllowanceMs = 100;
constexpr int chunkRate = 24000;

class InstantSecrets final : public ClientSecretProvider
{
public:
    void requestClientSecret(TranslationMode, const QString &, const QString &, Completion completion) override
    {
        QtMainScheduler::shared().async([completion = std::move(completion)] {
            completion(ClientSecretOutcome {QStringLiteral("latency"), {}});
        });
    }
};

class NoUploads final : public UsageUploader
{
public:
    void uploadTranslationSessions(const QList<TranslationSessionRecord> &, Completion completion) override
    {
        QtMainScheduler::shared().async([completion = std::move(completion)] { completion(std::nullopt); });
    }
};

class NoApplications final : public RunningApplicationSource
{
public:
    QList<Candidate> runningApplications() override { return {}; }
};

void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool runUntil(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        runFor(20);
    }
    return true;
}

int fail(const QString &what)
{
    std::fprintf(stderr, "session-latency: %s\n", qPrintable(what));
    return 1;
}

QString figures(const LatencyRecorder::Summary &summary)
{
    return QStringLiteral("%1 chunks  p50 %2 ms  p99 %3 ms  max %4 ms")
        .arg(summary.count)
        .arg(summary.p50Ms, 0, 'f', 3)
        .arg(summary.p99Ms, 0, 'f', 3)
        .arg(summary.maxMs, 0, 'f', 3);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Capture and playback latency of a session on the test services"));
    parser.addHelpOption();
    const QCommandLineOption secondsOption(
        QStringLiteral("seconds"), QStringLiteral("Seconds measured (default 60)."), QStringLiteral("N"), "60");
    const QCommandLineOption measureOnlyOption(
        QStringLiteral("measure-only"), QStringLiteral("Exit 0 whenever the run measured, whatever the figures."));
    const QCommandLineOption traceOption(QStringLiteral("trace"),
        QStringLiteral("Write every chunk's marks to FILE (ms since the session's start)."), QStringLiteral("FILE"));
    parser.addOptions({secondsOption, measureOnlyOption, traceOption});
    parser.process(app);
    bool valid = false;
    const double seconds = parser.value(secondsOption).toDouble(&valid);
    if (!valid || seconds <= 0 || seconds > 3600)
        return fail(QStringLiteral("--seconds takes a number of seconds from 0 to 3600"));

    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::fputs(
            "session-latency: needs the test services (bench/latency.sh or scripts/with-test-services.sh)\n", stderr);
        return 77;
    }
    Config config = Config::defaults();
    config.extraCAFile = MarkerService::caFile();
    QString error;
    if (!config.installExtraCertificateAuthorities(&error))
        return fail(error);

    const auto layout = SinkMonitor::discover(&error);
    if (!layout)
        return fail(error);

    LatencyRecorder recorder;
    MarkerService service(recorder);
    if (!service.start(&error))
        return fail(QStringLiteral("realtime double: ") + error);
    MicTone tone;
    if (!tone.start(layout->microphoneSink, &error))
        return fail(error);
    SinkMonitor monitor;
    int burstsHeard = 0;
    const bool monitoring = monitor.start(
        *layout,
        [&recorder, &burstsHeard](const BurstEndDetector::Burst &burst) {
            ++burstsHeard;
            recorder.chunkPlayed(burst.endAt, burst.seenAt, MarkerService::codeOfBurst(burst.seconds));
        },
        &error);
    if (!monitoring)
        return fail(error);

    InstantSecrets secrets;
    NoUploads uploads;
    NoApplications applications;
    SystemSessionComponents system(service.hostAndPort(), QtMainScheduler::shared());
    ProbedSessionComponents components(system, recorder);
    TabLister tabs([](const QStringList &) { return QByteArray(); }, QtMainScheduler::shared());
    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.filePath(QStringLiteral("Quenlith.conf")), QSettings::IniFormat);
    qInstallMessageHandler(printLogLine);
    AppState model(AppState::Services {secrets, uploads, components, SystemClock::shared(), QtMainScheduler::shared(),
        settings, applications, tabs, nullptr});
    model.setSelectedSourceID(QStringLiteral("mic"));
    model.setTargetLanguage(QStringLiteral("German"));

    WakeLateness wakes;
    const LatencyRecorder::Nanos origin = LatencyRecorder::now();
    model.toggle();
    const bool listening = runUntil(
        [&model] { return model.status() == EngineStatus::listening || model.status() == EngineStatus::translating; },
        15000);
    if (!listening)
        return fail(QStringLiteral("the session did not start: ") + model.errorMessage());
    const LatencyRecorder::Nanos from = LatencyRecorder::now() + LatencyRecorder::Nanos(warmUpSeconds * 1e9);
    runFor(int((warmUpSeconds + seconds) * 1000));
    const LatencyRecorder::Nanos until = LatencyRecorder::now();
    runFor(drainMs);
    const QString sessionError = model.errorMessage();
    const bool stillRunning = model.isRunning();
    recorder.sessionStopping(LatencyRecorder::now());
    model.toggle();
    runFor(1000);
    monitor.stop();
    tone.stop();
    wakes.stop();

    if (parser.isSet(traceOption)) {
        QFile file(parser.value(traceOption));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(recorder.trace(origin)) < 0)
            return fail(QStringLiteral("cannot write ") + file.fileName());
    }
    if (!stillRunning || !sessionError.isEmpty())
        return fail(QStringLiteral("the session ended early: ") + sessionError);
    const LatencyRecorder::Report report = recorder.report(from, until);
    if (!report.problem.isEmpty())
        return fail(report.problem + QStringLiteral(" (%1 chunk ends heard)").arg(burstsHeard));
    if (report.capture.count == 0 || report.playback.count == 0)
        return fail(QStringLiteral("nothing was measured"));

    const qsizetype chunkFrames = report.chunkBytes / 2;
    const double chunkMs = double(chunkFrames) * 1000.0 / chunkRate;
    const double playbackGoalMs = playbackAllowanceMs + chunkMs;
    const bool captureHolds = report.capture.p99Ms <= captureGoalMs;
    const bool playbackHolds = report.playback.p99Ms <= playbackGoalMs;
    const auto verdict = [](bool holds) { return holds ? "PASS" : "FAIL"; };

    std::printf("session-latency on %s: %.0f s measured after a %.0f s warm-up; chunks of %.1f ms (%lld frames at "
                "24 kHz)\n",
        qPrintable(layout->serverName), seconds, warmUpSeconds, chunkMs, static_cast<long long>(chunkFrames));
    std::printf("capture   chunk leaves the chunker -> its frame received by the realtime double\n"
                "          %s   goal p99 <= %.1f ms: %s\n"
                "          of which from the chunker to the hand-over to the client: %s\n",
        qPrintable(figures(report.capture)), captureGoalMs, verdict(captureHolds),
        qPrintable(figures(report.captureIntake)));
    const LatencyRecorder::Summary lateness = wakes.summary(from, until);
    std::printf(
        "          meanwhile a plain thread woke from a 10 ms sleep late by: p50 %.3f ms  p99 %.3f ms  max %.3f ms\n",
        lateness.p50Ms, lateness.p99Ms, lateness.maxMs);
    const LatencyRecorder::Summary handOvers = wakes.handOverSummary(from, until);
    std::printf("          and a token it then handed to a waiting thread took until that thread ran: p50 %.3f ms  "
                "p99 %.3f ms  max %.3f ms (the path above has three such hand-overs)\n",
        handOvers.p50Ms, handOvers.p99Ms, handOvers.maxMs);
    std::printf("playback  translated chunk reaches the player -> its last sample played (sound server's timing)\n"
                "          %s   goal p99 <= %.1f ms (100 ms + the chunk's %.1f ms): %s\n",
        qPrintable(figures(report.playback)), playbackGoalMs, chunkMs, verdict(playbackHolds));
    std::printf(
        "          the same ends as their data reached this process: %s\n", qPrintable(figures(report.playbackSeen)));
    if (report.firstPlaybackMs)
        std::printf("          the first chunk, which opens the playback stream: %.3f ms\n", *report.firstPlaybackMs);
    if (report.brokenEnds > 0 || report.missedEnds > 0)
        std::printf("          dropouts: %d chunk ends heard cut short, %d chunk ends not heard (left out above)\n",
            report.brokenEnds, report.missedEnds);
    if (const auto lead = monitor.greatestLeadMs(from, until))
        std::printf("          monitor dated by %d raw timing reports of the server; its data arrived at most %.1f ms "
                    "before the date of its last sample\n",
            monitor.timingReports(), *lead);
    if (monitor.undatedReads() > 0)
        std::printf(
            "          %d monitor reads had no server timing and were dated when read\n", monitor.undatedReads());
    std::printf("RESULT: %s\n", verdict(captureHolds && playbackHolds));
    std::fflush(stdout);

    if (parser.isSet(measureOnlyOption))
        return 0;
    return captureHolds && playbackHolds ? 0 : 3;
}
