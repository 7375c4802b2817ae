#include "SinkMonitor.h"

#include "LatencyRecorder.h"

#include "PulseStream.h"
#include "platform/PulseConnection.h"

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
    const auto flags = pa_stream_flags_t(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_DONT_MOVE);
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

void SinkMonitor::onReadable()
{
    if (!m_stream)
        return;
    const LatencyRecorder::Nanos readAt = LatencyRecorder::now();
    // The latency belongs to the sample at the read index: the first of what is peeked now.
    pa_usec_t latency = 0;
    int negative = 0;
    LatencyRecorder::Nanos first = readAt;
    if (pa_stream_get_latency(m_stream, &latency, &negative) == 0)
        first = readAt + (negative ? 1 : -1) * LatencyRecorder::Nanos(latency) * 1000;
    else
        ++m_undatedReads;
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
        first += LatencyRecorder::Nanos(double(frames) * 1e9 / double(m_rate));
        pa_stream_drop(m_stream);
    }
}
