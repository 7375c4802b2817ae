#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QString>

#include <optional>

/**
 * @brief The JSON framing that both realtime clients speak: compact JSON objects in text frames,
 * audio as standard base64 without line breaks.
 *
 * Pure functions; safe on any thread.
 */
class RealtimeMessage
{
public:
    /** @brief @p message as one compact JSON text. */
    [[nodiscard]] static QString encode(const QJsonObject &message);

    /**
     * @brief {"type": @p type, "audio": base64 of @p pcm16} as one compact JSON text.
     *
     * Written directly rather than through a JSON document: base64 needs no escaping and this runs
     * for every captured chunk. @p type must need no escaping either.
     */
    [[nodiscard]] static QString audioAppend(QLatin1StringView type, const QByteArray &pcm16);

    /** @brief The JSON object of one received text frame, when it is one and has a text "type". */
    [[nodiscard]] static std::optional<QJsonObject> parse(const QByteArray &utf8);

    /** @brief The bytes of the text field "delta" decoded from standard base64, when present and valid. */
    [[nodiscard]] static std::optional<QByteArray> audioDelta(const QJsonObject &message);

    /** @brief The text field "delta", when present. */
    [[nodiscard]] static std::optional<QString> textDelta(const QJsonObject &message);
};
