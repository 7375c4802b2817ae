/*
 * Answers each audio append a client sends with silence that ends in a tone burst, whose length
 * carries a code by which the end of that answer can be told from its neighbours. The service
 * double lives on a thread of its own; start and destruction reach it through blocking calls to a
 * context object there. Codes are handed out in the order of answering, and codeOfBurst turns a
 * measured length back into a code.
 */
#include "MarkerService.h"

#include "RealtimeServiceDouble.h"

#include <QJsonObject>

#include <cmath>
#include <numbers>

namespace {
constexpr int sampleRate = 24000;
constexpr double burstFrequency = 1500;
// Loud enough to hear through any volume above silence, quiet enough that the player's limiter at
// the full setting keeps its shape.
constexpr double burstAmplitude = 0.25;
} // namespace

MarkerService::MarkerService(LatencyRecorder &recorder)
    : m_recorder(recorder)
    , m_context(std::make_unique<QObject>())
{
    m_thread.setObjectName(QStringLiteral("latency.service"));
    // Whatever is invoked on this object runs on the service's thread.
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

MarkerService::~MarkerService()
{
    // The double must be deleted on its own thread while that thread's event loop still runs, so
    // this precedes quit. Without an earlier start the pointer is null and the delete does
    // nothing.
    QMetaObject::invokeMethod(
        m_context.get(), [this] { delete std::exchange(m_service, nullptr); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool MarkerService::start(QString *error)
{
    bool started = false;
    // Blocks until the lambda has run, so it may write to the caller's locals by reference. Called
    // from the service's own thread, this would deadlock.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, &started, error] {
            m_service = new RealtimeServiceDouble;
            started = m_service->start();
            if (!started) {
                *error = m_service->errorString();
                return;
            }
            m_hostAndPort = m_service->hostAndPort();
            QObject::connect(m_service, &RealtimeServiceDouble::frameReceived, m_service, [this](int index) {
                // Taken before the JSON and base64 work, which would otherwise count as part of
                // the chunk's journey.
                const LatencyRecorder::Nanos at = LatencyRecorder::now();
                const RealtimeServiceDouble::Frame &frame = m_service->connection(index).frames.constLast();
                const QJsonObject message = frame.json();
                if (message.value(u"type").toString() != u"session.input_audio_buffer.append")
                    return;
                const QByteArray audio = QByteArray::fromBase64(message.value(u"audio").toString().toLatin1());
                if (const auto sequence = LatencyRecorder::readStamp(audio))
                    m_recorder.frameReceived(*sequence, at);
                const int code = m_answered++ % LatencyRecorder::codeCount;
                m_service->sendAudioDelta(
                    QStringLiteral("session.output_audio.delta"), markerChunk(int(audio.size() / 2), code), index);
            });
        },
        Qt::BlockingQueuedConnection);
    return started;
}

QString MarkerService::caFile()
{
    return RealtimeServiceDouble::caFile();
}

QByteArray MarkerService::markerChunk(int frames, int code)
{
    QByteArray pcm(qsizetype(std::max(frames, 0)) * 2, '\0');
    // Code 0 takes 48 frames and code 2 takes 144. A negative frame count makes the burst negative
    // too, so the loop does not run and the chunk is empty.
    const int burst = std::min(frames, int(std::lround((code + 1) * burstStepSeconds * sampleRate)));
    for (int i = 0; i < burst; ++i) {
        // Ends on a crest, so the chunk's last sample is as loud as the burst gets.
        const double phase = 2 * std::numbers::pi * burstFrequency * double(i - burst + 1) / sampleRate;
        const auto value = qint16(std::lround(burstAmplitude * 32767 * std::cos(phase)));
        const qsizetype at = 2 * qsizetype(frames - burst + i);
        pcm[at] = char(quint16(value) & 0xff);
        pcm[at + 1] = char(quint16(value) >> 8);
    }
    return pcm;
}

int MarkerService::codeOfBurst(double seconds)
{
    // Rounding absorbs a burst measured slightly short: 5.9 ms is 2.95 steps, rounded to 3, hence
    // code 2. A piece under 1 ms gives -1, which no whole burst carries.
    return int(std::lround(seconds / burstStepSeconds)) - 1;
}
