#include "engine/AppAudioCapturer.h"

#include "engine/CaptureError.h"
#include "engine/EngineLogging.h"
#include "platform/core/ProcessTree.h"
#include "platform/core/SerialQueue.h"
#include "platform/sound/CaptureGuard.h"
#include "platform/sound/CaptureSinkCleanup.h"
#include "platform/sound/PulseConnection.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds captureConnectTimeout {3000};
// A teardown after a lost connection looks for the private sink on a new one this long.
constexpr std::chrono::milliseconds cleanupConnectTimeout {1000};
// A stream joins the mix once this much is buffered, so the arrival jitter of its fragments never
// empties it between cycles; beyond the ceiling the oldest frames go, bounding the delay.
constexpr size_t primeFrames = 2 * AppAudioCapturer::framesPerCycle;
constexpr size_t ceilingFrames = 8 * AppAudioCapturer::framesPerCycle;
constexpr size_t ringFrames = 16 * AppAudioCapturer::framesPerCycle;

QString serverFailure(const QString &step, int error)
{
    return step + QStringLiteral(" failed (") + PulseConnection::errorText(error) + QStringLiteral(")");
}

long long nowUsec()
{
    timeval now {};
    pa_gettimeofday(&now);
    return (long long)pa_timeval_load(&now);
}

} // namespace

struct AppAudioCapturer::Source {
    AppAudioCapturer *owner = nullptr;
    uint32_t sinkInput = PA_INVALID_INDEX;
    // The sink that the recorded stream played on when its monitor opened.
    uint32_t sink = PA_INVALID_INDEX;
    pa_stream *stream = nullptr;
    std::vector<float> ring = std::vector<float>(ringFrames);
    size_t readAt = 0;
    size_t count = 0;
    bool primed = false;

    void push(const float *samples, size_t frames)
    {
        for (size_t i = 0; i < frames; ++i) {
            ring[(readAt + count) % ring.size()] = samples[i];
            if (count < ring.size())
                ++count;
            else
                readAt = (readAt + 1) % ring.size();
        }
    }
};

AppAudioCapturer::AppAudioCapturer(
    std::optional<AppInfo> target, bool sourceMuted, QString server, QString guardProgram)
    : m_target(std::move(target))
    , m_sourceMuted(sourceMuted)
    , m_server(std::move(server))
    , m_guardProgram(std::move(guardProgram))
    , m_queue(std::make_unique<SerialQueue>("quenlith.core-audio-tap"))
{ }

AppAudioCapturer::~AppAudioCapturer()
{
    {
        std::lock_guard lock(m_callbackLock);
        m_onChunk = nullptr;
        m_onLevel = nullptr;
        m_onFailure = nullptr;
    }
    // Waited for with the queue still in place: work queued before it (a rebuild for a mute switch
    // that came just before the stop) builds a capture whose sound-server callbacks post onto
    // the queue until this teardown ends them. Resetting the pointer first would leave them a
    // null queue for the whole drain. What they posted since finds the capture torn down.
    m_queue->sync([this] { teardown(); });
    m_queue.reset();
    m_connection.reset();
}

QString AppAudioCapturer::captureSinkName()
{
    return CaptureSinkCleanup::sinkName(getpid());
}

void AppAudioCapturer::start(ChunkHandler onChunk, LevelHandler onLevel, FailureHandler onFailure)
{
    {
        std::lock_guard lock(m_callbackLock);
        m_onChunk = std::move(onChunk);
        m_onLevel = std::move(onLevel);
        m_onFailure = std::move(onFailure);
    }
    m_queue->async([this] {
        try {
            prepareAndStart();
        } catch (const CaptureError &error) {
            teardown();
            report(QStringLiteral("audio capture failed: "), error.message());
        }
    });
}

void AppAudioCapturer::stop()
{
    {
        std::lock_guard lock(m_callbackLock);
        m_onChunk = nullptr;
        m_onLevel = nullptr;
        m_onFailure = nullptr;
    }
    m_queue->async([this] { teardown(); });
}

void AppAudioCapturer::setSourceMuted(bool muted)
{
    m_queue->async([this, muted] {
        if (muted == m_sourceMuted)
            return;
        m_sourceMuted = muted;
        if (!m_built)
            return;
        teardown();
        try {
            prepareAndStart();
        } catch (const CaptureError &error) {
            teardown();
            report(QStringLiteral("audio output switch failed: "), error.message());
            return;
        }
        qCInfo(lcAudio).noquote() << (muted ? QStringLiteral("capture: original source playback muted")
                                            : QStringLiteral("capture: original source playback restored"));
    });
}

