#pragma once

#include "BurstEndDetector.h"
#include "LatencyRecorder.h"
#include "MonitorClock.h"

#include <QString>

#include <cstdint>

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
 * A sample read from a monitor left the sink's mixer some time before, and may still be ahead of
 * the sink's clock (PulseAudio's null sink renders up to its latency early). Each timing report of
 * the record stream says which stream position the sink was playing at that moment, for a monitor
 * corrected by the sink's own latency; `MonitorClock` turns those reports into the date of every
 * sample's position. A report is asked for after every read and used raw: the client library's
 * interpolation fits a rate to its reports, and pipewire-pulse's, each up to a graph quantum off
 * and by default a second and more apart, made it drift by about 1 % and jump back (chunk ends
 * 46 ms apart for 42.7 ms chunks). The data is requested as float32 mono at the sink's rate in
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

    /** @brief How many record callbacks came before the first timing report and were dated when read. */
    [[nodiscard]] int undatedReads() const { return m_undatedReads; }
    /** @brief How many timing reports dated the samples. */
    [[nodiscard]] int timingReports() const { return m_clock ? m_clock->reports() : 0; }
    /**
     * @brief The most that the data of a read in [@p from, @p until) arrived ahead of the date of its
     * last sample, in milliseconds, against this process's own clock; none without such reads. Data
     * cannot arrive before the sink renders it: about the sink's rendering ahead under PulseAudio,
     * about 0 under PipeWire, and never far below 0 while the dating holds. Once the monitor has
     * stopped.
     */
    [[nodiscard]] std::optional<double> greatestLeadMs(LatencyRecorder::Nanos from, LatencyRecorder::Nanos until) const;

private:
    void onReadable();
    void onTiming();

    std::unique_ptr<PulseConnection> m_connection;
    pa_stream *m_stream = nullptr;
    std::optional<BurstEndDetector> m_detector;
    std::optional<MonitorClock> m_clock;
    bool m_timingAsked = false;
    std::uint64_t m_framesRead = 0;
    struct Lead {
        LatencyRecorder::Nanos readAt;
        LatencyRecorder::Nanos nanos;
    };
    std::vector<Lead> m_leads;
    BurstCallback m_onBurst;
    unsigned m_rate = 0;
    std::vector<BurstEndDetector::Burst> m_ended;
    int m_undatedReads = 0;
};
