/*
 * Records the sound server's default source and passes it to the chunker in buffers of
 * framesPerBuffer frames. `start` only begins the connection; the rest is a chain of callbacks on
 * the sound-server thread: context ready, default names, source details, stream, readable data.
 * Each callback first checks m_stopped and m_failed, because replies can still arrive after either
 * is set. `stop` takes the lock to change the state those callbacks share, then ends their thread.
 */
#include "engine/MicCapturer.h"

#include "platform/sound/PulseConnection.h"

#include <cstring>

namespace {
const QString deniedText
    = QStringLiteral("microphone access denied — enable it in System Settings → Privacy & Security");
// Also reported when the source is the monitor of the default sink, not only when there is no
// source.
const QString noDeviceText = QStringLiteral("no audio input device found");
} // namespace

MicCapturer::MicCapturer(QString server)
    : m_server(std::move(server))
{ }

MicCapturer::~MicCapturer()
{
    // Does nothing after an explicit stop, which has already cleared m_connection.
    stop();
}

void MicCapturer::start(ChunkHandler onChunk, LevelHandler onLevel, FailureHandler onFailure)
{
    // A capturer starts once: `stop` leaves m_started set, so a later call returns without
    // replacing the handlers.
    if (m_started)
        return;
    m_started = true;
    // The handlers are in place before the connection exists, so no callback can find them unset.
    m_onChunk = std::move(onChunk);
    m_onLevel = std::move(onLevel);
    m_onFailure = std::move(onFailure);
    m_connection = std::make_unique<PulseConnection>(QStringLiteral("Quenlith"), "quenlith.mic-tap");
    PulseConnection::Locker lock(*m_connection);
    // An error returned here reaches onFailure before `start` returns, with the lock still held.
    const int error = m_connection->connectAsync(m_server, [this](pa_context_state_t state) { onContextState(state); });
    if (error != 0)
        failWithServerError(error);
}

void MicCapturer::stop()
{
    if (!m_connection)
        return;
    {
        // The inner scope releases the lock before the connection is destroyed: the lock refers to
        // the connection, and joining a thread that waits for this lock would never end.
        PulseConnection::Locker lock(*m_connection);
        // Set before the teardown, so the state changes it causes are ignored and a normal stop is
        // not reported as a failure.
        m_stopped = true;
        m_running = false;
        closeStream();
        m_connection->disconnect();
    }
    // Joins the sound-server thread: no callback can be running or start after this.
    m_connection.reset();
}

void MicCapturer::onContextState(int state)
{
    if (m_stopped || m_failed)
        return;
    if (state == PA_CONTEXT_READY) {
        // The request is asynchronous and takes a plain C callback, so the lambda captures nothing
        // and gets the object through userdata.
        pa_operation *operation = pa_context_get_server_info(
            m_connection->context(),
            [](pa_context *, const pa_server_info *info, void *userdata) {
                auto *self = static_cast<MicCapturer *>(userdata);
                if (self->m_stopped || self->m_failed)
                    return;
                const char *source = info ? info->default_source_name : nullptr;
                // Stored before `openStream`, whose reply compares the source with it. The names
                // in info last only for this callback, so they have to be copied.
                self->m_defaultSink = info && info->default_sink_name ? info->default_sink_name : "";
                if (!source || !*source) {
                    self->fail(noDeviceText);
                    return;
                }
                self->openStream(QString::fromUtf8(source));
            },
            this);
        // Unref gives up only this reference; the request still runs and calls back. A null
        // operation means that it could not be sent.
        if (operation)
            pa_operation_unref(operation);
        else
            failWithServerError(m_connection->lastError());
    } else if (!PA_CONTEXT_IS_GOOD(pa_context_state_t(state))) {
        // Reached for a failed or terminated context; the states on the way to ready count as good
        // and need no action.
        failWithServerError(m_connection->lastError());
    }
}