void AppAudioCapturer::report(const QString &prefix, const QString &message)
{
    std::lock_guard lock(m_callbackLock);
    if (m_onFailure)
        m_onFailure(prefix + message);
}

void AppAudioCapturer::prepareAndStart()
{
    if (!m_connection)
        m_connection = std::make_unique<PulseConnection>(QStringLiteral("Quenlith"), "quenlith.tap-io");
    PulseConnection::Locker lock(*m_connection);
    if (!m_connection->isReady()) {
        const int error = m_connection->connectAndWait(m_server, captureConnectTimeout);
        if (error != 0)
            throw CaptureError(serverFailure(QStringLiteral("connect to the sound server"), error));
    }
    m_built = true;
    const uint64_t build = m_build;
    m_connection->setOnStateChange([this, build](pa_context_state_t state) {
        if (PA_CONTEXT_IS_GOOD(state))
            return;
        const int error = m_connection->lastError();
        m_queue->async([this, build, error] { lose(build, error); });
    });
    CaptureSinkCleanup::sweepDeadOwners(*m_connection, getpid());

    const auto server = m_connection->serverInfo();
    if (!server)
        throw CaptureError(serverFailure(QStringLiteral("read the sound server"), m_connection->lastError()));
    m_defaultSink = server->defaultSinkName;
    m_rate = server->sampleSpec.rate > 0 ? server->sampleSpec.rate : 48000;
    const std::vector<PulseConnection::SinkInfo> sinks = m_connection->sinks();
    for (const auto &sink : sinks) {
        if (sink.name == m_defaultSink && sink.sampleSpec.rate > 0)
            m_rate = sink.sampleSpec.rate;
    }

    m_treePids.clear();
    if (m_target) {
        for (qint64 pid : ProcessTree::descendantProcessIDs(m_target->pid))
            m_treePids.insert(pid);
    }
    m_serverPid = 0;
    const std::vector<PulseConnection::ClientInfo> clients = m_connection->clients();
    const uint32_t ownClient = pa_context_get_index(m_connection->context());
    for (const auto &client : clients) {
        // Behind pipewire-pulse every client that came in through the pulse server carries that
        // server's pid as its security pid, this program's own client included.
        if (client.index == ownClient && client.securityPid > 0 && client.securityPid != qint64(getpid()))
            m_serverPid = client.securityPid;
    }
    // Streams are followed before they are listed: one that the application opens while this
    // build runs (a player starting its next track as the mute is switched) is either in the list
    // or announced afterwards, never missed between the two. One both listed and announced is
    // taken once: the announcement is handled on the queue after this build, where `qualifies`
    // skips a stream already recorded or moved. A removal announced while the build waits for the
    // server drops what the build took of that stream so far.
    pa_context_set_subscribe_callback(
        m_connection->context(),
        [](pa_context *, pa_subscription_event_type_t type, uint32_t index, void *userdata) {
            auto *self = static_cast<AppAudioCapturer *>(userdata);
            if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT)
                return;
            const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
            if (kind == PA_SUBSCRIPTION_EVENT_NEW) {
                self->m_queue->async([self, index] { self->addSinkInput(index); });
            } else if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
                for (auto it = self->m_sources.begin(); it != self->m_sources.end(); ++it) {
                    if ((*it)->sinkInput == index) {
                        self->closeSource(**it);
                        self->m_sources.erase(it);
                        break;
                    }
                }
                std::erase_if(self->m_moved, [index](const Moved &moved) { return moved.sinkInput == index; });
            }
        },
        this);
    m_connection->await(
        pa_context_subscribe(m_connection->context(), PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
    std::vector<PulseConnection::SinkInputInfo> chosen;
    std::set<qint64> owners;
    for (const auto &input : m_connection->sinkInputs()) {
        if (qualifies(input.index, input.pid, input.client)) {
            chosen.push_back(input);
            for (qint64 pid : candidatePids(input.pid, input.client))
                owners.insert(pid);
        }
    }
    if (m_target) {
        // An application between two streams (a paused player) is still connected: its client
        // counts, capture records silence until its next stream appears.
        for (const auto &client : clients) {
            for (qint64 pid : candidatePids(0, client))
                owners.insert(pid);
        }
        std::erase_if(owners, [this](qint64 pid) { return !inTargetTree(pid); });
        if (owners.empty())
            throw CaptureError(m_target->name + QStringLiteral(" is not producing capturable audio"));
        qCInfo(lcAudio).noquote() << QStringLiteral("capture: ") + m_target->name + QStringLiteral(" process tree, ")
                + QString::number(owners.size()) + QStringLiteral(" capturable process(es)");
    }

    m_mix.emplace(PcmFormat {PcmFormat::SampleType::Float32, double(m_rate), 1}, framesPerCycle);
    if (m_sourceMuted) {
        // Before anything moves: from here on a killed program no longer traps the streams.
        if (!m_guard)
            m_guard = std::make_unique<CaptureGuard>(m_guardProgram, m_server);
        if (!m_guard->isRunning() && !m_guard->start())
            qCWarning(lcAudio).noquote() << QStringLiteral("capture: the capture guard could not be started");
        m_nullSinkModule = m_connection->loadModule(
            QStringLiteral("module-null-sink"), QStringLiteral("sink_name=%1 norewinds=1").arg(captureSinkName()));
        if (m_nullSinkModule == PA_INVALID_INDEX)
            throw CaptureError(serverFailure(QStringLiteral("load the capture sink"), m_connection->lastError()));
        for (const auto &sink : m_connection->sinks()) {
            if (sink.name == captureSinkName())
                m_nullSinkIndex = sink.index;
        }
        // Recording starts before the first move, so nothing moved in is lost.
        if (!openSource(PA_INVALID_INDEX, m_nullSinkIndex, captureSinkName() + QStringLiteral(".monitor")))
            throw CaptureError(serverFailure(QStringLiteral("record the capture sink"), m_connection->lastError()));
        for (const auto &input : chosen) {
            QString original;
            for (const auto &sink : sinks) {
                if (sink.index == input.sink)
                    original = sink.name;
            }
            moveToCaptureSink(input.index, original);
        }
    } else {
        for (const auto &input : chosen) {
            QString monitor;
            for (const auto &sink : sinks) {
                if (sink.index == input.sink)
                    monitor = sink.monitorSourceName;
            }
            if (!openSource(input.index, input.sink, monitor))
                throw CaptureError(serverFailure(QStringLiteral("record a stream"), m_connection->lastError()));
        }
    }

    startCycles();
}

std::vector<qint64> AppAudioCapturer::candidatePids(qint64 streamPid, uint32_t client)
{
    std::optional<PulseConnection::ClientInfo> info;
    if (client != PA_INVALID_INDEX)
        info = m_connection->clientInfo(client);
    std::vector<qint64> pids = info ? candidatePids(streamPid, *info) : std::vector<qint64> {};
    if (!info && streamPid > 0)
        pids.push_back(streamPid);
    return pids;
}

std::vector<qint64> AppAudioCapturer::candidatePids(qint64 streamPid, const PulseConnection::ClientInfo &client) const
{
    std::vector<qint64> pids;
    for (qint64 pid : {streamPid, client.pid, client.securityPid}) {
        if (pid > 0 && pid != m_serverPid && std::find(pids.begin(), pids.end(), pid) == pids.end())
            pids.push_back(pid);
    }
    return pids;
}

bool AppAudioCapturer::inTargetTree(qint64 pid) const
{
    // The tree walked at build time, or a process that started since and descends from the root.
    return m_target && (m_treePids.count(pid) > 0 || ProcessTree::isInTree(pid, m_target->pid));
}

bool AppAudioCapturer::qualifies(uint32_t sinkInput, qint64 pid, uint32_t client)
{
    for (const auto &source : m_sources) {
        if (source->sinkInput == sinkInput)
            return false;
    }
    for (const Moved &moved : m_moved) {
        if (moved.sinkInput == sinkInput)
            return false;
    }
    const std::vector<qint64> candidates = candidatePids(pid, client);
    const qint64 own = getpid();
    if (!m_target)
        return std::none_of(candidates.begin(), candidates.end(), [own](qint64 p) { return p == own; });
    return std::any_of(candidates.begin(), candidates.end(), [this](qint64 p) { return inTargetTree(p); });
}

void AppAudioCapturer::addSinkInput(uint32_t index)
{
    if (!m_connection)
        return;
    PulseConnection::Locker lock(*m_connection);
    if (!m_built || !m_timer)
        return;
    for (const auto &input : m_connection->sinkInputs()) {
        if (input.index != index || !qualifies(input.index, input.pid, input.client))
            continue;
        QString sinkName;
        QString monitor;
        for (const auto &sink : m_connection->sinks()) {
            if (sink.index == input.sink) {
                sinkName = sink.name;
                monitor = sink.monitorSourceName;
            }
        }
        if (m_sourceMuted) {
            moveToCaptureSink(input.index, sinkName);
        } else {
            openSource(input.index, input.sink, monitor);
        }
    }
}

void AppAudioCapturer::moveToCaptureSink(uint32_t sinkInput, const QString &originalSink)
{
    const bool wasDefault = originalSink == m_defaultSink;
    m_moved.push_back({sinkInput, originalSink, wasDefault});
    if (m_guard)
        m_guard->recordMove(sinkInput, wasDefault ? QStringLiteral("@DEFAULT_SINK@") : originalSink);
    m_connection->moveSinkInput(sinkInput, captureSinkName());
}

AppAudioCapturer::Source *AppAudioCapturer::openSource(uint32_t sinkInput, uint32_t sink, const QString &device)
{
    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, m_rate, 1};
    auto source = std::make_unique<Source>();
    source->owner = this;
    source->sinkInput = sinkInput;
    source->sink = sink;
    source->stream = pa_stream_new(m_connection->context(), "Capture", &spec, nullptr);
    if (!source->stream)
        return nullptr;
    if (sinkInput != PA_INVALID_INDEX)
        pa_stream_set_monitor_stream(source->stream, sinkInput);
    pa_stream_set_state_callback(
        source->stream,
        [](pa_stream *stream, void *userdata) {
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
                auto *source = static_cast<Source *>(userdata);
                source->owner->sourceEnded(*source);
            }
        },
        source.get());
    pa_stream_set_read_callback(
        source->stream,
        [](pa_stream *stream, size_t, void *userdata) {
            auto *source = static_cast<Source *>(userdata);
            while (pa_stream_readable_size(stream) > 0) {
                const void *data = nullptr;
                size_t bytes = 0;
                if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                    break;
                if (data)
                    source->push(static_cast<const float *>(data), bytes / sizeof(float));
                pa_stream_drop(stream);
            }
        },
        source.get());
    pa_buffer_attr attributes {};
    attributes.maxlength = uint32_t(-1);
    attributes.fragsize = uint32_t(framesPerCycle / 2 * sizeof(float));
    attributes.tlength = attributes.prebuf = attributes.minreq = uint32_t(-1);
    const QByteArray name = device.toUtf8();
    if (pa_stream_connect_record(
            source->stream, device.isEmpty() ? nullptr : name.constData(), &attributes, PA_STREAM_ADJUST_LATENCY)
        < 0) {
        closeSource(*source);
        return nullptr;
    }
    m_sources.push_back(std::move(source));
    return m_sources.back().get();
}

