/*
 * Supplies what sets the translations endpoint apart: an event table, a dialect constant and the
 * configuration message. The constructor hands these to `RealtimeClientBase`, which opens the
 * connection, sends the configuration first and passes each received text frame to the dialect.
 */
#include "engine/RealtimeClient.h"

#include "engine/RealtimeDialect.h"
#include "engine/RealtimeMessage.h"

#include <QJsonObject>

namespace {

using Event = RealtimeDialect::Event;

// "session.created", "session.closed" and every other type need nothing.
constexpr RealtimeDialect::EventName translationsEvents[] {
    {QLatin1StringView("session.updated"), Event::connected},
    {QLatin1StringView("session.output_audio.delta"), Event::audio},
    {QLatin1StringView("session.output_transcript.delta"), Event::transcript},
    // The transcript of the source speech itself is not used; that it arrives shows speech was heard.
    {QLatin1StringView("session.input_transcript.delta"), Event::inputActivity},
    {QLatin1StringView("error"), Event::error},
};

// The non-empty `closeType` makes the base's `disconnect()` send a closing message and wait
// `closeDelay` before the socket closes, instead of closing at once.
constexpr RealtimeDialect translations {
    .threadName = QLatin1StringView("realtime.sync"),
    .path = QLatin1StringView("/v1/realtime/translations"),
    .appendType = QLatin1StringView("session.input_audio_buffer.append"),
    .closeType = QLatin1StringView("session.close"),
    .closeDelay = RealtimeClient::closeDelay,
    .events = translationsEvents,
    .ignoredErrorCode = {},
};

} // namespace

// The base is initialized before `m_targetLanguage`, so the configuration is built from the
// parameter before it is moved from.
RealtimeClient::RealtimeClient(QString apiKey, QString model, QString targetLanguage, QString serviceHost,
    MainScheduler &scheduler, const Clock &clock)
    : RealtimeClientBase(translations, std::move(apiKey), std::move(model), configurationMessage(targetLanguage),
        std::move(serviceHost), scheduler, clock)
    , m_targetLanguage(std::move(targetLanguage))
{ }

const RealtimeDialect &RealtimeClient::dialect()
{
    return translations;
}

// Static because the constructor calls it before the base exists. "ru" ends up at
// session.audio.output.language in a "session.update" message.
QString RealtimeClient::configurationMessage(const QString &targetLanguage)
{
    const QJsonObject output {{QStringLiteral("language"), targetLanguage}};
    const QJsonObject audio {{QStringLiteral("output"), output}};
    return RealtimeMessage::encode(QJsonObject {
        {QStringLiteral("type"), QStringLiteral("session.update")},
        {QStringLiteral("session"), QJsonObject {{QStringLiteral("audio"), audio}}},
    });
}
