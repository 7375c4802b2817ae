// Drives the audio classes from the command line for checks from outside the test suite:
//   audio-probe capture --source mic|system|app:PID [--muted] [--toggle-mute-at S] --seconds N [--out FILE]
//   audio-probe play FILE [--volume V] [--flush-at S]
// Prints one JSON object per line.

#include "engine/AppAudioCapturer.h"
#include "engine/AudioPlayer.h"
#include "engine/MicCapturer.h"
#include "platform/core/ProcessTree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

// Runs a capture or a playback for a limited time on the Qt event loop and prints progress as it
// goes. For a capture, callbacks from the capturer add to shared totals under a mutex, while
// timers print those totals, switch the mute state and end the run; the capturer is stopped before
// the closing line is printed. For playback, the whole file is queued at once and a timer watches
// how much is still pending. Wrong usage exits with 2, and a file or capture failure with 1.
void print(const QJsonObject &object)
{
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed per line, so that a program reading through a pipe sees progress while the probe is
    // still running.
    std::fflush(stdout);
}

int usage()
{
    std::fputs("usage: audio-probe capture --source mic|system|app:PID [--muted] [--toggle-mute-at S] --seconds N "
               "[--out FILE]\n       audio-probe play FILE [--volume V] [--flush-at S]\n",
        stderr);
    return 2;
}

// Gives the argument after the first occurrence of the name. The fallback is returned when the
// name is absent or is the last argument.
QString option(const QStringList &args, const QString &name, const QString &fallback = {})
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

// Shared by the capturer callbacks and the timers; the mutex guards the other members once
// capturing has started. The level is the peak since the last progress line, failure keeps the
// first message, and out is null without --out.
struct Totals {
    std::mutex mutex;
    qint64 chunks = 0;
    qint64 frames = 0;
    float levelMax = 0;
    QString failure;
    std::unique_ptr<QFile> out;
};

int capture(QCoreApplication &app, const QStringList &args)
{
    const QString source = option(args, QStringLiteral("--source"));
    bool ok = false;
    // A missing --seconds gives an empty string, which fails to convert, so it is rejected by the
    // same check as a malformed number.
    const double seconds = option(args, QStringLiteral("--seconds")).toDouble(&ok);
    if (source.isEmpty() || !ok || seconds <= 0)
        return usage();
    const bool muted = args.contains(QStringLiteral("--muted"));
    // The default of -1 stands for no toggle; the timer below acts only on values from 0 up.
    const double toggleAt = option(args, QStringLiteral("--toggle-mute-at"), QStringLiteral("-1")).toDouble();

    Totals totals;
    const QString outPath = option(args, QStringLiteral("--out"));
    if (!outPath.isEmpty()) {
        totals.out = std::make_unique<QFile>(outPath);
        if (!totals.out->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            print({{QStringLiteral("failure"), QStringLiteral("cannot write ") + outPath}});
            return 1;
        }
    }
    // Two bytes count as one frame, so a chunk of 4800 bytes adds 2400. The callbacks refer to
    // locals of this function, so the capturers must be gone before it returns.
    auto onChunk = [&](const QByteArray &chunk) {
        std::lock_guard lock(totals.mutex);
        ++totals.chunks;
        totals.frames += chunk.size() / 2;
        if (totals.out)
            totals.out->write(chunk);
    };
    auto onLevel = [&](float level) {
        std::lock_guard lock(totals.mutex);
        totals.levelMax = std::max(totals.levelMax, level);
    };
    // Later failures do not replace the first. The exit is queued to the application's thread, so
    // it is harmless from another thread, and a failure reported before app.exec() still ends the
    // loop once it starts.
    auto onFailure = [&](const QString &failure) {
        {
            std::lock_guard lock(totals.mutex);
            if (totals.failure.isEmpty())
                totals.failure = failure;
        }
        QMetaObject::invokeMethod(
            &app, [&app] { app.exit(1); }, Qt::QueuedConnection);
    };

    // At most one of these is created. They are declared after the totals, so they are destroyed
    // first, even on an early return.
    std::unique_ptr<MicCapturer> mic;
    std::unique_ptr<AppAudioCapturer> tap;
    if (source == QStringLiteral("mic")) {
        mic = std::make_unique<MicCapturer>();
        mic->start(onChunk, onLevel, onFailure);
    } else if (source == QStringLiteral("system") || source.startsWith(QStringLiteral("app:"))) {
        // Stays empty for "system"; for "app:123" the text after the four-character prefix gives
        // process 123. If no command name is found, the source text serves as the name.
        std::optional<AppInfo> target;
        if (source != QStringLiteral("system")) {
            const qint32 pid = source.mid(4).toInt(&ok);
            if (!ok || pid <= 0)
                return usage();
            const QString name = ProcessTree::commandName(pid);
            target = AppInfo {pid, QString(), name.isEmpty() ? source : name};
        }
        tap = std::make_unique<AppAudioCapturer>(target, muted);
        tap->start(onChunk, onLevel, onFailure);
    } else {
        return usage();
    }

    // Started after the capturer, so the time spent in start() does not count towards --seconds or
    // the toggle time.
    QElapsedTimer clock;
    clock.start();
    bool toggled = false;
    bool currentMuted = muted;
    QTimer tick;
    tick.setInterval(1000);
    // Chunks and frames are running totals, whereas the peak level is set back to zero after each
    // line and so covers about one second.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        std::lock_guard lock(totals.mutex);
        print({{QStringLiteral("t"), double(clock.elapsed()) / 1000.0}, {QStringLiteral("chunks"), totals.chunks},
            {QStringLiteral("frames"), totals.frames}, {QStringLiteral("level_max"), double(totals.levelMax)}});
        totals.levelMax = 0;
    });
    QTimer toggle;
    toggle.setInterval(20);
    // Polls every 20 ms, so the toggle and the end come slightly after the times asked for. The
    // mute state flips once, from muted to unmuted if --muted was given, and only for an
    // application or system source.
    QObject::connect(&toggle, &QTimer::timeout, [&] {
        if (!toggled && toggleAt >= 0 && tap && double(clock.elapsed()) / 1000.0 >= toggleAt) {
            toggled = true;
            currentMuted = !currentMuted;
            tap->setSourceMuted(currentMuted);
        }
        if (double(clock.elapsed()) / 1000.0 >= seconds)
            app.exit(0);
    });
    tick.start();
    toggle.start();
    app.exec();
    // Stop and destroy before taking the lock below: the callbacks need the same mutex, and a stop
    // that waited for one of them would never return if it were held here.
    if (mic)
        mic->stop();
    if (tap)
        tap->stop();
    mic.reset();
    tap.reset();

    std::lock_guard lock(totals.mutex);
    // A failure is reported in place of the summary. The exit code depends on this message, not on
    // the value passed to app.exit().
    if (!totals.failure.isEmpty()) {
        print({{QStringLiteral("failure"), totals.failure}});
        return 1;
    }
    print({{QStringLiteral("summary"),
        QJsonObject {{QStringLiteral("chunks"), totals.chunks}, {QStringLiteral("frames"), totals.frames}}}});
    return 0;
}