void AppAudioCapturer::closeSource(Source &source)
{
    if (!source.stream)
        return;
    pa_stream_set_state_callback(source.stream, nullptr, nullptr);
    pa_stream_set_read_callback(source.stream, nullptr, nullptr);
    pa_stream_disconnect(source.stream);
    pa_stream_unref(source.stream);
    source.stream = nullptr;
}

void AppAudioCapturer::startCycles()
{
    m_nextCycleUsec = nowUsec();
    timeval due {};
    pa_timeval_store(&due, pa_usec_t(m_nextCycleUsec));
    m_timer = m_connection->api()->time_new(
        m_connection->api(), &due,
        [](pa_mainloop_api *api, pa_time_event *event, const timeval *, void *userdata) {
            auto *self = static_cast<AppAudioCapturer *>(userdata);
            const long long period = (long long)framesPerCycle * 1000000LL / self->m_rate;
            self->m_nextCycleUsec += period;
            // After a stall, start again from now instead of racing through missed cycles.
            if (self->m_nextCycleUsec < nowUsec() - 4 * period)
                self->m_nextCycleUsec = nowUsec() + period;
            self->runCycle();
            timeval next {};
            pa_timeval_store(&next, pa_usec_t(self->m_nextCycleUsec));
            api->time_restart(event, &next);
        },
        this);
}

