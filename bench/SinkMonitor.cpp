#include "SinkMonitor.h"

#include "LatencyRecorder.h"

#include "PulseStream.h"
#include "platform/sound/PulseConnection.h"

#include <algorithm>
#include <cmath>

namespace {
// Below the quietest burst the player can make at a volume above silence, far above the
// resampler's ringing around a burst.
constexpr float loudThreshold = 0.02f;
// Shorter than the silence between two bursts (a chunk less its burst), longer than any gap
// within one.
constexpr double quietSeconds = 0.005;
// A monitor's latency request becomes the sink's: fragments this long ask for more than the
// player's own stream does, so the sink keeps the latency the player gives it, as without a monitor.
constexpr double fragmentSeconds = 0.1;
} // namespace

std::optional<SinkMonitor::Layout> SinkMonitor::discover(QString *error)
{
    PulseConnection connection(QStringLiteral("quenlith-latency"), "latency.probe");
    PulseConnection::Locker lock(connection);
    if (const int failed = connection.connectAndWait({}, std::chrono::seconds(5)); failed != 0) {
        *error = QStringLiteral("sound server: ") + PulseConnection::errorText(failed);
        return std::nullopt;
    }
    const auto server = connection.serverInfo();
    if (!server) {
        *error = QStringLiteral("sound server: no server information");
        return std::nullopt;
    }
    Layout layout;
    layout.serverName = server->serverName;
    for (const PulseConnection::SinkInfo &sink : connection.sinks()) {
        if (sink.name == server->defaultSinkName) {
            layout.speakersSink = sink.name;
            layout.speakersMonitor = sink.monitorSourceName;
            layout.speakersRate = sink.sampleSpec.rate;
        }
        if (sink.monitorSourceName == server->defaultSourceName)
            layout.microphoneSink = sink.name;
    }
    if (layout.speakersMonitor.isEmpty() || layout.microphoneSink.isEmpty() || layout.speakersRate == 0
        || layout.speakersSink == layout.microphoneSink) {
        *error = QStringLiteral("sound server: needs a default sink and a default source that is another sink's "
                                "monitor (the test services' speakers and microphone)");
        return std::nullopt;
    }
    return layout;
}

SinkMonitor::SinkMonitor() = default;

SinkMonitor::~SinkMonitor()
{
    stop();
}

bool SinkMonitor::start(const Layout &layout, BurstCallback onBurst, QString *error)
{
    m_onBurst = std::move(onBurst);
    m_rate = layout.speakersRate;
    m_detector.emplace(double(m_rate), loudThreshold, quietSeconds);
    m_clock.emplace(double(m_rate));
    m_connection = std::make_unique<PulseConnection>(QStringLiteral("quenlith-latency-monitor"), "latency.monitor");
    PulseConnection::Locker lock(*m_connection);
    if (const int failed = m_connection->connectAndWait({}, std::chrono::seconds(5)); failed != 0) {
        *error = QStringLiteral("monitor: ") + PulseConnection::errorText(failed);
        return false;
    }
    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, m_rate, 1};
    m_stream = pa_stream_new(m_connection->context(), "latency monitor", &spec, nullptr);
    if (!m_stream) {
        *error = QStringLiteral("monitor: ") + PulseConnection::errorText(m_connection->lastError());
        return false;
    }
    pa_stream_set_state_callback(
        m_stream, [](pa_stream *, void *data) { static_cast<PulseConnection *>(data)->signal(); }, m_connection.get());
    pa_stream_set_read_callback(
        m_stream, [](pa_stream *, size_t, void *data) { static_cast<SinkMonitor *>(data)->onReadable(); }, this);
    pa_buffer_attr attributes {};
    attributes.maxlength = uint32_t(-1);
    attributes.fragsize = uint32_t(pa_usec_to_bytes(pa_usec_t(fragmentSeconds * PA_USEC_PER_SEC), &spec));
    attributes.tlength = attributes.prebuf = attributes.minreq = uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    const QByteArray source = layout.speakersMonitor.toUtf8();
    if (pa_stream_connect_record(m_stream, source.constData(), &attributes, flags) < 0) {
        *error = QStringLiteral("monitor: ") + PulseConnection::errorText(m_connection->lastError());
        return false;
    }
    return awaitStreamReady(*m_connection, m_stream, QStringLiteral("monitor"), error);
}

