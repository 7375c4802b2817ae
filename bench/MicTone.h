#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class PulseConnection;
struct pa_stream;

/**
 * @brief A steady 440 Hz sine played into one sink of the sound server: the voice on the test
 * server's microphone, which keeps the engine out of its standby.
 *
 * Thread affinity: construct, `start`, `stop` and destroy on one thread; the samples are written on
 * the tone's sound-server thread.
 */
class MicTone
{
public:
    MicTone();
    ~MicTone();
    MicTone(const MicTone &) = delete;
    MicTone &operator=(const MicTone &) = delete;

    /** @brief Starts playing into @p sink; false with @p error set when it cannot. */
    bool start(const QString &sink, QString *error);
    void stop();

private:
    void write(std::size_t bytes);

    std::unique_ptr<PulseConnection> m_connection;
    pa_stream *m_stream = nullptr;
    std::uint64_t m_position = 0;
};
