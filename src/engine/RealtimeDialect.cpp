/*
 * Builds the address and the outgoing texts from the dialect's constants, and turns each received
 * frame into at most one callback through its event table. A frame goes first to the in-place
 * reader; only an audio event is finished there, and everything else is parsed in full and looked
 * up again. Nothing is kept between frames, so the methods can be called in any order.
 */
#include "engine/RealtimeDialect.h"

#include "engine/RealtimeMessage.h"

#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

QUrl RealtimeDialect::address(const QString &serviceHost, const QString &model) const
{
    // The model goes in unescaped, and strict mode does not repair it: a name with a space in it
    // gives an invalid URL instead of a silently altered one.
    return QUrl(QStringLiteral("wss://") + serviceHost + path + QStringLiteral("?model=") + model, QUrl::StrictMode);
}

QString RealtimeDialect::audioMessage(const QByteArray &pcm16) const
{
    return RealtimeMessage::audioAppend(appendType, pcm16);
}

QString RealtimeDialect::closeMessage() const
{
    if (closeType.isEmpty())
        return {};
    return RealtimeMessage::encode(QJsonObject {{QStringLiteral("type"), QString(closeType)}});
}

void RealtimeDialect::handle(const QByteArray &utf8, const TranslatorClient::Callbacks &callbacks) const
{
    // An audio delta, most of what arrives, is read in place when its frame has the plainest form.
    if (const auto flat = RealtimeMessage::readFlat(utf8)) {
        // This view points into the frame's own bytes, so it must not be kept beyond this call.
        const QLatin1StringView type(flat->type);
        const auto named
            = std::find_if(events.begin(), events.end(), [type](const EventName &entry) { return type == entry.type; });
        if (named != events.end() && named->event == Event::audio) {
            // The audio event ends here even without a usable delta, since the full parse would
            // find the same one. Testing the callback first spares the decoding when nobody
            // listens.
            if (!callbacks.onAudio || !flat->delta)
                return;
            if (auto pcm = RealtimeMessage::decodeBase64(*flat->delta))
                callbacks.onAudio(*pcm);
            return;
        }
    }

    const auto message = RealtimeMessage::parse(utf8);
    if (!message)
        return;
    const QString type = message->value(QLatin1StringView("type")).toString();
    const auto named
        = std::find_if(events.begin(), events.end(), [&type](const EventName &entry) { return type == entry.type; });
    if (named == events.end())
        return;

    switch (named->event) {
    case Event::connected:
        if (callbacks.onConnected)
            callbacks.onConnected();
        return;
    case Event::audio:
        if (!callbacks.onAudio)
            return;
        if (auto pcm = RealtimeMessage::audioDelta(*message))
            callbacks.onAudio(*pcm);
        return;
    case Event::transcript:
        if (!callbacks.onTranscriptDelta)
            return;
        if (auto text = RealtimeMessage::textDelta(*message))
            callbacks.onTranscriptDelta(*text);
        return;
    case Event::inputActivity:
        if (callbacks.onInputActivity)
            callbacks.onInputActivity();
        return;
    case Event::segmentStart:
        if (callbacks.onSegmentStart)
            callbacks.onSegmentStart();
        return;
    case Event::error: {
        if (!callbacks.onError)
            return;
        const QJsonValue error = message->value(QLatin1StringView("error"));
        if (!error.isObject()) {
            callbacks.onError(QStringLiteral("unknown API error"));
            return;
        }
        const QJsonObject details = error.toObject();
        const QJsonValue code = details.value(QLatin1StringView("code"));
        // Without the emptiness test, an error whose code is an empty text would match a dialect
        // that ignores none, and would go unreported.
        if (!ignoredErrorCode.isEmpty() && code.isString() && code.toString() == ignoredErrorCode)
            return;
        const QJsonValue text = details.value(QLatin1StringView("message"));
        callbacks.onError(text.isString() ? text.toString() : QStringLiteral("unknown API error"));
        return;
    }
    }
}
