/*
 * Makes test sound, records what a sink plays and measures it, leaving recording and speech to
 * command-line tools. Tones and recordings share one headerless sample layout, so a recording goes
 * straight to the measuring methods and a tone to writeWav. Nothing is kept between calls.
 */
#include "SoundCheck.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

// Polls in short qWait steps because QProcess::waitForFinished would block the event loop. False
// means the time ran out first.
bool waitForEnd(QProcess &process, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    return process.state() == QProcess::NotRunning;
}

} // namespace

QByteArray SoundCheck::tonePiece(double frequency, qint64 offset, qint64 samples, double amplitude)
{
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    auto *out = reinterpret_cast<qint16 *>(pcm.data());
    for (qint64 i = 0; i < samples; ++i) {
        // Time counts from the start of the whole tone: at offset 2400 the first t is 0.1 s, so
        // the phase carries on from the piece before.
        const double t = double(offset + i) / rate;
        out[i] = qint16(std::lround(amplitude * 32767 * std::sin(2 * std::numbers::pi * frequency * t)));
    }
    return pcm;
}

QByteArray SoundCheck::tone(double frequency, double seconds, double amplitude, qint64 offset)
{
    return tonePiece(frequency, offset, qint64(seconds * rate), amplitude);
}

bool SoundCheck::writeWav(const QString &path, const QByteArray &pcm)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // This size leaves out the file's first 8 bytes: 36 is 4 for WAVE, 24 for the format chunk and
    // 8 for the data chunk's head.
    out << quint32(36 + pcm.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(pcm.size());
    out.writeRawData(pcm.constData(), int(pcm.size()));
    return out.status() == QDataStream::Ok;
}

QByteArray SoundCheck::record(const QString &sink, int milliseconds)
{
    QProcess recorder;
    recorder.start(QStringLiteral("parec"),
        {QStringLiteral("--device=") + sink + QStringLiteral(".monitor"), QStringLiteral("--raw"),
            QStringLiteral("--format=s16le"), QStringLiteral("--rate=") + QString::number(rate),
            QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    if (!recorder.waitForStarted(5000))
        return {};
    QByteArray pcm;
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QTest::qWait(20);
        pcm += recorder.readAllStandardOutput();
    }
    recorder.terminate();
    waitForEnd(recorder, 5000);
    // Read again after the recorder has ended, or what it wrote since the loop's last pass would
    // be lost.
    pcm += recorder.readAllStandardOutput();
    return pcm;
}

double SoundCheck::amplitudeAt(const QByteArray &pcm, double frequency)
{
    // Goertzel's single-bin transform: for a sine of peak A it gives A, whatever the phase.
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    if (count == 0)
        return 0;
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    double previous = 0;
    double beforePrevious = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const double current = samples[i] / 32768.0 + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power
        = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // A sine of peak A over N samples has magnitude A * N / 2: 0.3 over 2400 gives 360, and 2 *
    // 360 / 2400 is 0.3. The clamp stops rounding from putting a negative power under the root.
    return 2 * std::sqrt(std::max(power, 0.0)) / double(count);
}

double SoundCheck::loudestAt(const QByteArray &pcm, double frequency)
{
    // In bytes: 4800, or 2400 samples. Windows do not overlap, a shorter tail is ignored, and less
    // than one window gives 0.
    constexpr qsizetype window = 2 * rate / 10;
    double loudest = 0;
    for (qsizetype at = 0; at + window <= pcm.size(); at += window)
        loudest = std::max(loudest, amplitudeAt(pcm.mid(at, window), frequency));
    return loudest;
}

double SoundCheck::rms(const QByteArray &pcm)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    if (count == 0)
        return 0;
    double sum = 0;
    // Summed as double, since two full-scale squares already overflow a 32-bit int.
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count)) / 32768.0;
}

bool SoundCheck::synthesize(const QString &text, const QString &path)
{
    QProcess synthesis;
    // The -- lets a text that begins with a dash be spoken, not taken as an option.
    synthesis.start(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path, QStringLiteral("--"), text});
    return waitForEnd(synthesis, 20000) && synthesis.exitStatus() == QProcess::NormalExit && synthesis.exitCode() == 0;
}