void AppAudioCapturer::runCycle()
{
    PcmBuffer &mix = *m_mix;
    auto *out = static_cast<float *>(mix.mutableData());
    std::fill_n(out, framesPerCycle, 0.0f);
    for (const auto &source : m_sources) {
        if (source->count >= primeFrames)
            source->primed = true;
        if (source->count == 0)
            source->primed = false;
        if (!source->primed)
            continue;
        while (source->count > ceilingFrames) {
            source->readAt = (source->readAt + 1) % source->ring.size();
            --source->count;
        }
        const size_t take = std::min<size_t>(source->count, framesPerCycle);
        for (size_t i = 0; i < take; ++i)
            out[i] += source->ring[(source->readAt + i) % source->ring.size()];
        source->readAt = (source->readAt + take) % source->ring.size();
        source->count -= take;
    }
    mix.setFrameLength(framesPerCycle);
    std::lock_guard lock(m_callbackLock);
    if (!m_onChunk && !m_onLevel)
        return;
    m_chunker.process(mix, m_onChunk, m_onLevel);
}

void AppAudioCapturer::sourceEnded(const Source &source)
{
    // Loop thread: the check needs the server's answers, which only another thread can wait for.
    const int error = pa_context_errno(m_connection->context());
    m_queue->async(
        [this, build = m_build, sinkInput = source.sinkInput, error] { checkEndedSource(build, sinkInput, error); });
}

