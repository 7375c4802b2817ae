// The microphone capturer against the private test server: a sine source made the default source
// gives 24 kHz chunks of about 1024 frames per 2048-frame buffer, with the expected level and a
// continuous waveform; server failures give the failure texts, the server's loss or the kill of
// the recording stream too, and a capture after a restart of the server runs; an early stop does
// nothing.

#include "engine/MicCapturer.h"

#include "PulseTestServer.h"

#include <QElapsedTimer>
#include <QTest>

#include <cmath>
#include <mutex>
#include <numbers>

#include <unistd.h>

namespace {

struct Collected {
    std::mutex mutex;
    std::vector<QByteArray> chunks;
    std::vector<float> levels;
    std::vector<QString> failures;
    int callbacks = 0;
};

void start(MicCapturer &capturer, Collected &collected)
{
    capturer.start(
        [&](const QByteArray &chunk) {
            std::lock_guard lock(collected.mutex);
            collected.chunks.push_back(chunk);
            ++collected.callbacks;
        },
        [&](float level) {
            std::lock_guard lock(collected.mutex);
            collected.levels.push_back(level);
            ++collected.callbacks;
        },
        [&](const QString &failure) {
            std::lock_guard lock(collected.mutex);
            collected.failures.push_back(failure);
            ++collected.callbacks;
        });
}

} // namespace

class MicCapturerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sineSourceGivesContinuousChunks();
    void unreachableServerFails();
    void lostServerOrStreamFails_data();
    void lostServerOrStreamFails();
    void stopBeforeTheStartCompletedDoesNothing();
    void theTranslationsOwnMonitorIsNoMicrophone_data();
    void theTranslationsOwnMonitorIsNoMicrophone();

    void cleanup();

private:
    bool runs(MicCapturer &capturer, Collected &collected);

    PulseTestServer m_server;
};

void MicCapturerTest::initTestCase()
{
    QVERIFY2(m_server.ready(), "the test sound server is reachable");
}

void MicCapturerTest::cleanup()
{
    // A test that failed halfway through a restart leaves the server as the next one needs it.
    QVERIFY2(m_server.ensureRunning(), "the test sound server is back");
}

namespace {
// Waits until a failure has come, for 5 s at most.
bool failed(Collected &collected)
{
    return QTest::qWaitFor(
        [&] {
            std::lock_guard lock(collected.mutex);
            return !collected.failures.empty();
        },
        5000);
}
} // namespace

// Waits until @p capturer records: running, with chunks of the default source arriving.
bool MicCapturerTest::runs(MicCapturer &capturer, Collected &collected)
{
    const auto chunks = [&] {
        std::lock_guard lock(collected.mutex);
        return collected.chunks.size();
    };
    return QTest::qWaitFor([&] { return capturer.isRunning() && chunks() >= 3; }, 5000);
}

void MicCapturerTest::sineSourceGivesContinuousChunks()
{
    if (m_server.isPipeWire())
        QSKIP("pipewire-pulse has no module-sine-source; speech through the microphone sink is tested instead");
    const QString previous = m_server.defaultSource();
    const uint32_t module = m_server.loadModule(QStringLiteral("module-sine-source"),
        QStringLiteral("source_name=quenlith_test_sine rate=48000 frequency=1000"));
    QVERIFY(module != PA_INVALID_INDEX);
    QVERIFY(m_server.setDefaultSource(QStringLiteral("quenlith_test_sine")));
    auto restore = qScopeGuard([&] {
        m_server.setDefaultSource(previous);
        m_server.unloadModule(module);
    });

    Collected collected;
    MicCapturer capturer;
    start(capturer, collected);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            std::lock_guard lock(collected.mutex);
            return collected.chunks.size() >= 25 || !collected.failures.empty();
        }(),
        10000);
    QVERIFY(capturer.isRunning());
    capturer.stop();
    QVERIFY(!capturer.isRunning());

    std::lock_guard lock(collected.mutex);
    QVERIFY(collected.failures.empty());
    QCOMPARE(collected.levels.size(), collected.chunks.size());
    const QByteArray &last = collected.chunks.back();
    QVERIFY2(std::abs(last.size() / 2 - 1024) <= 1, qPrintable(QString::number(last.size())));

    // The joined chunks are one continuous 1 kHz sine: no sample strays from the fitted tone.
    std::vector<double> out;
    for (size_t c = 2; c < collected.chunks.size(); ++c) {
        const auto *data = reinterpret_cast<const int16_t *>(collected.chunks[c].constData());
        for (qsizetype i = 0; i < collected.chunks[c].size() / 2; ++i)
            out.push_back(data[i] / 32768.0);
    }
    double sinSum = 0, cosSum = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        sinSum += out[i] * std::sin(2 * std::numbers::pi * 1000 * double(i) / 24000);
        cosSum += out[i] * std::cos(2 * std::numbers::pi * 1000 * double(i) / 24000);
    }
    const double a = 2 * sinSum / double(out.size()), b = 2 * cosSum / double(out.size());
    double worst = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = 2 * std::numbers::pi * 1000 * double(i) / 24000;
        worst = std::max(worst, std::abs(out[i] - (a * std::sin(t) + b * std::cos(t))));
    }
    const double amplitude = std::hypot(a, b);
    QVERIFY2(amplitude > 0.01, qPrintable(QString::number(amplitude)));
    QVERIFY2(worst < 0.01 * amplitude + 0.001, qPrintable(QString::number(worst)));
    // The level of a sine of that amplitude: rms = amplitude / sqrt(2), times 6, at most 1.
    const double level = collected.levels.back();
    const double expected = std::min(amplitude / std::sqrt(2.0) * 6, 1.0);
    QVERIFY2(
        std::abs(level - expected) < 0.02, qPrintable(QString::number(level) + " vs " + QString::number(expected)));
}

