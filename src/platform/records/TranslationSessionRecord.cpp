/*
 * Converts session records to and from JSON, singly and as a whole history. Writing goes from
 * encodeHistory through toStoredJson, reading from decodeHistory through fromStoredJson, and the
 * two date functions are each other's inverse to the millisecond. The keys and units must stay the
 * same on both sides, or stored records no longer load correctly.
 */
#include "platform/records/TranslationSessionRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <cmath>

namespace {
const QDateTime &referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}
} // namespace

double secondsSinceReferenceDate(const QDateTime &date)
{
    // msecsTo compares instants, so the time zone of the date does not matter: 2001-01-01
    // 00:00:01.500 UTC gives 1.5, and an earlier date a negative number. An invalid date gives 0.
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    // Rounded rather than truncated: 1.005 * 1000 comes out slightly below 1005 in binary and
    // would lose a millisecond.
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

QJsonObject TranslationSessionRecord::toStoredJson() const
{
    return QJsonObject {
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("startedAt"), secondsSinceReferenceDate(startedAt)},
        {QStringLiteral("endedAt"), secondsSinceReferenceDate(endedAt)},
        {QStringLiteral("duration"), duration},
        {QStringLiteral("sourceID"), sourceID},
        {QStringLiteral("sourceName"), sourceName},
        {QStringLiteral("sourceLanguage"), sourceLanguage},
        {QStringLiteral("targetLanguage"), targetLanguage},
    };
}

std::optional<TranslationSessionRecord> TranslationSessionRecord::fromStoredJson(const QJsonObject &object)
{
    const auto text = [&](const char *key) -> std::optional<QString> {
        const QJsonValue value = object.value(QLatin1String(key));
        // Nothing is converted: a missing key, null or a number gives none, while an empty string
        // is accepted.
        return value.isString() ? std::optional(value.toString()) : std::nullopt;
    };
    const auto number = [&](const char *key) -> std::optional<double> {
        const QJsonValue value = object.value(QLatin1String(key));
        return value.isDouble() ? std::optional(value.toDouble()) : std::nullopt;
    };
    const auto idText = text("id");
    const auto startedAt = number("startedAt");
    const auto endedAt = number("endedAt");
    const auto duration = number("duration");
    const auto sourceID = text("sourceID");
    const auto sourceName = text("sourceName");
    const auto sourceLanguage = text("sourceLanguage");
    const auto targetLanguage = text("targetLanguage");
    if (!idText || !startedAt || !endedAt || !duration || !sourceID || !sourceName || !sourceLanguage
        || !targetLanguage)
        return std::nullopt;
    // A UUID is exactly its 36-character canonical text; QUuid alone would also take braces.
    const QUuid id = QUuid::fromString(*idText);
    // A text that QUuid cannot parse gives a null id. Lower-case ids pass too, and toStoredJson
    // writes them back in upper case.
    if (idText->size() != 36 || id.isNull())
        return std::nullopt;
    // The values are matched to the fields by position, so their order has to follow the
    // declaration of the struct.
    return TranslationSessionRecord {id, dateFromReferenceSeconds(*startedAt), dateFromReferenceSeconds(*endedAt),
        *duration, *sourceID, *sourceName, *sourceLanguage, *targetLanguage};
}

QByteArray TranslationSessionRecord::encodeHistory(const QList<TranslationSessionRecord> &records)
{
    QJsonArray array;
    for (const auto &record : records)
        array.append(record.toStoredJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<TranslationSessionRecord>> TranslationSessionRecord::decodeHistory(
    const QByteArray &data, qsizetype *dropped)
{
    if (dropped)
        *dropped = 0;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // None means that the whole text is unreadable; the valid text [] gives an empty list instead,
    // so a caller can tell the two apart.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<TranslationSessionRecord> records;
    for (const QJsonValue &value : document.array()) {
        // One damaged record costs only itself: the history is written back without it.
        auto record = value.isObject() ? fromStoredJson(value.toObject()) : std::nullopt;
        // An array of a good record, the number 5 and another good record gives two records and a
        // dropped count of 1.
        if (record)
            records.append(std::move(*record));
        else if (dropped)
            ++*dropped;
    }
    return records;
}
