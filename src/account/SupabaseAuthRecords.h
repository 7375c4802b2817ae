#pragma once

#include "account/SupabaseUser.h"
#include "platform/records/TranslationSessionRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

/**
 * @brief The signed-in session: both tokens, the access token's expiry and the account.
 *
 * Private to the account client: it holds secrets and only ever goes to the keychain item. The
 * stored form is one compact JSON object {"accessToken", "refreshToken", "expiresAt" (seconds
 * since 1 January 2001 UTC, a double), "user"}.
 */
struct StoredAuthSession {
    QString accessToken;
    QString refreshToken;
    QDateTime expiresAt;
    SupabaseUser user;

    friend bool operator==(const StoredAuthSession &, const StoredAuthSession &) = default;

    [[nodiscard]] QByteArray encode() const;
    /** @brief All four keys required with their JSON types; none when anything is unreadable. */
    [[nodiscard]] static std::optional<StoredAuthSession> decode(const QByteArray &data);
};

/** @brief The token answer of sign-in, sign-up, code verification and refresh; every field optional. */
struct SupabaseAuthEnvelope {
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    std::optional<qint64> expiresIn;
    /** @brief Seconds since 1 January 1970 UTC. */
    std::optional<double> expiresAt;
    std::optional<SupabaseUser> user;

    /** @brief Strict decoding of "access_token", "refresh_token", "expires_in", "expires_at", "user". */
    [[nodiscard]] static std::optional<SupabaseAuthEnvelope> decode(const QByteArray &data);
};

/** @brief The error body of a failed auth or table request: five optional texts. */
struct SupabaseErrorPayload {
    std::optional<QString> message;
    std::optional<QString> msg;
    std::optional<QString> errorDescription;
    std::optional<QString> errorCode;
    std::optional<QString> code;

    /** @brief Strict decoding; a number under "code" makes the whole body unreadable. */
    [[nodiscard]] static std::optional<SupabaseErrorPayload> decode(const QByteArray &data);
};

/** @brief The edge function's answer: the client secret under "value" (required text). */
struct RealtimeClientSecretResponse {
    QString value;

    [[nodiscard]] static std::optional<RealtimeClientSecretResponse> decode(const QByteArray &data);
};

/** @brief The result of sign-up: signed in at once, or the e-mail code is needed first. */
struct SignUpOutcome {
    enum class Kind {
        signedIn,
        needsConfirmation,
    };
    Kind kind = Kind::signedIn;
    /** @brief The normalised e-mail address for the code step (needsConfirmation only). */
    QString email;

    [[nodiscard]] static SignUpOutcome signedIn() { return {Kind::signedIn, {}}; }
    [[nodiscard]] static SignUpOutcome needsConfirmation(QString email) { return {Kind::needsConfirmation, email}; }

    friend bool operator==(const SignUpOutcome &, const SignUpOutcome &) = default;
};

/** @brief Usage rows as the backend's table takes them. */
namespace usagerows {

/** @brief An instant in UTC as ISO 8601 with three fraction digits and "Z" (2025-03-01T09:15:42.120Z). */
[[nodiscard]] QString isoTimestamp(const QDateTime &date);

/**
 * @brief One row: "id" (lower-case UUID), "user_id", "started_at", "ended_at",
 * "duration_seconds", "source_id", "source_name", "source_language", "target_language".
 * "ended_at" is never before "started_at" (the table refuses that): a record whose end lies before
 * its start, as a clock set back leaves it, ends at its start.
 */
[[nodiscard]] QJsonObject row(const TranslationSessionRecord &record, const QString &userID);

/** @brief The rows of @p records in their order. */
[[nodiscard]] QJsonArray rows(const QList<TranslationSessionRecord> &records, const QString &userID);

} // namespace usagerows
