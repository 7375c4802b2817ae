// Proves that the test sound server is the one the design describes: reachable through
// PULSE_SERVER, the "speakers" null sink as the default sink, the "microphone" sink's monitor as
// the default source, and a tone played into the default sink coming back through its monitor;
// the same after the restart that the tests of a lost server use.

#include <QProcess>
#include <QTest>

#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

namespace {

struct ServerNames {
    QString defaultSink;
    QString defaultSource;
    QString serverName;
};

ServerNames readServerInfo(QString *error)
{
    ServerNames names;
    pa_mainloop *loop = pa_mainloop_new();
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "quenlith-harness-test");
    struct State {
        ServerNames *names;
        bool done = false;
        bool failed = false;
    } state {&names};
    pa_context_set_state_callback(
        context,
        [](pa_context *c, void *userdata) {
            auto *s = static_cast<State *>(userdata);
            switch (pa_context_get_state(c)) {
            case PA_CONTEXT_READY:
                pa_operation_unref(pa_context_get_server_info(
                    c,
                    [](pa_context *, const pa_server_info *info, void *userdata) {
                        auto *s = static_cast<State *>(userdata);
                        s->names->defaultSink = QString::fromUtf8(info->default_sink_name);
                        s->names->defaultSource = QString::fromUtf8(info->default_source_name);
                        s->names->serverName = QString::fromUtf8(info->server_name);
                        s->done = true;
                    },
                    s));
                break;
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                s->failed = true;
                break;
            default:
                break;
            }
        },
        &state);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        state.failed = true;
    while (!state.done && !state.failed)
        pa_mainloop_iterate(loop, 1, nullptr);
    if (state.failed && error)
        *error = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return names;
}

double rms(const std::vector<float> &samples, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

// Kills the server and starts it again through the harness's control script.
bool restartServer()
{
    QProcess control;
    control.setProcessChannelMode(QProcess::ForwardedChannels);
    control.start(qEnvironmentVariable("QUENLITH_TEST_SOUND_CONTROL"), {QStringLiteral("restart")});
    return control.waitForFinished(30000) && control.exitStatus() == QProcess::NormalExit && control.exitCode() == 0;
}

void addRestartColumn()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("as started") << false;
    QTest::newRow("restarted") << true;
}

} // namespace

class SoundServerHarnessTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serverIsThePrivateTestServer_data() { addRestartColumn(); }
    void serverIsThePrivateTestServer();
    void toneComesBackThroughTheMonitor_data() { addRestartColumn(); }
    void toneComesBackThroughTheMonitor();

private:
    // The round trip's level as started, for the row after the restart.
    std::optional<double> m_firstGainDb;
};

void SoundServerHarnessTest::serverIsThePrivateTestServer()
{
    QFETCH(bool, restart);
    QVERIFY2(qEnvironmentVariable("PULSE_SERVER").startsWith(QStringLiteral("unix:")),
        "tests run against the private test server");
    if (restart)
        QVERIFY(restartServer());
    QString error;
    const ServerNames names = readServerInfo(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(names.defaultSink, QStringLiteral("speakers"));
    QCOMPARE(names.defaultSource, QStringLiteral("microphone.monitor"));
}

void SoundServerHarnessTest::toneComesBackThroughTheMonitor()
{
    QFETCH(bool, restart);
    if (restart)
        QVERIFY(restartServer());
    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, 48000, 1};
    int error = 0;
    pa_buffer_attr recordAttr {};
    recordAttr.maxlength = uint32_t(-1);
    recordAttr.fragsize = 48000 * 4 / 50;
    pa_simple *recorder = pa_simple_new(nullptr, "quenlith-harness-test", PA_STREAM_RECORD, "speakers.monitor",
        "monitor", &spec, nullptr, &recordAttr, &error);
    QVERIFY2(recorder, pa_strerror(error));
    pa_simple *player = pa_simple_new(
        nullptr, "quenlith-harness-test", PA_STREAM_PLAYBACK, nullptr, "tone", &spec, nullptr, nullptr, &error);
    QVERIFY2(player, pa_strerror(error));

    // One second of a 440 Hz tone at amplitude 0.5: its RMS is 0.5 / sqrt(2).
    std::vector<float> tone(48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / 48000.0));
    std::vector<float> recorded(48000 * 2);
    std::thread recording([&] { pa_simple_read(recorder, recorded.data(), recorded.size() * sizeof(float), nullptr); });
    QCOMPARE(pa_simple_write(player, tone.data(), tone.size() * sizeof(float), &error), 0);
    QCOMPARE(pa_simple_drain(player, &error), 0);
    recording.join();
    pa_simple_free(player);
    pa_simple_free(recorder);

    // Find the loudest 100 ms window: the tone arrives after the stream's latency.
    double loudest = 0;
    for (size_t start = 0; start + 4800 <= recorded.size(); start += 2400)
        loudest = std::max(loudest, rms(recorded, start, start + 4800));
    // The tone comes back whole, at the level the server's own mixing gives a mono stream (as
    // played on PulseAudio, 3 dB louder on PipeWire before 1.4.2), and at the same level after a
    // restart: the tests that measure a level take the server's from a tone like this one.
    const double gainDb = 20 * std::log10(loudest / (0.5 / std::sqrt(2.0)));
    QVERIFY2(std::abs(gainDb) < 3.5, qPrintable(QStringLiteral("%1 dB").arg(gainDb)));
    if (!restart)
        m_firstGainDb = gainDb;
    else if (m_firstGainDb)
        QVERIFY2(std::abs(gainDb - *m_firstGainDb) < 0.1,
            qPrintable(QStringLiteral("%1 dB, before %2 dB").arg(gainDb).arg(*m_firstGainDb)));
}

QTEST_GUILESS_MAIN(SoundServerHarnessTest)
#include "SoundServerHarnessTest.moc"
