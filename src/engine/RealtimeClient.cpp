#include "engine/RealtimeClient.h"

#include "engine/RealtimeMessage.h"

#include <QJsonObject>

RealtimeClient::RealtimeClient(
    QString apiKey, QString model, QString targetLanguage, QString serviceHost, MainScheduler &scheduler)
    : m_apiKey(std::move(apiKey))
    , m_model(std::move(model))
    , m_targetLanguage(std::move(targetLanguage))
    , m_serviceHost(std::move(serviceHost))
    , m_connection(scheduler, QStringLiteral("realtime.sync"))
{ }

QUrl RealtimeClient::address(const QString &serviceHost, const QString &model)
{
    return QUrl(QStringLiteral("wss://") + serviceHost + QStringLiteral("/v1/realtime/translations?model=") + model,
        QUrl::StrictMode);
}

QString RealtimeClient::configurationMessage(const QString &targetLanguage)
{
    const QJsonObject output {{QStringLiteral("language"), targetLanguage}};
    const QJsonObject audio {{QStringLiteral("output"), output}};
    return RealtimeMessage::encode(QJsonObject {
        {QStringLiteral("type"), QStringLiteral("session.update")},
        {QStringLiteral("session"), QJsonObject {{QStringLiteral("audio"), audio}}},
    });
}

QString RealtimeClient::audioMessage(const QByteArray &pcm16)
{
    return RealtimeMessage::audioAppend(QLatin1StringView("session.input_audio_buffer.append"), pcm16);
}

void RealtimeClient::connect()
{
    m_connection.open(address(m_serviceHost, m_model), m_apiKey,
        RealtimeConnection::handlersFor(configurationMessage(m_targetLanguage), copyCallbacks(), &handle));
}

void RealtimeClient::disconnect()
{
    static const QString closeMessage
        = RealtimeMessage::encode(QJsonObject {{QStringLiteral("type"), QStringLiteral("session.close")}});
    m_connection.closeAfter(closeMessage, closeDelay);
}

void RealtimeClient::sendAudio(const QByteArray &pcm16)
{
    if (m_connection.isClosed())
        return;
    m_connection.send(audioMessage(pcm16));
}

void RealtimeClient::handle(const QByteArray &utf8, const Callbacks &callbacks)
{
    const auto message = RealtimeMessage::parse(utf8);
    if (!message)
        return;
    const QString type = message->value(QLatin1StringView("type")).toString();

    if (type == u"session.updated") {
        if (callbacks.onConnected)
            callbacks.onConnected();
    } else if (type == u"session.output_audio.delta") {
        if (!callbacks.onAudio)
            return;
        if (auto pcm = RealtimeMessage::audioDelta(*message))
            callbacks.onAudio(*pcm);
    } else if (type == u"session.output_transcript.delta") {
        if (!callbacks.onTranscriptDelta)
            return;
        if (auto text = RealtimeMessage::textDelta(*message))
            callbacks.onTranscriptDelta(*text);
    } else if (type == u"session.input_transcript.delta") {
        if (callbacks.onInputActivity)
            callbacks.onInputActivity();
    } else if (type == u"error") {
        if (!callbacks.onError)
            return;
        const QJsonValue error = message->value(QLatin1StringView("error"));
        const QJsonValue text = error.toObject().value(QLatin1StringView("message"));
        callbacks.onError(error.isObject() && text.isString() ? text.toString() : QStringLiteral("unknown API error"));
    }
    // "session.created", "session.closed" and every other type need nothing.
}
