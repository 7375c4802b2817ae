/*
 * Converts between JSON bytes and the account client's records, and builds the JSON rows for a
 * usage upload. Each decoder first parses the bytes into an object, then passes one shared ok flag
 * through its field reads and returns nothing if the flag has dropped, so a caller gets a complete
 * record or none. The stored session is the one record that also has an encoder, and its key names
 * must match in both directions. The functions keep no state between calls.
 */
#include "account/SupabaseAuthRecords.h"

#include "account/StrictJson.h"

#include <QJsonDocument>
#include <QUuid>

#include <cmath>

QByteArray StoredAuthSession::encode() const
{
    // These camel-case keys are the stored form that decode() reads back; renaming one here alone
    // would make sessions already stored unreadable.
    const QJsonObject object {
        {QStringLiteral("accessToken"), accessToken},
        {QStringLiteral("refreshToken"), refreshToken},
        {QStringLiteral("expiresAt"), secondsSinceReferenceDate(expiresAt)},
        {QStringLiteral("user"), user.toJson()},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<StoredAuthSession> StoredAuthSession::decode(const QByteArray &data)
{
    const auto object = strictjson::object(data);
    if (!object)
        return std::nullopt;
    bool ok = true;
    const auto accessToken = strictjson::requiredText(*object, "accessToken", ok);
    const auto refreshToken = strictjson::requiredText(*object, "refreshToken", ok);
    const auto expiresAt = strictjson::requiredNumber(*object, "expiresAt", ok);
    const auto userObject = strictjson::requiredObject(*object, "user", ok);
    // The reads above are dereferenced only after this test, since a failed one may hold no value.
    // A non-finite expiry is refused before it is turned into a date.
    if (!ok || !std::isfinite(*expiresAt))
        return std::nullopt;
    auto user = SupabaseUser::fromJson(*userObject);
    if (!user)
        return std::nullopt;
    // Filled by position: the two tokens share a type, so reordering the struct's members would
    // swap them without a compile error.
    return StoredAuthSession {*accessToken, *refreshToken, dateFromReferenceSeconds(*expiresAt), std::move(*user)};
}

std::optional<SupabaseAuthEnvelope> SupabaseAuthEnvelope::decode(const QByteArray &data)
{
    const auto object = strictjson::object(data);
    if (!object)
        return std::nullopt;
    bool ok = true;
    SupabaseAuthEnvelope envelope;
    envelope.accessToken = strictjson::optionalText(*object, "access_token", ok);
    envelope.refreshToken = strictjson::optionalText(*object, "refresh_token", ok);
    envelope.expiresIn = strictjson::optionalInteger(*object, "expires_in", ok);
    envelope.expiresAt = strictjson::optionalNumber(*object, "expires_at", ok);
    // An absent user leaves the field empty, but one that is present and cannot be read rejects
    // the whole answer, tokens included.
    if (const auto user = strictjson::optionalObject(*object, "user", ok)) {
        envelope.user = SupabaseUser::fromJson(*user);
        if (!envelope.user)
            return std::nullopt;
    }
    if (!ok)
        return std::nullopt;
    return envelope;
}

std::optional<SupabaseErrorPayload> SupabaseErrorPayload::decode(const QByteArray &data)
{
    const auto object = strictjson::object(data);
    if (!object)
        return std::nullopt;
    bool ok = true;
    SupabaseErrorPayload payload;
    payload.message = strictjson::optionalText(*object, "message", ok);
    payload.msg = strictjson::optionalText(*object, "msg", ok);
    payload.errorDescription = strictjson::optionalText(*object, "error_description", ok);
    payload.errorCode = strictjson::optionalText(*object, "error_code", ok);
    payload.code = strictjson::optionalText(*object, "code", ok);
    if (!ok)
        return std::nullopt;
    return payload;
}

std::optional<RealtimeClientSecretResponse> RealtimeClientSecretResponse::decode(const QByteArray &data)
{
    const auto object = strictjson::object(data);
    if (!object)
        return std::nullopt;
    bool ok = true;
    const auto value = strictjson::requiredText(*object, "value", ok);
    if (!ok)
        return std::nullopt;
    return RealtimeClientSecretResponse {*value};
}

namespace usagerows {

QString isoTimestamp(const QDateTime &date)
{
    // The Z is quoted literal text, so the conversion to UTC must come first: 10:15:42.120 at
    // +01:00 becomes 09:15:42.120Z.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QJsonObject row(const TranslationSessionRecord &record, const QString &userID)
{
    // A wall clock set back during a session leaves a record that ends before it starts. The table
    // refuses such a row, and with it the whole upload, which carries the entire history each
    // time: so the row ends where it started.
    const QDateTime &endedAt = record.endedAt < record.startedAt ? record.startedAt : record.endedAt;
    // The duration is sent as recorded, not derived from the two instants. A record from 10:00:00
    // to 09:59:30 is sent with both at 10:00:00 and its duration unchanged.
    return QJsonObject {
        {QStringLiteral("id"), record.id.toString(QUuid::WithoutBraces).toLower()},
        {QStringLiteral("user_id"), userID},
        {QStringLiteral("started_at"), isoTimestamp(record.startedAt)},
        {QStringLiteral("ended_at"), isoTimestamp(endedAt)},
        {QStringLiteral("duration_seconds"), record.duration},
        {QStringLiteral("source_id"), record.sourceID},
        {QStringLiteral("source_name"), record.sourceName},
        {QStringLiteral("source_language"), record.sourceLanguage},
        {QStringLiteral("target_language"), record.targetLanguage},
    };
}

// Nothing is filtered or merged: duplicates stay, and an empty list gives an empty array.
QJsonArray rows(const QList<TranslationSessionRecord> &records, const QString &userID)
{
    QJsonArray array;
    for (const auto &record : records)
        array.append(row(record, userID));
    return array;
}

} // namespace usagerows
