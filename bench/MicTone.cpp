/*
 * Plays an endless sine into a named sink. start opens a connection and a mono float stream, and
 * from then on the sound server asks for samples through a callback that computes them on the
 * spot. stop closes both, and the destructor calls it.
 */
#include "MicTone.h"

#include "PulseStream.h"
#include "platform/sound/PulseConnection.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {
constexpr unsigned toneRate = 48000;
constexpr double toneFrequency = 440;
constexpr float toneAmplitude = 0.3f;
} // namespace

MicTone::MicTone() = default;

MicTone::~MicTone()
{
    stop();
}

bool MicTone::start(const QString &sink, QString *error)
{
    // Kept when a later step fails, so that stop or the destructor does the cleaning up.
    m_connection = std::make_unique<PulseConnection>(QStringLiteral("quenlith-latency-tone"), "latency.tone");
    PulseConnection::Locker lock(*m_connection);
    if (const int failed = m_connection->connectAndWait({}, std::chrono::seconds(5)); failed != 0) {
        *error = QStringLiteral("tone: ") + PulseConnection::errorText(failed);
        return false;
    }
    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, toneRate, 1};
    m_stream = pa_stream_new(m_connection->context(), "latency tone", &spec, nullptr);
    if (!m_stream) {
        *error = QStringLiteral("tone: ") + PulseConnection::errorText(m_connection->lastError());
        return false;
    }
    // The stream connects asynchronously; each state change wakes whoever waits on the connection,
    // as the wait at the end of start does.
    pa_stream_set_state_callback(
        m_stream, [](pa_stream *, void *data) { static_cast<PulseConnection *>(data)->signal(); }, m_connection.get());
    pa_stream_set_write_callback(
        m_stream, [](pa_stream *, size_t bytes, void *data) { static_cast<MicTone *>(data)->write(bytes); }, this);
    const QByteArray sinkName = sink.toUtf8();
    if (pa_stream_connect_playback(m_stream, sinkName.constData(), nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) {
        *error = QStringLiteral("tone: ") + PulseConnection::errorText(m_connection->lastError());
        return false;
    }
    return awaitStreamReady(*m_connection, m_stream, QStringLiteral("tone"), error);
}

void MicTone::stop()
{
    // Makes a second stop, or one without a start, harmless.
    if (!m_connection)
        return;
    {
        PulseConnection::Locker lock(*m_connection);
        closeStreamAndConnection(*m_connection, m_stream);
    }
    // Only after the lock's scope has ended, since the lock refers to this connection.
    m_connection.reset();
}

void MicTone::write(std::size_t bytes)
{
    std::vector<float> samples(bytes / sizeof(float));
    for (float &sample : samples) {
        // The position runs on across calls, so each block continues the wave where the previous
        // one ended and no click is heard at the seam.
        sample = toneAmplitude
            * float(std::sin(2 * std::numbers::pi * toneFrequency * double(m_position++) / double(toneRate)));
    }
    // With no free callback given, PulseAudio copies the samples, so the local vector may go away
    // on return.
    pa_stream_write(m_stream, samples.data(), samples.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
}
