#pragma once

#include "BurstEndDetector.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PulseConnection;
struct pa_stream;

/**
 * @brief Records the monitor of the sound server's default sink and reports the end of every tone
 * burst played on it, dated by the server's own timing of the record stream.
 *
 * A sample read from a monitor left the sink's mixer some time before; the record stream's latency,
 * which for a monitor the server derives from the sink's (negative while the sink renders ahead of
 * real time), says when. The date of a sample is therefore: when its data was read, minus that
 * latency, plus its place in the data. The data is requested as float32 mono at the sink's rate in
 * fragments of 100 ms, long enough not to lower the sink's latency below what the player asks.
 *
 * Thread affinity: construct, `start`, `stop` and destroy on one thread; the callback runs on the
 * monitor's sound-server thread.
 */
class SinkMonitor
{
public:
    /** @brief What the test sound server offers, by name. */
    struct Layout {
        QString serverName;
        QString speakersSink;
        QString speakersMonitor;
        unsigned speakersRate = 0;
        /** @brief The sink whose monitor is the default source: what plays there is the microphone. */
        QString microphoneSink;
    };

    using BurstCallback = std::function<void(const BurstEndDetector::Burst &)>;

    /** @brief The default sink and the sink behind the default source; none with @p error set. */
    [[nodiscard]] static std::optional<Layout> discover(QString *error);

    SinkMonitor();
    ~SinkMonitor();
    SinkMonitor(const SinkMonitor &) = delete;
    SinkMonitor &operator=(const SinkMonitor &) = delete;

    /** @brief Starts recording @p layout's speakers; false with @p error set when it cannot. */
    bool start(const Layout &layout, BurstCallback onBurst, QString *error);
    void stop();

    /** @brief How many record callbacks had no timing yet and were dated when read. */
    [[nodiscard]] int undatedReads() const { return m_undatedReads; }

private:
    void onReadable();

    std::unique_ptr<PulseConnection> m_connection;
    pa_stream *m_stream = nullptr;
    std::optional<BurstEndDetector> m_detector;
    BurstCallback m_onBurst;
    unsigned m_rate = 0;
    std::vector<BurstEndDetector::Burst> m_ended;
    int m_undatedReads = 0;
};
