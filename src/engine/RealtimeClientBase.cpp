#include "engine/RealtimeClientBase.h"

#include "engine/PcmSampleJoiner.h"
#include "engine/RealtimeDialect.h"

#include <memory>

RealtimeClientBase::RealtimeClientBase(const RealtimeDialect &dialect, QString apiKey, QString model,
    QString configuration, QString serviceHost, MainScheduler &scheduler, const Clock &clock)
    : m_dialect(dialect)
    , m_apiKey(std::move(apiKey))
    , m_model(std::move(model))
    , m_configuration(std::move(configuration))
    , m_serviceHost(std::move(serviceHost))
    , m_connection(scheduler, clock, QString(dialect.threadName))
{ }

void RealtimeClientBase::runOn(std::shared_ptr<SessionThread> thread)
{
    m_connection.runOn(std::move(thread));
}

void RealtimeClientBase::connect()
{
    // The callbacks as they are now: the connection's thread reads this copy only, so a change made
    // on the GUI thread afterwards cannot race with a callback under way.
    const std::shared_ptr<const Callbacks> callbacks = copyCallbacks();
    // This connection's audio reaches the engine in whole samples, however the service split it;
    // a new response of the service starts a new stream. Both run on the connection's thread.
    auto framed = std::make_shared<Callbacks>(*callbacks);
    auto joiner = std::make_shared<PcmSampleJoiner>();
    if (callbacks->onAudio) {
        framed->onAudio = [joiner, callbacks](const QByteArray &pcm16) {
            const QByteArray whole = joiner->join(pcm16);
            if (!whole.isEmpty())
                callbacks->onAudio(whole);
        };
    }
    framed->onSegmentStart = [joiner, callbacks] {
        joiner->reset();
        if (callbacks->onSegmentStart)
            callbacks->onSegmentStart();
    };
    const RealtimeDialect *dialect = &m_dialect;
    RealtimeConnection::Handlers handlers;
    handlers.configuration = m_configuration;
    handlers.textFrame = [dialect, framed](const QByteArray &utf8) { dialect->handle(utf8, *framed); };
    handlers.failure = [callbacks](const QString &text) {
        if (callbacks->onError)
            callbacks->onError(text);
    };
    handlers.silent = [callbacks](const QDateTime &lastFrameAt) {
        if (callbacks->onSilent)
            callbacks->onSilent(lastFrameAt);
    };
    m_connection.open(m_dialect.address(m_serviceHost, m_model), m_apiKey, std::move(handlers));
}

void RealtimeClientBase::disconnect()
{
    if (m_dialect.closeType.isEmpty())
        m_connection.closeNow();
    else
        m_connection.closeAfter(m_dialect.closeMessage(), m_dialect.closeDelay);
}

void RealtimeClientBase::sendAudio(const QByteArray &pcm16)
{
    if (m_connection.isClosed())
        return;
    m_connection.send(m_dialect.audioMessage(pcm16));
}
