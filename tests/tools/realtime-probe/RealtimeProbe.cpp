// realtime-probe: drives one realtime client against a service and prints what it reports.
//
//   realtime-probe --mode sync|voice --secret S --target T [--voice V] [--input FILE]
//                  [--chunk-bytes N] [--seconds N] [--output FILE]
//
// The service host comes from QUENLITH_REALTIME_HOST and an extra trusted authority from
// QUENLITH_EXTRA_CA_FILE. Once the client reports that it is connected, the input (24 kHz mono
// PCM16) is streamed in chunks of N bytes (default 2048) at real-time pace from an intake thread,
// as the engine does. After --seconds seconds from the start (default: the end of the input plus 2 s)
// the probe disconnects and exits 0. One JSON line per callback goes to standard output, with "t" in
// seconds since the start; received audio is appended to --output when given.

#include "engine/RealtimeClient.h"
#include "engine/VoiceRealtimeClient.h"
#include "platform/core/Config.h"
#include "platform/core/SerialQueue.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

constexpr int bytesPerSecond = 24000 * 2;

// How long an unconnected probe waits in total: the handshake limit and a little more.
constexpr int connectLimitMs = 20'000;

class Printer
{
public:
    explicit Printer(const QElapsedTimer &clock)
        : m_clock(clock)
    { }

    void line(const char *event, const QByteArray &extra = {})
    {
        std::lock_guard lock(m_mutex);
        const double t = double(m_clock.nsecsElapsed()) / 1e9;
        std::printf("{\"t\":%.3f,\"event\":\"%s\"%s}\n", t, event, extra.constData());
        std::fflush(stdout);
    }

    static QByteArray text(const QString &value)
    {
        QByteArray array = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
        return ",\"text\":" + array.mid(1, array.size() - 2);
    }

private:
    const QElapsedTimer &m_clock;
    std::mutex m_mutex;
};

