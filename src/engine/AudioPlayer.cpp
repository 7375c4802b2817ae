#include "engine/AudioPlayer.h"

#include "engine/AudioLevel.h"
#include "engine/EngineLogging.h"
#include "platform/core/SerialQueue.h"
#include "platform/sound/PulseConnection.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int sampleRate = 24000;
constexpr std::chrono::milliseconds playerConnectTimeout {3000};
// What the stream asks of the server, in microseconds: the device's share of the latency, how much
// must have played before the server asks for more, and what starts a stream without a trigger.
constexpr pa_usec_t playbackDeviceLatency = 30 * PA_USEC_PER_MSEC;
constexpr pa_usec_t playbackRequestSize = 400 * PA_USEC_PER_MSEC;
constexpr pa_usec_t playbackPrebuffer = 80 * PA_USEC_PER_MSEC;
// Gains above unity keep samples below this level linear and bend louder ones smoothly towards
// full scale instead of clipping them.
constexpr float limiterKnee = 0.8f;

float limit(float sample)
{
    const float magnitude = std::abs(sample);
    if (magnitude <= limiterKnee)
        return sample;
    const float room = 1.0f - limiterKnee;
    const float bent = limiterKnee + room * std::tanh((magnitude - limiterKnee) / room);
    return std::copysign(bent, sample);
}

} // namespace

