#include "engine/RealtimeMessage.h"

#include <QJsonDocument>
#include <QJsonValue>

QString RealtimeMessage::encode(const QJsonObject &message)
{
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

QString RealtimeMessage::audioAppend(QLatin1StringView type, const QByteArray &pcm16)
{
    static constexpr QLatin1StringView typeKey("{\"type\":\"");
    static constexpr QLatin1StringView audioKey("\",\"audio\":\"");
    static constexpr QLatin1StringView end("\"}");

    const qsizetype encodedLength = (pcm16.size() + 2) / 3 * 4;
    QString text;
    text.reserve(typeKey.size() + type.size() + audioKey.size() + encodedLength + end.size());
    text.append(typeKey).append(type).append(audioKey);
    text.append(QLatin1StringView(pcm16.toBase64()));
    text.append(end);
    return text;
}

std::optional<QJsonObject> RealtimeMessage::parse(const QByteArray &utf8)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonObject message = document.object();
    if (!message.value(QLatin1StringView("type")).isString())
        return std::nullopt;
    return message;
}

std::optional<QByteArray> RealtimeMessage::audioDelta(const QJsonObject &message)
{
    const QJsonValue delta = message.value(QLatin1StringView("delta"));
    if (!delta.isString())
        return std::nullopt;
    const QByteArray encoded = delta.toString().toLatin1();
    // Standard base64 as the service sends it: padded to a multiple of four, nothing but the
    // alphabet (no line breaks, no white space).
    if (encoded.size() % 4 != 0)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

std::optional<QString> RealtimeMessage::textDelta(const QJsonObject &message)
{
    const QJsonValue delta = message.value(QLatin1StringView("delta"));
    if (!delta.isString())
        return std::nullopt;
    return delta.toString();
}
