/*
 * Controls a sound server for tests over one connection and measures the audio it passes. Requests
 * go out under the connection's lock. Where a request has a callback, that callback writes through
 * a pointer into locals of the waiting method, which reads them once await returns. Restarting
 * runs an outside control program and then connects anew. The recording and gain functions are
 * static: they open short streams of their own on the default server and leave the control
 * connection alone.
 */
#include "PulseTestServer.h"

#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include <pulse/simple.h>

PulseTestServer::PulseTestServer()
    : m_connection(QStringLiteral("quenlith-test-control"), "test-control")
{
    connect();
}

bool PulseTestServer::connect()
{
    PulseConnection::Locker lock(m_connection);
    // connectAndWait counts as successful when it returns 0, after at most 3 seconds. m_ready
    // keeps the outcome of this last attempt and does not follow a connection that drops later.
    m_ready = m_connection.connectAndWait({}, std::chrono::milliseconds(3000)) == 0;
    return m_ready;
}

// True needs three things: the control program ended within 30 seconds, it exited normally with
// code 0, and the new connection became ready.
bool PulseTestServer::restart()
{
    const QString control = qEnvironmentVariable("QUENLITH_TEST_SOUND_CONTROL");
    if (control.isEmpty()) {
        qWarning("QUENLITH_TEST_SOUND_CONTROL is not set: run the test through scripts/with-test-services.sh");
        return false;
    }
    QProcess restart;
    restart.setProcessChannelMode(QProcess::ForwardedChannels);
    restart.start(control, {QStringLiteral("restart")});
    const bool restarted
        = restart.waitForFinished(30000) && restart.exitStatus() == QProcess::NormalExit && restart.exitCode() == 0;
    // A timed-out wait leaves the program running, so it is ended here. One that never started is
    // already NotRunning and skips this.
    if (restart.state() != QProcess::NotRunning) {
        restart.kill();
        restart.waitForFinished(3000);
    }
    // connect() stands first so that it runs even when the control program failed; the other order
    // would skip it and leave the old connection state in place.
    return connect() && restarted;
}

bool PulseTestServer::ensureRunning()
{
    {
        // This block ends the lock before connect(), which takes it itself. Connecting is tried
        // before restarting, so a server that is still up and lost only this connection keeps its
        // streams and modules.
        PulseConnection::Locker lock(m_connection);
        if (m_connection.isReady())
            return true;
    }
    return connect() || restart();
}

// A record stream names its client by index, not by process, so this takes two passes: first the
// clients with this pid, then the streams whose client is among them. A process with several
// clients gets the streams of all of them.
std::vector<uint32_t> PulseTestServer::recordStreamsOf(qint64 pid)
{
    std::vector<uint32_t> clients;
    for (const auto &client : m_connection.clients()) {
        if (client.pid == pid)
            clients.push_back(client.index);
    }
    std::vector<uint32_t> outputs;
    struct Listing {
        const std::vector<uint32_t> *clients;
        std::vector<uint32_t> *outputs;
    } listing {&clients, &outputs};
    m_connection.await(pa_context_get_source_output_info_list(
        m_connection.context(),
        [](pa_context *, const pa_source_output_info *info, int eol, void *userdata) {
            auto *listing = static_cast<Listing *>(userdata);
            // The list ends with a call that carries no entry: eol is positive at the end and
            // negative on an error.
            if (eol || !info)
                return;
            if (std::find(listing->clients->begin(), listing->clients->end(), info->client) != listing->clients->end())
                listing->outputs->push_back(info->index);
        },
        &listing));
    return outputs;
}

int PulseTestServer::moveRecordStreams(qint64 pid, const QString &source)
{
    PulseConnection::Locker lock(m_connection);
    // Held in a variable so that the pointer passed for each stream stays valid through the loop.
    const QByteArray name = source.toUtf8();
    int moved = 0;
    for (uint32_t output : recordStreamsOf(pid)) {
        // Stays false unless the server reports success, so a stream that vanished since the
        // listing is not counted.
        bool ok = false;
        m_connection.await(pa_context_move_source_output_by_name(
            m_connection.context(), output, name.constData(),
            [](pa_context *, int success, void *userdata) { *static_cast<bool *>(userdata) = success != 0; }, &ok));
        moved += ok ? 1 : 0;
    }
    return moved;
}

int PulseTestServer::killRecordStreams(qint64 pid)
{
    PulseConnection::Locker lock(m_connection);
    int killed = 0;
    // The indexes are collected before the first kill, so the list being walked does not change as
    // streams go.
    for (uint32_t output : recordStreamsOf(pid)) {
        bool ok = false;
        m_connection.await(pa_context_kill_source_output(
            m_connection.context(), output,
            [](pa_context *, int success, void *userdata) { *static_cast<bool *>(userdata) = success != 0; }, &ok));
        killed += ok ? 1 : 0;
    }
    return killed;
}

