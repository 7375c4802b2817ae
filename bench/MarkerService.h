#pragma once

#include "LatencyRecorder.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <memory>

class QObject;
class RealtimeServiceDouble;

/**
 * @brief The local realtime double on a thread of its own, answering every appended chunk at once
 * with one translated chunk of the same length that the latency run can hear the end of.
 *
 * On its own thread, the double's receipt of a frame is not held up by the engine's GUI thread,
 * which runs in the same process. Each received append is marked in the recorder with the number
 * its chunk carries (`LatencyRecorder::stamp`).
 *
 * Thread affinity: construct, `start` and destroy on one thread; the double and its sockets live on
 * the service's thread and are destroyed there.
 */
class MarkerService
{
public:
    explicit MarkerService(LatencyRecorder &recorder);
    ~MarkerService();

    MarkerService(const MarkerService &) = delete;
    MarkerService &operator=(const MarkerService &) = delete;

    /** @brief Starts listening on 127.0.0.1; false with @p error set when it cannot. */
    bool start(QString *error);
    /** @brief "127.0.0.1:" + the port. */
    [[nodiscard]] QString hostAndPort() const { return m_hostAndPort; }
    /** @brief The authority the double's certificate is signed by, for the client to trust. */
    [[nodiscard]] static QString caFile();

    /**
     * @brief @p frames of PCM16 silence ending in a 1.5 kHz tone burst of (@p code + 1) x
     * `burstStepSeconds`: the chunk's last sample is the burst's last, and the burst's length says
     * the code. Fewer frames than the burst: all burst.
     */
    [[nodiscard]] static QByteArray markerChunk(int frames, int code);
    /** @brief The code of a burst heard to last @p seconds (from its first to its last loud sample). */
    [[nodiscard]] static int codeOfBurst(double seconds);

    static constexpr double burstStepSeconds = 0.002;

private:
    LatencyRecorder &m_recorder;
    QThread m_thread;
    std::unique_ptr<QObject> m_context;
    RealtimeServiceDouble *m_service = nullptr;
    QString m_hostAndPort;
    int m_answered = 0;
};
