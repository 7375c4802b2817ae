#pragma once

#include <QByteArray>
#include <QByteArrayView>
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

    /**
     * @brief @p encoded decoded from standard base64 as the service sends it: padded to a multiple
     * of four, nothing but the alphabet (no line breaks, no white space); nothing when it is not.
     *
     * Accepts and yields exactly what Qt's strict decoder does; the usual form is decoded here
     * through a table, anything else is left to Qt's decoder for its verdict.
     */
    [[nodiscard]] static std::optional<QByteArray> decodeBase64(QByteArrayView encoded);

    /** @brief The "type" of a frame read by `readFlat`, and its "delta" when that is a text. */
    struct FlatFrame {
        QByteArrayView type;
        std::optional<QByteArrayView> delta;
    };

    /**
     * @brief The "type" and "delta" of one received text frame read without building a JSON
     * document, when the frame is one flat object of the plainest form: every key and text value
     * printable ASCII without escapes, every other value an integer of at most 15 digits, true,
     * false or null, "type" a text and neither "type" nor "delta" given twice. Nothing for any
     * other frame, which `parse` reads in full.
     *
     * A frame read here is one that `parse` takes too, with the same "type" and "delta": this only
     * spares the audio deltas, most of what arrives, a document, a tree and three copies of their
     * text. The views point into @p utf8.
     */
    [[nodiscard]] static std::optional<FlatFrame> readFlat(QByteArrayView utf8);

    /** @brief The text field "delta", when present. */
    [[nodiscard]] static std::optional<QString> textDelta(const QJsonObject &message);
};