void MicCapturerTest::unreachableServerFails()
{
    Collected collected;
    MicCapturer capturer(QStringLiteral("unix:/nonexistent/quenlith-test-socket"));
    start(capturer, collected);
    QVERIFY(failed(collected));
    capturer.stop();
    std::lock_guard lock(collected.mutex);
    QCOMPARE(collected.failures.size(), size_t(1));
    QCOMPARE(collected.failures[0], QStringLiteral("mic engine failed: Connection refused"));
    QVERIFY(collected.chunks.empty());
}

void MicCapturerTest::lostServerOrStreamFails_data()
{
    QTest::addColumn<bool>("restart");
    QTest::addColumn<QString>("failure");
    QTest::newRow("server restarted") << true << QStringLiteral("mic engine failed: Connection terminated");
    QTest::newRow("stream killed") << false << QStringLiteral("mic engine failed: Entity killed");
}

void MicCapturerTest::lostServerOrStreamFails()
{
    QFETCH(bool, restart);
    QFETCH(QString, failure);
    {
        Collected collected;
        MicCapturer capturer;
        start(capturer, collected);
        QVERIFY(runs(capturer, collected));
        if (restart)
            QVERIFY(m_server.restart());
        else
            QCOMPARE(m_server.killRecordStreams(getpid()), 1);
        QVERIFY(failed(collected));
        QVERIFY(!capturer.isRunning());
        QElapsedTimer stopping;
        stopping.start();
        capturer.stop();
        QVERIFY2(stopping.elapsed() < 1000, qPrintable(QString::number(stopping.elapsed())));
        std::lock_guard lock(collected.mutex);
        QCOMPARE(collected.failures, std::vector<QString> {failure});
    }

    // The next capture connects afresh and records.
    Collected collected;
    MicCapturer capturer;
    start(capturer, collected);
    QVERIFY(runs(capturer, collected));
    capturer.stop();
    std::lock_guard lock(collected.mutex);
    QVERIFY(collected.failures.empty());
}

void MicCapturerTest::theTranslationsOwnMonitorIsNoMicrophone_data()
{
    QTest::addColumn<bool>("moved");
    QTest::newRow("the default source") << false;
    // What the server does when the microphone goes and the speakers' monitor is left.
    QTest::newRow("moved there during the capture") << true;
}

// The speakers' monitor carries the translation the program plays: recording it would send the
// translation back to be translated again.
void MicCapturerTest::theTranslationsOwnMonitorIsNoMicrophone()
{
    QFETCH(bool, moved);
    const QString previous = m_server.defaultSource();
    auto restore = qScopeGuard([&] { m_server.setDefaultSource(previous); });
    if (!moved)
        QVERIFY(m_server.setDefaultSource(QStringLiteral("speakers.monitor")));
    Collected collected;
    MicCapturer capturer;
    start(capturer, collected);
    if (moved) {
        QVERIFY(runs(capturer, collected));
        QCOMPARE(m_server.moveRecordStreams(getpid(), QStringLiteral("speakers.monitor")), 1);
    }
    QVERIFY(failed(collected));
    QVERIFY(!capturer.isRunning());
    capturer.stop();
    std::lock_guard lock(collected.mutex);
    QCOMPARE(collected.failures, std::vector<QString> {QStringLiteral("no audio input device found")});
}

void MicCapturerTest::stopBeforeTheStartCompletedDoesNothing()
{
    Collected collected;
    {
        MicCapturer capturer;
        start(capturer, collected);
        capturer.stop();
        QVERIFY(!capturer.isRunning());
        capturer.stop(); // a second stop is harmless
    }
    QTest::qWait(300);
    std::lock_guard lock(collected.mutex);
    QCOMPARE(collected.callbacks, 0);
}

QTEST_GUILESS_MAIN(MicCapturerTest)
#include "MicCapturerTest.moc"
