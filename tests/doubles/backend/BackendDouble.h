#pragma once

#include "JwtSigner.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class Clock;
class QHttpServerResponder;
class QNetworkAccessManager;

/**
 * @brief A local stand-in for the hosted backend, on plain HTTP at 127.0.0.1 on a free port.
 *
 * It speaks what the real services speak, with the texts they use:
 * - Auth under /auth/v1: "token?grant_type=password", "token?grant_type=refresh_token" (refresh
 *   tokens rotate: a used one is refused), "signup" (e-mail confirmation on: a bare user and a
 *   six-digit code; off: a token answer), "verify" (type "email"), "resend" (answers {}),
 *   "logout" (204, no body), GET and PUT "user". Errors come in the versioned form
 *   {"code": "...", "message": "..."} when the request carries "X-Supabase-Api-Version:
 *   2024-01-01", else in the older form {"code": 400, "error_code": "...", "msg": "..."}. An
 *   access token that is unknown or expired is answered 401. Access tokens are JWTs signed with
 *   the double's own ES256 key, with the claims the real service writes (iss, sub, aud, exp, iat,
 *   email, role, aal, session_id, is_anonymous); GET /auth/v1/.well-known/jwks.json publishes the
 *   key, without an "apikey", as the real service does.
 * - POST /functions/v1/realtime-token: {"value": "ek_test_N"}; failures {"error", "code"}. With
 *   `setFunctionsUpstream()` every /functions/v1/NAME request is passed instead to the upstream's
 *   /NAME, as the real gateway hands requests to the function runtime, and its answer passed back.
 * - POST /openai/v1/realtime/client_secrets and /openai/v1/realtime/translations/client_secrets:
 *   the realtime service's client-secret endpoints for a function under test (`openAIBaseURL()`,
 *   bearer `openAIKey()`): {"value": "ek_test_N", "expires_at", "session"}; errors
 *   {"error": {"message", "type", "code"}}.
 * - POST /rest/v1/translation_sessions: the table server's insert with "on_conflict=id" and
 *   "Prefer: resolution=ignore-duplicates,return=minimal" (201, empty body, each id kept once);
 *   errors {"code", "details", "hint", "message"}.
 * Every request needs the "apikey" header with `publishableKey()`.
 *
 * Lives on the thread that creates it (normally the test's GUI thread, whose event loop must run
 * while clients talk to it). Every request is recorded.
 */
class BackendDouble : public QAbstractHttpServer
{
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        /** @brief The path with its query, as sent ("/auth/v1/token?grant_type=password"). */
        QString target;
        /** @brief Header names in lower case. */
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;