AudioPlayer::AudioPlayer(QString server)
    : m_server(std::move(server))
    , m_gain(gainForVolume(0.2f))
    , m_handOverSignal(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    , m_queue(std::make_unique<SerialQueue>("quenlith.audio-output"))
{ }

AudioPlayer::~AudioPlayer()
{
    m_released = true;
    m_queue.reset();
    if (m_connection) {
        {
            PulseConnection::Locker lock(*m_connection);
            closeStream();
            m_connection->disconnect();
        }
        m_connection.reset();
    }
    if (m_handOverSignal >= 0)
        close(m_handOverSignal);
}

float AudioPlayer::gainForVolume(float volume)
{
    if (std::isnan(volume) || volume <= 0.001f)
        return 0.0f;
    // 20 log10(v / 0.2) dB, as a factor; the full setting 1.0 and above is +13.98 dB.
    return std::min(volume, 1.0f) / 0.2f;
}

void AudioPlayer::enqueue(const QByteArray &pcm16)
{
    {
        std::lock_guard pending(m_lock);
        if (m_flushesAsked > 0)
            m_enqueuedSinceFlushSeconds += secondsOf(pcm16);
    }
    auto work = [this, pcm16] {
        if (!m_released)
            doEnqueue(pcm16);
    };
    // Into an open stream a chunk is only converted and written, which the caller's thread can do
    // while the queue is idle: one hand-over fewer on its way to the speakers. Opening the stream
    // waits for the sound server, which stays on the queue's own thread.
    if (m_streamOpen.load(std::memory_order_acquire))
        m_queue->dispatch(std::move(work));
    else
        m_queue->async(std::move(work));
}

void AudioPlayer::flush()
{
    {
        std::lock_guard pending(m_lock);
        ++m_flushesAsked;
        m_enqueuedSinceFlushSeconds = 0;
    }
    m_queue->async([this] {
        if (!m_released)
            doFlush();
        std::lock_guard pending(m_lock);
        --m_flushesAsked;
    });
}

void AudioPlayer::stop()
{
    m_queue->async([this] {
        if (!m_released)
            doStop();
    });
}

void AudioPlayer::setVolume(float volume)
{
    m_queue->async([this, volume] {
        if (!m_released)
            m_gain = gainForVolume(volume);
    });
}

void AudioPlayer::setOnLevel(LevelHandler onLevel)
{
    m_queue->async([this, onLevel = std::move(onLevel)]() mutable {
        if (!m_released)
            m_onLevel = std::move(onLevel);
    });
}

void AudioPlayer::setOnFailure(FailureHandler onFailure)
{
    m_queue->async([this, onFailure = std::move(onFailure)]() mutable {
        if (!m_released)
            m_onFailure = std::move(onFailure);
    });
}

double AudioPlayer::pendingSeconds() const
{
    std::lock_guard lock(m_lock);
    return pendingAtLocked(std::chrono::steady_clock::now());
}

double AudioPlayer::queuedSeconds() const
{
    std::lock_guard lock(m_lock);
    return m_flushesAsked > 0 ? m_enqueuedSinceFlushSeconds : pendingAtLocked(std::chrono::steady_clock::now());
}

double AudioPlayer::pendingAtLocked(std::chrono::steady_clock::time_point now) const
{
    if (!m_draining)
        return m_pendingSeconds;
    const double played = std::chrono::duration<double>(now - m_pendingAt).count();
    return std::max(0.0, m_pendingSeconds - played);
}

void AudioPlayer::reportLevel(float level)
{
    if (m_onLevel)
        m_onLevel(level);
}

void AudioPlayer::doEnqueue(const QByteArray &pcm16)
{
    const qsizetype frames = pcm16.size() / 2;
    if (frames < 1)
        return;
    m_samples.resize(size_t(frames));
    const auto *bytes = reinterpret_cast<const unsigned char *>(pcm16.constData());
    for (qsizetype i = 0; i < frames; ++i) {
        const auto value = int16_t(uint16_t(bytes[2 * i]) | uint16_t(bytes[2 * i + 1]) << 8);
        m_samples[size_t(i)] = float(value) / 32768.0f;
    }
    reportLevel(AudioLevel::of(m_samples.data(), m_samples.size()));

    if (!startOnce())
        return;

    const float gain = m_gain;
    for (float &sample : m_samples)
        sample = gain > 1.0f ? limit(sample * gain) : sample * gain;

    const double duration = double(frames) / sampleRate;
    bool signal = false;
    {
        std::lock_guard handOver(m_handOverLock);
        signal = m_handOver.empty();
        m_handOver.insert(m_handOver.end(), m_samples.begin(), m_samples.end());
    }
    {
        std::lock_guard pending(m_lock);
        const auto now = std::chrono::steady_clock::now();
        m_pendingSeconds = pendingAtLocked(now) + duration;
        m_pendingAt = now;
    }
    if (signal)
        eventfd_write(m_handOverSignal, 1);
}

void AudioPlayer::writeHandedOver()
{
    {
        std::lock_guard handOver(m_handOverLock);
        m_writing.swap(m_handOver);
    }
    if (m_writing.empty() || !m_stream)
        return;
    pa_stream_write(m_stream, m_writing.data(), m_writing.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
    m_writing.clear();
    m_writtenSinceTrigger = true;
    // Starts playback at once instead of waiting for the server's prebuffer to fill. Only a stream
    // that waits needs it: every trigger costs a round trip and makes the client library ask for
    // fresh timing several times over, which on a chunk every few tens of milliseconds is most of
    // the player's wake-ups.
    if (m_waitingToStart) {
        startPlayback();
        std::lock_guard pending(m_lock);
        m_draining = true;
    }
}

void AudioPlayer::startPlayback()
{
    m_waitingToStart = false;
    m_writtenSinceTrigger = false;
    if (pa_operation *operation = pa_stream_trigger(m_stream, nullptr, nullptr))
        pa_operation_unref(operation);
}

void AudioPlayer::doFlush()
{
    if (!m_started)
        return;
    {
        PulseConnection::Locker lock(*m_connection);
        {
            // Handed over before the flush, so flushed with what the server holds.
            std::lock_guard handOver(m_handOverLock);
            m_handOver.clear();
        }
        m_connection->await(pa_stream_flush(m_stream, nullptr, nullptr));
        // A flush leaves the stream's timing unknown; re-establish it before the next write, or
        // that write's data would be missing from the backlog the server reports.
        m_connection->await(pa_stream_update_timing_info(m_stream, nullptr, nullptr));
        // The server prebuffers a flushed stream again.
        m_waitingToStart = true;
        std::lock_guard pending(m_lock);
        m_pendingSeconds = 0;
        m_draining = false;
    }
    reportLevel(0);
}

void AudioPlayer::doStop()
{
    if (m_started) {
        m_streamOpen.store(false, std::memory_order_release);
        PulseConnection::Locker lock(*m_connection);
        closeStream();
        m_connection->disconnect();
        m_started = false;
    }
    {
        std::lock_guard pending(m_lock);
        m_pendingSeconds = 0;
        m_draining = false;
    }
    reportLevel(0);
}

bool AudioPlayer::startOnce()
{
    if (m_started)
        return true;
    if (!m_connection)
        m_connection = std::make_unique<PulseConnection>(QStringLiteral("Quenlith"), "quenlith.play-io");

    QString failure;
    {
        PulseConnection::Locker lock(*m_connection);
        // Without its eventfd the player has no way to hand chunks to the server's thread.
        int error = m_handOverSignal < 0 ? PA_ERR_INTERNAL
            : m_connection->isReady()    ? 0
                                         : m_connection->connectAndWait(m_server, playerConnectTimeout);
        if (error == 0) {
            const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, sampleRate, 1};
            m_stream = pa_stream_new(m_connection->context(), "Translation", &spec, nullptr);
            if (!m_stream)
                error = m_connection->lastError();
        }
        if (error == 0) {
            pa_stream_set_state_callback(
                m_stream, [](pa_stream *, void *data) { static_cast<PulseConnection *>(data)->signal(); },
                m_connection.get());
            // The server plays from a 30 ms device buffer and asks for more each time `minreq`
            // has played (and after each write that finds its queue run empty). The player writes
            // every chunk as it arrives and never waits to be asked, so a backlog is asked for
            // rarely: the target length grows by twice the larger `minreq`, which leaves the
            // device's share, (tlength - 2 minreq) / 2, where it was.
            const pa_sample_spec *format = pa_stream_get_sample_spec(m_stream);
            const auto bytes = [format](pa_usec_t usec) { return uint32_t(pa_usec_to_bytes(usec, format)); };
            pa_buffer_attr attributes {};
            attributes.maxlength = attributes.fragsize = uint32_t(-1);
            attributes.minreq = bytes(playbackRequestSize);
            attributes.tlength = bytes(2 * playbackDeviceLatency + 2 * playbackRequestSize);
            attributes.prebuf = bytes(playbackPrebuffer);
            // Not monotonic: a flush rewinds the stream's indices, and a clock held from going back
            // would then hide that much of the next chunks from the backlog.
            const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
                | PA_STREAM_ADJUST_LATENCY | PA_STREAM_NOT_MONOTONIC);
            if (pa_stream_connect_playback(m_stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
                error = m_connection->lastError();
            } else {
                m_connection->waitUntil([this] {
                    const pa_stream_state_t state = pa_stream_get_state(m_stream);
                    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
                });
                if (pa_stream_get_state(m_stream) != PA_STREAM_READY)
                    error = m_connection->lastError();
            }
        }
        if (error == 0) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            // A stream that ran dry waits for its prebuffer again. A chunk written while the
            // server's notice was on its way waits too: start it now; the next chunk starts
            // the stream otherwise.
            pa_stream_set_underflow_callback(
                m_stream,
                [](pa_stream *, void *userdata) {
                    auto *self = static_cast<AudioPlayer *>(userdata);
                    if (self->m_writtenSinceTrigger)
                        self->startPlayback();
                    self->m_waitingToStart = true;
                },
                this);
            m_waitingToStart = true;
            m_started = true;
            m_streamOpen.store(true, std::memory_order_release);
            followTiming();
            m_handOverEvent = m_connection->api()->io_new(
                m_connection->api(), m_handOverSignal, PA_IO_EVENT_INPUT,
                [](pa_mainloop_api *, pa_io_event *, int fd, pa_io_event_flags_t, void *userdata) {
                    eventfd_t count = 0;
                    eventfd_read(fd, &count);
                    static_cast<AudioPlayer *>(userdata)->writeHandedOver();
                },
                this);
        } else {
            closeStream();
            m_connection->disconnect();
            failure = PulseConnection::errorText(error);
        }
    }
    if (!m_started) {
        // Plain text, never a format string: the server's error text is outside input.
        qCWarning(lcAudio).noquote() << QStringLiteral("Quenlith: audio output failed to start: ") + failure;
        if (m_onFailure)
            m_onFailure(QStringLiteral("audio output failed to start: ") + failure);
    }
    return m_started;
}

