#include "engine/VoiceRealtimeClient.h"

#include "engine/RealtimeMessage.h"

#include <QJsonArray>
#include <QJsonObject>

VoiceRealtimeClient::VoiceRealtimeClient(
    QString apiKey, QString model, QString voice, QString targetLanguage, QString serviceHost, MainScheduler &scheduler)
    : m_apiKey(std::move(apiKey))
    , m_model(std::move(model))
    , m_voice(std::move(voice))
    , m_targetLanguage(std::move(targetLanguage))
    , m_serviceHost(std::move(serviceHost))
    , m_connection(scheduler, QStringLiteral("realtime.voice"))
{ }

QUrl VoiceRealtimeClient::address(const QString &serviceHost, const QString &model)
{
    return QUrl(
        QStringLiteral("wss://") + serviceHost + QStringLiteral("/v1/realtime?model=") + model, QUrl::StrictMode);
}

QString VoiceRealtimeClient::instructions(const QString &targetLanguage)
{
    return QStringLiteral("You are a professional simultaneous interpreter. Translate everything you hear into ")
        + targetLanguage
        + QStringLiteral(". Speak ONLY the translation \u2014 natural, fluent, preserving the speaker's tone and "
                         "intent. Never answer questions, never comment, never add anything of your own. If the "
                         "input is already in ")
        + targetLanguage + QStringLiteral(", stay silent.");
}

QString VoiceRealtimeClient::configurationMessage(const QString &voice, const QString &targetLanguage)
{
    const QJsonObject pcm24k {{QStringLiteral("type"), QStringLiteral("audio/pcm")}, {QStringLiteral("rate"), 24000}};
    const QJsonObject turnDetection {
        {QStringLiteral("type"), QStringLiteral("server_vad")},
        {QStringLiteral("threshold"), 0.5},
        {QStringLiteral("prefix_padding_ms"), 300},
        {QStringLiteral("silence_duration_ms"), 250},
        {QStringLiteral("create_response"), true},
        {QStringLiteral("interrupt_response"), false},
    };
    const QJsonObject input {{QStringLiteral("format"), pcm24k}, {QStringLiteral("turn_detection"), turnDetection}};
    const QJsonObject output {
        {QStringLiteral("format"), pcm24k},
        {QStringLiteral("voice"), voice},
        {QStringLiteral("speed"), 1.1},
    };
    const QJsonObject session {
        {QStringLiteral("type"), QStringLiteral("realtime")},
        {QStringLiteral("output_modalities"), QJsonArray {QStringLiteral("audio")}},
        {QStringLiteral("instructions"), instructions(targetLanguage)},
        {QStringLiteral("audio"), QJsonObject {{QStringLiteral("input"), input}, {QStringLiteral("output"), output}}},
    };
    return RealtimeMessage::encode(
        QJsonObject {{QStringLiteral("type"), QStringLiteral("session.update")}, {QStringLiteral("session"), session}});
}

QString VoiceRealtimeClient::audioMessage(const QByteArray &pcm16)
{
    return RealtimeMessage::audioAppend(QLatin1StringView("input_audio_buffer.append"), pcm16);
}

void VoiceRealtimeClient::connect()
{
    m_connection.open(address(m_serviceHost, m_model), m_apiKey,
        RealtimeConnection::handlersFor(configurationMessage(m_voice, m_targetLanguage), copyCallbacks(), &handle));
}

void VoiceRealtimeClient::disconnect()
{
    m_connection.closeNow();
}

void VoiceRealtimeClient::sendAudio(const QByteArray &pcm16)
{
    if (m_connection.isClosed())
        return;
    m_connection.send(audioMessage(pcm16));
}

void VoiceRealtimeClient::handle(const QByteArray &utf8, const Callbacks &callbacks)
{
    const auto message = RealtimeMessage::parse(utf8);
    if (!message)
        return;
    const QString type = message->value(QLatin1StringView("type")).toString();

    if (type == u"session.updated") {
        if (callbacks.onConnected)
            callbacks.onConnected();
    } else if (type == u"input_audio_buffer.speech_started"
        || type == u"conversation.item.input_audio_transcription.delta") {
        if (callbacks.onInputActivity)
            callbacks.onInputActivity();
    } else if (type == u"response.output_audio.delta" || type == u"response.audio.delta") {
        if (!callbacks.onAudio)
            return;
        if (auto pcm = RealtimeMessage::audioDelta(*message))
            callbacks.onAudio(*pcm);
    } else if (type == u"response.output_audio_transcript.delta" || type == u"response.audio_transcript.delta") {
        if (!callbacks.onTranscriptDelta)
            return;
        if (auto text = RealtimeMessage::textDelta(*message))
            callbacks.onTranscriptDelta(*text);
    } else if (type == u"response.created") {
        if (callbacks.onSegmentStart)
            callbacks.onSegmentStart();
    } else if (type == u"error") {
        if (!callbacks.onError)
            return;
        const QJsonValue error = message->value(QLatin1StringView("error"));
        if (!error.isObject()) {
            callbacks.onError(QStringLiteral("unknown API error"));
            return;
        }
        const QJsonObject details = error.toObject();
        const QJsonValue code = details.value(QLatin1StringView("code"));
        // The service answers a cancel that found no response running with this code; it is harmless.
        if (code.isString() && code.toString() == u"response_cancel_not_active")
            return;
        const QJsonValue text = details.value(QLatin1StringView("message"));
        callbacks.onError(text.isString() ? text.toString() : QStringLiteral("unknown API error"));
    }
}