int fail(const QString &message)
{
    std::fprintf(stderr, "realtime-probe: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QElapsedTimer clock;
    clock.start();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Drives one realtime client and prints its callbacks."));
    parser.addHelpOption();
    const QCommandLineOption mode(QStringLiteral("mode"), QStringLiteral("sync or voice."), QStringLiteral("mode"));
    const QCommandLineOption secret(QStringLiteral("secret"), QStringLiteral("Client secret."), QStringLiteral("S"));
    const QCommandLineOption target(QStringLiteral("target"),
        QStringLiteral("Target language: a code (sync) or English name (voice)."), QStringLiteral("T"));
    const QCommandLineOption voice(
        QStringLiteral("voice"), QStringLiteral("Voice (voice mode)."), QStringLiteral("V"), QStringLiteral("marin"));
    const QCommandLineOption input(
        QStringLiteral("input"), QStringLiteral("24 kHz mono PCM16 file to stream."), QStringLiteral("FILE"));
    const QCommandLineOption chunkBytes(QStringLiteral("chunk-bytes"), QStringLiteral("Chunk size in bytes."),
        QStringLiteral("N"), QStringLiteral("2048"));
    const QCommandLineOption seconds(
        QStringLiteral("seconds"), QStringLiteral("Run time in seconds."), QStringLiteral("N"));
    const QCommandLineOption output(
        QStringLiteral("output"), QStringLiteral("File for the received audio."), QStringLiteral("FILE"));
    parser.addOptions({mode, secret, target, voice, input, chunkBytes, seconds, output});
    parser.process(app);

    const QString modeName = parser.value(mode);
    if (modeName != u"sync" && modeName != u"voice")
        return fail(QStringLiteral("--mode must be sync or voice"));
    if (!parser.isSet(secret) || !parser.isSet(target))
        return fail(QStringLiteral("--secret and --target are required"));
    bool ok = false;
    const int chunk = parser.value(chunkBytes).toInt(&ok);
    if (!ok || chunk < 2 || chunk % 2 != 0)
        return fail(QStringLiteral("--chunk-bytes must be an even number of at least 2"));
    std::optional<double> runSeconds;
    if (parser.isSet(seconds)) {
        runSeconds = parser.value(seconds).toDouble(&ok);
        if (!ok || *runSeconds < 0)
            return fail(QStringLiteral("--seconds must be a number of seconds"));
    }

    QByteArray audio;
    if (parser.isSet(input)) {
        QFile file(parser.value(input));
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        audio = file.readAll();
    }
    std::unique_ptr<QFile> sink;
    std::mutex sinkMutex;
    if (parser.isSet(output)) {
        sink = std::make_unique<QFile>(parser.value(output));
        if (!sink->open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("cannot write %1: %2").arg(sink->fileName(), sink->errorString()));
    }

    const Config &config = Config::shared();
    QString error;
    if (!config.installExtraCertificateAuthorities(&error))
        return fail(error);

    std::unique_ptr<TranslatorClient> client;
    if (modeName == u"sync")
        client = std::make_unique<RealtimeClient>(parser.value(secret), QStringLiteral("gpt-realtime-translate"),
            parser.value(target), config.realtimeServiceHost);
    else
        client = std::make_unique<VoiceRealtimeClient>(parser.value(secret), QStringLiteral("gpt-realtime-2.1-mini"),
            parser.value(voice), parser.value(target), config.realtimeServiceHost);

    Printer printer(clock);
    SerialQueue intake("quenlith.realtime-input");
    std::atomic<bool> streaming {false};
    std::atomic<bool> stopped {false};
    TranslatorClient *raw = client.get();
    const double inputSeconds = double(audio.size()) / bytesPerSecond;

    bool finishing = false;
    auto finish = [&] {
        if (finishing)
            return;
        finishing = true;
        stopped = true;
        intake.sync([] {}); // no chunk is on its way any more
        client->disconnect();
        // Let the close reach the service (the sync client closes 0.7 s after disconnecting).
        QTimer::singleShot(1200, &app, [&] { app.quit(); });
    };
    auto finishAt = [&](double t) {
        const qint64 due = qint64(t * 1000) - clock.elapsed();
        QTimer::singleShot(int(std::max<qint64>(0, due)), &app, finish);
    };

    // Each chunk goes out at its own due time from the start of streaming, so the pace does not drift.
    std::function<void(qsizetype, std::chrono::steady_clock::time_point)> sendFrom;
    sendFrom = [&](qsizetype offset, std::chrono::steady_clock::time_point start) {
        if (stopped || offset >= audio.size())
            return;
        raw->sendAudio(audio.mid(offset, chunk));
        const qsizetype next = offset + chunk;
        const auto due = start + std::chrono::nanoseconds(qint64(double(next) / bytesPerSecond * 1e9));
        intake.asyncAfter(due - std::chrono::steady_clock::now(), [&, next, start] { sendFrom(next, start); });
    };

    client->onAudio = [&](const QByteArray &pcm) {
        printer.line("audio", ",\"bytes\":" + QByteArray::number(pcm.size()));
        if (sink) {
            std::lock_guard lock(sinkMutex);
            sink->write(pcm);
            sink->flush();
        }
    };
    client->onTranscriptDelta = [&](const QString &text) { printer.line("transcript", Printer::text(text)); };
    client->onInputActivity = [&] { printer.line("input"); };
    client->onSegmentStart = [&] { printer.line("segment"); };
    client->onError = [&](const QString &text) {
        printer.line("error", Printer::text(text));
        // Without a connection nothing more can happen.
        if (!streaming)
            QMetaObject::invokeMethod(&app, finish, Qt::QueuedConnection);
    };
    client->onConnected = [&] {
        printer.line("connected");
        if (streaming.exchange(true))
            return;
        intake.async([&] { sendFrom(0, std::chrono::steady_clock::now()); });
        if (!runSeconds) {
            QMetaObject::invokeMethod(
                &app, [&] { finishAt(double(clock.elapsed()) / 1000 + inputSeconds + 2); }, Qt::QueuedConnection);
        }
    };

    if (runSeconds)
        finishAt(*runSeconds);
    else
        QTimer::singleShot(connectLimitMs, &app, [&] {
            if (!streaming)
                finish();
        });

    client->connect();
    const int status = app.exec();
    intake.sync([] {});
    return status;
}