int play(QCoreApplication &app, const QStringList &args)
{
    // Index 0 is the command itself, so the file must come directly after it, before any option.
    if (args.size() < 2 || args.at(1).startsWith(QStringLiteral("--")))
        return usage();
    QFile file(args.at(1));
    if (!file.open(QIODevice::ReadOnly)) {
        print({{QStringLiteral("failure"), QStringLiteral("cannot read ") + args.at(1)}});
        return 1;
    }
    // The loop below cuts this into pieces, the last of which may be shorter: 10000 bytes become
    // 4800, 4800 and 400.
    const QByteArray pcm = file.readAll();
    const float volume = option(args, QStringLiteral("--volume"), QStringLiteral("0.2")).toFloat();
    const double flushAt = option(args, QStringLiteral("--flush-at"), QStringLiteral("-1")).toDouble();

    AudioPlayer player;
    player.setVolume(volume);
    // Chunks of 100 ms, as the realtime service sends them.
    for (qsizetype at = 0; at < pcm.size(); at += 4800)
        player.enqueue(pcm.mid(at, 4800));

    QElapsedTimer clock;
    clock.start();
    bool flushed = false;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double t = double(clock.elapsed()) / 1000.0;
        // Flushes once, before the pending time is read, so the line printed in this tick already
        // shows the effect.
        if (!flushed && flushAt >= 0 && t >= flushAt) {
            flushed = true;
            player.flush();
        }
        const double pending = player.pendingSeconds();
        print({{QStringLiteral("t"), t}, {QStringLiteral("pending"), pending}});
        // Ends when at most 0.05 s is pending, but not in the first half second. If a flush was
        // asked for, the run goes on until it has happened, even when the queue drains earlier.
        if (t > 0.5 && pending <= 0.0 + 0.05 && (flushAt < 0 || flushed))
            app.exit(0);
        // Upper limit in case the queue never drains: at 48000 bytes per second, a file of 480000
        // bytes lasts 10 s, so the run ends after 15 s at the latest tick. This also cuts off a
        // later --flush-at.
        if (t > double(pcm.size()) / 48000.0 + 5)
            app.exit(0);
    });
    tick.start();
    app.exec();
    player.stop();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    // The list is passed on with the command still at index 0, which play() relies on when it
    // reads the file name from index 1.
    if (args.at(0) == QStringLiteral("capture"))
        return capture(app, args);
    if (args.at(0) == QStringLiteral("play"))
        return play(app, args);
    return usage();
}
