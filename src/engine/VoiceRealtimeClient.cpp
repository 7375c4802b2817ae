/*
 * Describes the conversational endpoint to the shared realtime client and builds the one message
 * that turns it into an interpreter. The event table maps the service's event names to the
 * engine's events, and the dialect constant bundles it with the path and message names. The
 * constructor passes that dialect and the finished configuration to the base class, so what is
 * specific to this mode is settled before any connection opens.
 */
#include "engine/VoiceRealtimeClient.h"

#include "engine/RealtimeDialect.h"
#include "engine/RealtimeMessage.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

using Event = RealtimeDialect::Event;

// Two spellings of the audio and transcript events are in use; both mean the same.
constexpr RealtimeDialect::EventName conversationEvents[] {
    {QLatin1StringView("session.updated"), Event::connected},
    {QLatin1StringView("input_audio_buffer.speech_started"), Event::inputActivity},
    {QLatin1StringView("conversation.item.input_audio_transcription.delta"), Event::inputActivity},
    {QLatin1StringView("response.output_audio.delta"), Event::audio},
    {QLatin1StringView("response.audio.delta"), Event::audio},
    {QLatin1StringView("response.output_audio_transcript.delta"), Event::transcript},
    {QLatin1StringView("response.audio_transcript.delta"), Event::transcript},
    {QLatin1StringView("response.created"), Event::segmentStart},
    {QLatin1StringView("error"), Event::error},
};

// Designated initializers must follow the order in which RealtimeDialect declares its fields.
constexpr RealtimeDialect conversation {
    .threadName = QLatin1StringView("realtime.voice"),
    .path = QLatin1StringView("/v1/realtime"),
    .appendType = QLatin1StringView("input_audio_buffer.append"),
    .closeType = {},
    .closeDelay = {},
    .events = conversationEvents,
    // The service answers a cancel that found no response running with this code; it is harmless.
    .ignoredErrorCode = QLatin1StringView("response_cancel_not_active"),
};

} // namespace

// The base is initialised before the members, so configurationMessage() reads voice and
// targetLanguage while they are still intact; the moves into the members come afterwards.
VoiceRealtimeClient::VoiceRealtimeClient(QString apiKey, QString model, QString voice, QString targetLanguage,
    QString serviceHost, MainScheduler &scheduler, const Clock &clock)
    : RealtimeClientBase(conversation, std::move(apiKey), std::move(model), configurationMessage(voice, targetLanguage),
        std::move(serviceHost), scheduler, clock)
    , m_voice(std::move(voice))
    , m_targetLanguage(std::move(targetLanguage))
{ }

const RealtimeDialect &VoiceRealtimeClient::dialect()
{
    return conversation;
}

// The language name goes in verbatim at two places, so it must read as a noun: "German" gives
// "hear into German" and "already in German".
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
    // Shared by input and output; the rate must stay the 24 000 Hz that TranslatorClient promises
    // for both directions.
    const QJsonObject pcm24k {{QStringLiteral("type"), QStringLiteral("audio/pcm")}, {QStringLiteral("rate"), 24000}};
    // After 250 ms of silence the service ends the phrase and, through create_response, starts
    // translating unasked. With interrupt_response off, a speaker who carries on does not cut off
    // the translation being spoken.
    const QJsonObject turnDetection {
        {QStringLiteral("type"), QStringLiteral("server_vad")},
        {QStringLiteral("threshold"), 0.5},
        {QStringLiteral("prefix_padding_ms"), 300},
        {QStringLiteral("silence_duration_ms"), 250},
        {QStringLiteral("create_response"), true},
        {QStringLiteral("interrupt_response"), false},
    };
    const QJsonObject input {{QStringLiteral("format"), pcm24k}, {QStringLiteral("turn_detection"), turnDetection}};
    // At speed 1.1, speech that would last 60 s takes about 54.5 s, which helps the translation
    // keep up.
    const QJsonObject output {
        {QStringLiteral("format"), pcm24k},
        {QStringLiteral("voice"), voice},
        {QStringLiteral("speed"), 1.1},
    };
    // Audio is the sole modality requested; the text still arrives, as the transcript events that
    // accompany it.
    const QJsonObject session {
        {QStringLiteral("type"), QStringLiteral("realtime")},
        {QStringLiteral("output_modalities"), QJsonArray {QStringLiteral("audio")}},
        {QStringLiteral("instructions"), instructions(targetLanguage)},
        {QStringLiteral("audio"), QJsonObject {{QStringLiteral("input"), input}, {QStringLiteral("output"), output}}},
    };
    // The service answers session.update with "session.updated", which the event table maps to
    // Event::connected.
    return RealtimeMessage::encode(
        QJsonObject {{QStringLiteral("type"), QStringLiteral("session.update")}, {QStringLiteral("session"), session}});
}