void MicCapturer::openStream(const QString &sourceName)
{
    pa_operation *operation = pa_context_get_source_info_by_name(
        m_connection->context(), sourceName.toUtf8().constData(),
        [](pa_context *context, const pa_source_info *info, int eol, void *userdata) {
            auto *self = static_cast<MicCapturer *>(userdata);
            // A lookup by name calls back once for the source and once more for the end of the
            // list. After a successful open, m_stream makes that second call return here rather
            // than report a missing device.
            if (self->m_stopped || self->m_failed || self->m_stream)
                return;
            if (eol < 0) {
                const int error = pa_context_errno(context);
                // A source that vanished between the two requests counts as a missing device, not
                // a server error.
                if (error == PA_ERR_NOENTITY)
                    self->fail(noDeviceText);
                else
                    self->failWithServerError(error);
                return;
            }
            if (eol > 0 || !info) {
                self->fail(noDeviceText);
                return;
            }
            // The monitor of the default sink would feed the translation's own playback back into
            // the capture.
            if (info->sample_spec.rate == 0 || info->sample_spec.channels == 0
                || self->isOwnPlayback(info->monitor_of_sink_name)) {
                self->fail(noDeviceText);
                return;
            }

            // The source's own rate and channels; its samples as float unless they already are
            // 16-bit, the two sample types the chunker reads.
            pa_sample_spec spec = info->sample_spec;
            PcmFormat format;
            if (spec.format == PA_SAMPLE_S16LE) {
                format.sampleType = PcmFormat::SampleType::Int16;
            } else {
                // A 24-bit source, for example, is requested as float and the server converts it.
                spec.format = PA_SAMPLE_FLOAT32LE;
                format.sampleType = PcmFormat::SampleType::Float32;
            }
            format.sampleRate = spec.rate;
            format.channels = spec.channels;
            // Built from the same spec as the stream, so both agree on the bytes in a frame, and
            // before connecting, because `onReadable` needs it.
            self->m_staging.emplace(format, framesPerBuffer);

            self->m_stream = pa_stream_new(context, "Microphone", &spec, nullptr);
            if (!self->m_stream) {
                self->failWithServerError(pa_context_errno(context));
                return;
            }
            // The callbacks are set before the stream connects, so no state change is missed.
            pa_stream_set_state_callback(
                self->m_stream, [](pa_stream *, void *data) { static_cast<MicCapturer *>(data)->onStreamState(); },
                self);
            pa_stream_set_read_callback(
                self->m_stream, [](pa_stream *, size_t, void *data) { static_cast<MicCapturer *>(data)->onReadable(); },
                self);
            pa_stream_set_moved_callback(
                self->m_stream, [](pa_stream *, void *data) { static_cast<MicCapturer *>(data)->onStreamMoved(); },
                self);
            pa_buffer_attr attributes {};
            attributes.maxlength = uint32_t(-1);
            // One fragment is one staging buffer: for 16-bit stereo, 4 bytes times
            // framesPerBuffer. The flag at the connect call asks the server to fit its latency to
            // this size; a value of -1 leaves the choice to the server.
            attributes.fragsize = uint32_t(framesPerBuffer * pa_frame_size(&spec));
            attributes.tlength = attributes.prebuf = attributes.minreq = uint32_t(-1);
            if (pa_stream_connect_record(self->m_stream, info->name, &attributes, PA_STREAM_ADJUST_LATENCY) < 0)
                self->failWithServerError(pa_context_errno(context));
        },
        this);
    if (operation)
        pa_operation_unref(operation);
    else
        failWithServerError(m_connection->lastError());
}

bool MicCapturer::isOwnPlayback(const char *monitoredSink) const
{
    // A real input monitors no sink, so its null or empty name gives false; an unknown default
    // sink, stored as "", matches nothing either.
    return monitoredSink && *monitoredSink && m_defaultSink == monitoredSink;
}