void SinkMonitor::stop()
{
    if (!m_connection)
        return;
    {
        PulseConnection::Locker lock(*m_connection);
        closeStreamAndConnection(*m_connection, m_stream);
    }
    m_connection.reset();
}

std::optional<double> SinkMonitor::greatestLeadMs(LatencyRecorder::Nanos from, LatencyRecorder::Nanos until) const
{
    std::optional<LatencyRecorder::Nanos> greatest;
    for (const Lead &lead : m_leads) {
        if (lead.readAt >= from && lead.readAt < until)
            greatest = std::max(greatest.value_or(lead.nanos), lead.nanos);
    }
    if (!greatest)
        return std::nullopt;
    return double(*greatest) / 1e6;
}

void SinkMonitor::onReadable()
{
    if (!m_stream)
        return;
    const LatencyRecorder::Nanos readAt = LatencyRecorder::now();
    const std::optional<LatencyRecorder::Nanos> dated = m_clock->dateOf(m_framesRead);
    if (!dated)
        ++m_undatedReads;
    LatencyRecorder::Nanos first = dated.value_or(readAt);
    while (pa_stream_readable_size(m_stream) > 0) {
        const void *data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
            break;
        const std::size_t frames = bytes / sizeof(float);
        if (data) {
            m_ended.clear();
            m_detector->feed(static_cast<const float *>(data), frames, first, readAt, m_ended);
            for (const auto &burst : m_ended)
                m_onBurst(burst);
        }
        m_framesRead += frames;
        first += LatencyRecorder::Nanos(double(frames) * 1e9 / double(m_rate));
        pa_stream_drop(m_stream);
    }
    if (dated)
        m_leads.push_back({readAt, *m_clock->dateOf(m_framesRead - 1) - readAt});
    // One report in flight at a time: a read every fragment keeps them close together.
    if (!m_timingAsked) {
        pa_operation *operation = pa_stream_update_timing_info(
            m_stream,
            [](pa_stream *, int success, void *data) {
                auto *self = static_cast<SinkMonitor *>(data);
                self->m_timingAsked = false;
                if (success)
                    self->onTiming();
            },
            this);
        if (operation) {
            m_timingAsked = true;
            pa_operation_unref(operation);
        }
    }
}

void SinkMonitor::onTiming()
{
    const pa_timing_info *timing = m_stream ? pa_stream_get_timing_info(m_stream) : nullptr;
    if (!timing || timing->write_index < 0)
        return;
    // The report's moment, on this process's steady clock: its age is measured on the wall clock
    // the server's timestamp is on.
    const LatencyRecorder::Nanos at
        = LatencyRecorder::now() - LatencyRecorder::Nanos(pa_timeval_age(&timing->timestamp)) * 1000;
    // What the client library computes as a record stream's time: the last position the server
    // wrote, plus what is still on its way, plus the source's own buffer, less (for a monitor)
    // what the sink has rendered and not yet played.
    const auto frames = std::uint64_t(timing->write_index) / pa_frame_size(pa_stream_get_sample_spec(m_stream));
    const LatencyRecorder::Nanos position = LatencyRecorder::Nanos(std::llround(double(frames) * 1e9 / double(m_rate)))
        + (LatencyRecorder::Nanos(timing->transport_usec) + LatencyRecorder::Nanos(timing->source_usec)
              - LatencyRecorder::Nanos(timing->sink_usec))
            * 1000;
    m_clock->report(at, position);
}