int PulseTestServer::killClients(const QString &name)
{
    PulseConnection::Locker lock(m_connection);
    std::vector<uint32_t> clients;
    struct Listing {
        QByteArray name;
        std::vector<uint32_t> *clients;
    } listing {name.toUtf8(), &clients};
    m_connection.await(pa_context_get_client_info_list(
        m_connection.context(),
        [](pa_context *, const pa_client_info *info, int eol, void *userdata) {
            auto *listing = static_cast<Listing *>(userdata);
            // Only an exact match of the whole name counts, and a client without a name is passed
            // over.
            if (!eol && info && info->name && listing->name == info->name)
                listing->clients->push_back(info->index);
        },
        &listing));
    int killed = 0;
    for (uint32_t client : clients) {
        bool ok = false;
        m_connection.await(pa_context_kill_client(
            m_connection.context(), client,
            [](pa_context *, int success, void *userdata) { *static_cast<bool *>(userdata) = success != 0; }, &ok));
        killed += ok ? 1 : 0;
    }
    return killed;
}

QString PulseTestServer::defaultSource()
{
    PulseConnection::Locker lock(m_connection);
    const auto info = m_connection.serverInfo();
    return info ? info->defaultSourceName : QString();
}

bool PulseTestServer::isPipeWire()
{
    PulseConnection::Locker lock(m_connection);
    const auto info = m_connection.serverInfo();
    return info && info->serverName.contains(QStringLiteral("PipeWire"));
}

bool PulseTestServer::setDefaultSource(const QString &name)
{
    PulseConnection::Locker lock(m_connection);
    // No callback is given, so the result is that of await alone. The UTF-8 bytes are a temporary
    // that lives until the whole expression is done.
    return m_connection.await(
        pa_context_set_default_source(m_connection.context(), name.toUtf8().constData(), nullptr, nullptr));
}

uint32_t PulseTestServer::loadModule(const QString &name, const QString &argument)
{
    PulseConnection::Locker lock(m_connection);
    return m_connection.loadModule(name, argument);
}

bool PulseTestServer::unloadModule(uint32_t index)
{
    PulseConnection::Locker lock(m_connection);
    return m_connection.unloadModule(index);
}

double PulseTestServer::roundTripGain()
{
    // Runs once per process, and whatever it gives is kept, a 0 included. The result is a ratio of
    // RMS values: a loudest window of about 0.354 gives 1, one of 0.5 gives about 1.41, which is 3
    // dB more.
    static const double gain = [] {
        const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, 48000, 1};
        int error = 0;
        pa_simple *player = pa_simple_new(
            nullptr, "quenlith-test", PA_STREAM_PLAYBACK, "speakers", "gain probe", &spec, nullptr, nullptr, &error);
        if (!player)
            return 0.0;
        // Half a second of 440 Hz at amplitude 0.5, whose RMS is 0.5 / sqrt(2), recorded with room
        // for the stream's latency on either side.
        std::vector<float> tone(24000);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.5f * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / 48000.0));
        std::vector<float> recorded;
        // Recording starts 100 ms ahead of the tone, so the start is not missed. Of its 1.2
        // seconds the tone fills 0.5, which leaves about 0.6 for latency.
        std::thread recording([&recorded] { recorded = record(QStringLiteral("speakers.monitor"), 1.2); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pa_simple_write(player, tone.data(), tone.size() * sizeof(float), &error);
        pa_simple_drain(player, &error);
        // The thread writes to recorded, so it may be read only after this join.
        recording.join();
        pa_simple_free(player);
        // The loudest 100 ms window lies wholly inside the tone.
        return loudestWindow(recorded) / (0.5 / std::sqrt(2.0));
    }();
    return gain;
}

double PulseTestServer::loudestWindow(const std::vector<float> &samples)
{
    // 100 ms windows at 48 kHz, a quarter window apart.
    constexpr size_t window = 4800;
    double loudest = 0;
    // Adding the window to start, rather than subtracting it from the size, keeps the unsigned
    // arithmetic from wrapping on short input. The step is 1200 samples: 6000 samples give two
    // windows, at 0 and 1200.
    for (size_t start = 0; start + window <= samples.size(); start += window / 4) {
        double sum = 0;
        for (size_t i = start; i < start + window; ++i)
            sum += double(samples[i]) * samples[i];
        loudest = std::max(loudest, std::sqrt(sum / window));
    }
    return loudest;
}

std::vector<float> PulseTestServer::record(const QString &source, double seconds)
{
    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, 48000, 1};
    pa_buffer_attr attributes {};
    attributes.maxlength = uint32_t(-1);
    // 3840 bytes are 960 float samples, so the server delivers in pieces of 20 ms.
    attributes.fragsize = 48000 * 4 / 50;
    int error = 0;
    pa_simple *recorder = pa_simple_new(nullptr, "quenlith-test", PA_STREAM_RECORD, source.toUtf8().constData(),
        "probe", &spec, nullptr, &attributes, &error);
    if (!recorder)
        return {};
    // Sized up front because the read blocks until the buffer is full: 1.2 seconds make 57600
    // samples. They start at 0, so a part that is not filled reads as silence.
    std::vector<float> samples(size_t(48000 * seconds));
    pa_simple_read(recorder, samples.data(), samples.size() * sizeof(float), &error);
    pa_simple_free(recorder);
    return samples;
}