// The server moved the recording to another source: the default sink (and so where the
// translation plays) is asked anew, then the source.
void MicCapturer::onStreamMoved()
{
    if (m_stopped || m_failed || !m_stream)
        return;
    pa_operation *operation = pa_context_get_server_info(
        m_connection->context(),
        [](pa_context *context, const pa_server_info *info, void *userdata) {
            auto *self = static_cast<MicCapturer *>(userdata);
            if (self->m_stopped || self->m_failed || !self->m_stream)
                return;
            self->m_defaultSink = info && info->default_sink_name ? info->default_sink_name : "";
            // After a move this names the new source, not the one the stream was opened on.
            const char *device = pa_stream_get_device_name(self->m_stream);
            if (!device)
                return;
            pa_operation *lookup = pa_context_get_source_info_by_name(
                context, device,
                [](pa_context *, const pa_source_info *source, int eol, void *data) {
                    auto *capturer = static_cast<MicCapturer *>(data);
                    // Also skips the end-of-list call. Unlike in `openStream`, a lookup that fails
                    // or finds nothing leaves the recording running.
                    if (eol || !source || capturer->m_stopped || capturer->m_failed)
                        return;
                    if (capturer->isOwnPlayback(source->monitor_of_sink_name))
                        capturer->fail(noDeviceText);
                },
                self);
            if (lookup)
                pa_operation_unref(lookup);
        },
        this);
    if (operation)
        pa_operation_unref(operation);
}

void MicCapturer::onStreamState()
{
    if (m_stopped || m_failed || !m_stream)
        return;
    const pa_stream_state_t state = pa_stream_get_state(m_stream);
    if (state == PA_STREAM_READY)
        m_running = true;
    else if (!PA_STREAM_IS_GOOD(state))
        failWithServerError(m_connection->lastError());
}

void MicCapturer::onReadable()
{
    if (m_stopped || m_failed || !m_stream || !m_staging)
        return;
    PcmBuffer &staging = *m_staging;
    const size_t frameBytes = size_t(staging.format().bytesPerFrame());
    auto *target = static_cast<std::byte *>(staging.mutableData());
    while (pa_stream_readable_size(m_stream) > 0) {
        const void *data = nullptr;
        size_t bytes = 0;
        // Zero bytes means that the queue is empty, and then there is no fragment to drop.
        if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
            break;
        // A hole (data null) is audio the server never had: nothing to pass on.
        if (data) {
            const auto *source = static_cast<const std::byte *>(data);
            size_t offset = 0;
            // Fragments need not line up with the staging buffer. With room for 10 frames and a
            // fragment of 30, the first pass takes 10 and hands the full buffer on, and the second
            // takes 20, which wait for later data.
            while (offset + frameBytes <= bytes) {
                const uint32_t filled = staging.frameLength();
                const uint32_t take
                    = std::min<uint32_t>(framesPerBuffer - filled, uint32_t((bytes - offset) / frameBytes));
                std::memcpy(target + size_t(filled) * frameBytes, source + offset, size_t(take) * frameBytes);
                offset += size_t(take) * frameBytes;
                staging.setFrameLength(filled + take);
                if (staging.frameLength() == framesPerBuffer) {
                    // The storage is refilled straight afterwards, so the chunker must be done
                    // with the samples when it returns.
                    m_chunker.process(staging, m_onChunk, m_onLevel);
                    staging.setFrameLength(0);
                }
            }
        }
        // Needed for a hole too: until it is dropped, peek returns the same fragment again.
        pa_stream_drop(m_stream);
    }
}

void MicCapturer::failWithServerError(int error)
{
    if (error == PA_ERR_ACCESS)
        fail(deniedText);
    else
        fail(QStringLiteral("mic engine failed: ") + PulseConnection::errorText(error));
}

void MicCapturer::fail(const QString &message)
{
    // The first failure wins, so onFailure is called at most once.
    if (m_stopped || m_failed)
        return;
    m_failed = true;
    m_running = false;
    // Only the stream is closed here. The connection waits for `stop`, because this often runs on
    // the very thread that `stop` joins.
    closeStream();
    if (m_onFailure)
        m_onFailure(message);
}

void MicCapturer::closeStream()
{
    if (!m_stream)
        return;
    // Cleared first, as the disconnect changes the stream's state and would call back into
    // `onStreamState`.
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    // Null marks the stream as gone, so `stop` after a failure does not release it twice.
    m_stream = nullptr;
}
