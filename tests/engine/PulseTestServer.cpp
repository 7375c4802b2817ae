/*
 * Drives the sound server for the tests over one control connection, which the constructor opens
 * and the control methods share. Each of those holds the connection's lock for its whole body.
 * Recording goes through a separate blocking client of its own and leaves the control connection
 * alone.
 */
#include "PulseTestServer.h"

#include <pulse/simple.h>

PulseTestServer::PulseTestServer()
    : m_connection(QStringLiteral("quenlith-test-control"), "test-control")
{
    PulseConnection::Locker lock(m_connection);
    m_ready = m_connection.connectAndWait({}, std::chrono::milliseconds(3000)) == 0;
}

QString PulseTestServer::defaultSource()
{
    PulseConnection::Locker lock(m_connection);
    const auto info = m_connection.serverInfo();
    // An empty name means the server gave no information.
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

std::vector<float> PulseTestServer::record(const QString &source, double seconds)
{
    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, 48000, 1};
    pa_buffer_attr attributes {};
    attributes.maxlength = uint32_t(-1);
    // One fragment is 48000 frames * 4 bytes / 50 = 3840 bytes, or 20 ms of mono float audio,
    // which keeps delivery in small steps.
    attributes.fragsize = 48000 * 4 / 50;
    int error = 0;
    pa_simple *recorder = pa_simple_new(nullptr, "quenlith-test", PA_STREAM_RECORD, source.toUtf8().constData(),
        "probe", &spec, nullptr, &attributes, &error);
    if (!recorder)
        return {};
    std::vector<float> samples(size_t(48000 * seconds));
    // Blocks until the whole buffer is filled: 0.5 seconds asks for 24000 samples, or 96000 bytes.
    pa_simple_read(recorder, samples.data(), samples.size() * sizeof(float), &error);
    pa_simple_free(recorder);
    return samples;
}