void AudioPlayer::followTiming()
{
    // The client library asks for the stream's timing by itself (automatic timing updates) and
    // more often after a start, an underflow or a flush: each answer refreshes the backlog. In
    // between it runs down with the clock, which keeps the loop asleep while the stream plays.
    pa_stream_set_latency_update_callback(
        m_stream, [](pa_stream *, void *userdata) { static_cast<AudioPlayer *>(userdata)->refreshPending(); }, this);
}

void AudioPlayer::refreshPending()
{
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return;
    pa_usec_t latency = 0;
    int negative = 0;
    // Fails while the timing is being re-established (after a flush): the last value stands.
    if (pa_stream_get_latency(m_stream, &latency, &negative) != 0)
        return;
    const double seconds = negative ? 0.0 : double(latency) / double(PA_USEC_PER_SEC);
    const pa_timing_info *timing = pa_stream_get_timing_info(m_stream);
    // Handed over and not yet written, so not in the server's figure: still to play all the same.
    double handedOver = 0;
    {
        std::lock_guard handOver(m_handOverLock);
        handedOver = double(m_handOver.size()) / sampleRate;
    }
    std::lock_guard pending(m_lock);
    m_pendingSeconds = std::max(0.0, seconds) + handedOver;
    m_pendingAt = std::chrono::steady_clock::now();
    m_draining = timing && timing->playing;
}

void AudioPlayer::closeStream()
{
    if (m_handOverEvent) {
        m_connection->api()->io_free(m_handOverEvent);
        m_handOverEvent = nullptr;
    }
    {
        std::lock_guard handOver(m_handOverLock);
        m_handOver.clear();
    }
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
    pa_stream_set_latency_update_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}