        [[nodiscard]] QString path() const;
        [[nodiscard]] bool hasHeader(const QByteArray &name) const;
        [[nodiscard]] QByteArray header(const QByteArray &name) const;
        /** @brief The body parsed as JSON (undefined when it is not JSON). */
        [[nodiscard]] QJsonValue json() const;
    };

    struct Tokens {
        QString accessToken;
        QString refreshToken;
        QDateTime expiresAt;
    };

    explicit BackendDouble(
        QString publishableKey = QStringLiteral("sb_publishable_test_key"), QObject *parent = nullptr);
    ~BackendDouble() override;

    /** @brief Listens on 127.0.0.1 on a free port; false when it cannot. */
    bool start();
    /** @brief "http://127.0.0.1:PORT", without a trailing slash. */
    [[nodiscard]] QString baseURL() const;
    [[nodiscard]] const QString &publishableKey() const { return m_publishableKey; }
    /** @brief The auth server's signing keys as GET /auth/v1/.well-known/jwks.json answers. */
    [[nodiscard]] QJsonObject signingKeys() const { return m_signer.keySet(); }
    /** @brief Where the realtime service's API is, for a function's OPENAI_BASE_URL. */
    [[nodiscard]] QString openAIBaseURL() const { return baseURL() + QStringLiteral("/openai/v1"); }
    /** @brief The API key the client-secret endpoints take, for a function's OPENAI_API_KEY. */
    [[nodiscard]] const QString &openAIKey() const { return m_openAIKey; }
    /** @brief Passes /functions/v1/NAME to @p upstream's /NAME (empty: answers itself, the default). */
    void setFunctionsUpstream(const QUrl &upstream) { m_functionsUpstream = upstream; }

    // --- recorded requests
    [[nodiscard]] const QList<Request> &requests() const { return m_requests; }
    /** @brief The requests to @p path (without query), in order. */
    [[nodiscard]] QList<Request> requests(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    // --- seeding
    /** @brief Adds an account; returns its id (a lower-case UUID). */
    QString addUser(
        const QString &email, const QString &password, bool confirmed = true, const QJsonObject &userMetadata = {});
    /** @brief A fresh token pair for @p userID, expiring after the token lifetime or at @p expiresAt. */
    Tokens issueTokens(const QString &userID, std::optional<QDateTime> expiresAt = std::nullopt);
    /** @brief The user record as GET "user" answers it (with the keys the client ignores too). */
    [[nodiscard]] QJsonObject userJson(const QString &userID) const;
    [[nodiscard]] std::optional<QString> userIDForEmail(const QString &email) const;
    /** @brief The six-digit code last "e-mailed" to @p email. */
    [[nodiscard]] std::optional<QString> pendingCode(const QString &email) const;

    // --- behaviour
    /** @brief Sign-up asks for the e-mail code (true, the default) or signs in at once. */
    void setEmailConfirmationRequired(bool required) { m_confirmationRequired = required; }
    /** @brief Lifetime of issued access tokens ("expires_in"), 3600 s by default. */
    void setTokenLifetime(qint64 seconds) { m_tokenLifetime = seconds; }
    /** @brief The clock for "expires_at" and token expiry; the system clock by default. Not owned. */
    void setClock(const Clock *clock) { m_clock = clock; }
    /** @brief Every access token issued so far counts as expired from now on. */
    void expireAccessTokens();
    /** @brief Every refresh token issued so far is refused from now on. */
    void revokeRefreshTokens();
    /** @brief The next @p times requests to @p method @p path (no query) get this answer instead. */
    void forceAnswer(const QByteArray &method, const QString &path, int status, const QByteArray &body, int times = 1,
        const QByteArray &contentType = QByteArrayLiteral("application/json"));
    /** @brief The next @p times requests to @p method @p path are never answered (for time-outs). */
    void forceStall(const QByteArray &method, const QString &path, int times = 1);
    /** @brief The next @p times answers to @p method @p path are sent @p delayMs late (to order answers). */
    void delayAnswers(const QByteArray &method, const QString &path, int delayMs, int times = 1);

    // --- state
    /** @brief The usage table's rows, in the order first stored. */
    [[nodiscard]] QList<QJsonObject> usageRows() const { return m_rows; }
    /** @brief Client secrets issued so far, in order. */
    [[nodiscard]] const QStringList &issuedSecrets() const { return m_secrets; }

Q_SIGNALS:
    /** @brief A request was recorded (before it is answered). */
    void requestReceived();

protected:
    // Qt HTTP Server 6.8 hands the handlers a responder; 6.4 the socket to make one for.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    bool handleRequest(const QHttpServerRequest &request, QHttpServerResponder &responder) override;
    void missingHandler(const QHttpServerRequest &request, QHttpServerResponder &responder) override;
#else
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;
#endif

private:
    struct User {
        QString id;
        QString email;
        QString password;
        bool confirmed = false;
        QJsonObject userMetadata;
        QString createdAt;
    };
    struct AccessToken {
        QString userID;
        QDateTime expiresAt;
        QString refreshToken;
    };
    struct RefreshToken {
        QString userID;
        bool revoked = false;
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = QByteArrayLiteral("application/json");
    };
    struct Forced {
        std::optional<Answer> answer;
        int times = 0;
    };

    struct Delayed {
        Answer answer;
        int delayMs = -1; // none: answered at once
        // Passed to the functions' upstream, whose answer is the answer.
        std::optional<Request> forwarded;
    };

    /** @brief Records @p request with its @p headers; its answer, or none when it stalls. */
    std::optional<Delayed> record(
        const QHttpServerRequest &request, const QList<std::pair<QByteArray, QByteArray>> &headers);
    void send(const std::shared_ptr<QHttpServerResponder> &responder, const Delayed &delayed);
    [[nodiscard]] QDateTime now() const;
    [[nodiscard]] std::optional<Answer> dispatch(const Request &request);
    Answer auth(const Request &request);
    Answer function(const Request &request);
    Answer table(const Request &request);
    Answer openAI(const Request &request);
    [[nodiscard]] bool forwardsToFunctions(const Request &request) const;
    void forwardToFunctions(const Request &request, std::shared_ptr<QHttpServerResponder> responder);
    [[nodiscard]] Answer authError(
        const Request &request, int status, const QString &code, const QString &message) const;
    [[nodiscard]] Answer tokenAnswer(const QString &userID);
    [[nodiscard]] std::optional<QString> bearerUser(const Request &request) const;
    QString newCode(const QString &email);

    QString m_publishableKey;
    QString m_openAIKey = QStringLiteral("sk-test-realtime-key");
    const Clock *m_clock;
    JwtSigner m_signer;
    QUrl m_functionsUpstream;
    QNetworkAccessManager *m_network = nullptr;
    QList<Request> m_requests;
    QMap<QString, User> m_users;
    QHash<QString, AccessToken> m_accessTokens;
    QHash<QString, RefreshToken> m_refreshTokens;
    QHash<QString, QString> m_codes;
    QMap<QString, QList<Forced>> m_forced;
    QMap<QString, std::pair<int, int>> m_delays;
    QList<QJsonObject> m_rows;
    QStringList m_secrets;
    /** @brief Requests never answered, held open until the double goes. */
    std::vector<std::shared_ptr<QHttpServerResponder>> m_stalled;
    bool m_confirmationRequired = true;
    qint64 m_tokenLifetime = 3600;
    quint64 m_serial = 0;
};