void AppAudioCapturer::checkEndedSource(uint64_t build, uint32_t sinkInput, int error)
{
    {
        PulseConnection::Locker lock(*m_connection);
        if (build != m_build)
            return;
        const auto findEnded = [this, sinkInput] {
            return std::find_if(m_sources.begin(), m_sources.end(), [sinkInput](const auto &source) {
                return source->sinkInput == sinkInput && source->stream
                    && !PA_STREAM_IS_GOOD(pa_stream_get_state(source->stream));
            });
        };
        // Gone already: its stream's removal closed it.
        if (findEnded() == m_sources.end())
            return;
        // A stream's monitor ends with the stream (a player that stopped): only that monitor goes.
        // PulseAudio also ends the monitors of a stream that moves to another sink (a device that
        // went, the user's choice): the monitor follows it there.
        if (sinkInput != PA_INVALID_INDEX && m_connection->isReady()) {
            const auto inputs = m_connection->sinkInputs();
            // The lock was released while the server answered: a removal may have closed it since.
            const auto ended = findEnded();
            if (ended == m_sources.end())
                return;
            const auto input = std::find_if(
                inputs.begin(), inputs.end(), [sinkInput](const auto &input) { return input.index == sinkInput; });
            const uint32_t openedOn = (*ended)->sink;
            if (input == inputs.end() || (input->sink != openedOn && input->sink != PA_INVALID_INDEX)) {
                closeSource(**ended);
                m_sources.erase(ended);
                if (input == inputs.end())
                    return;
                for (const auto &sink : m_connection->sinks()) {
                    if (sink.index == input->sink && openSource(sinkInput, sink.index, sink.monitorSourceName))
                        return;
                }
                error = m_connection->lastError();
            }
        }
    }
    lose(build, error);
}

void AppAudioCapturer::lose(uint64_t build, int error)
{
    // The build and its count change on this queue only.
    if (build != m_build || !m_built)
        return;
    teardown();
    // The server's own words, as the microphone's capture gives them.
    report(QStringLiteral("audio capture failed: "), PulseConnection::errorText(error));
}

void AppAudioCapturer::teardown()
{
    if (!m_connection)
        return;
    PulseConnection::Locker lock(*m_connection);
    ++m_build;
    m_connection->setOnStateChange(nullptr);
    if (m_timer) {
        m_connection->api()->time_free(m_timer);
        m_timer = nullptr;
    }
    if (m_connection->context())
        pa_context_set_subscribe_callback(m_connection->context(), nullptr, nullptr);
    for (const auto &source : m_sources)
        closeSource(*source);
    m_sources.clear();
    if (m_nullSinkModule != PA_INVALID_INDEX) {
        // Every stream on the private sink goes back: to the default sink when it came from
        // there (or from a sink that is gone), else to its own sink.
        std::map<uint32_t, QString> origins;
        for (const Moved &moved : m_moved)
            origins[moved.sinkInput] = moved.wasDefault ? QStringLiteral("@DEFAULT_SINK@") : moved.originalSink;
        // With the connection lost the sink went with the server, unless only this client was
        // dropped: a new connection finds it then (the cleanup touches nothing without it).
        if (!m_connection->isReady())
            (void)m_connection->connectAndWait(m_server, cleanupConnectTimeout);
        CaptureSinkCleanup::restore(*m_connection, getpid(), origins);
        if (m_guard)
            m_guard->recordRestored();
        m_nullSinkModule = PA_INVALID_INDEX;
        m_nullSinkIndex = PA_INVALID_INDEX;
    }
    m_moved.clear();
    m_built = false;
}
