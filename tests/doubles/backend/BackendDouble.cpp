/*
 * Plays the auth server, the token function, the sessions table and the realtime service's secret
 * endpoints over HTTP on the loopback address, with all state in memory. A request is recorded
 * first, then either forwarded to a real functions runtime or answered by dispatch, and send
 * writes the answer at once or after a delay. Forced answers and stalls come before the normal
 * routes. The routes share the users and the token tables: issueTokens fills them, bearerUser
 * checks against them, and logout, refresh and the expire and revoke calls change them. Call start
 * before anything that needs the base URL.
 */
#include "BackendDouble.h"

#include "platform/core/SystemClock.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTimeZone>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString isoNow(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

QString BackendDouble::Request::path() const
{
    // Forced answers and delays are keyed by this, so they match whatever the query is:
    // "/auth/v1/token?grant_type=password" gives "/auth/v1/token".
    const qsizetype question = target.indexOf(u'?');
    return question < 0 ? target : target.left(question);
}

bool BackendDouble::Request::hasHeader(const QByteArray &name) const
{
    // The stored names were put in lower case by record, so only the name asked for has to be
    // converted.
    const QByteArray lower = name.toLower();
    for (const auto &[key, value] : headers) {
        if (key == lower)
            return true;
    }
    return false;
}

// Gives the first header of that name. A missing header and an empty one both come back empty;
// hasHeader tells them apart.
QByteArray BackendDouble::Request::header(const QByteArray &name) const
{
    const QByteArray lower = name.toLower();
    for (const auto &[key, value] : headers) {
        if (key == lower)
            return value;
    }
    return {};
}

// A body that doesn't parse gives Undefined, not an empty object. The table answers 400 to it,
// while callers that go on with toObject() get an empty object and treat its fields as missing.
QJsonValue BackendDouble::Request::json() const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

BackendDouble::BackendDouble(QString publishableKey, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_publishableKey(std::move(publishableKey))
    , m_clock(&SystemClock::shared())
{ }

BackendDouble::~BackendDouble() = default;

bool BackendDouble::start()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Qt HTTP Server 6.8 serves on a listening QTcpServer it is given (and then owns).
    auto server = std::make_unique<QTcpServer>();
    // Port 0 lets the system pick a free port, which baseURL reads back, so several doubles can
    // run side by side. If either step fails, the unique_ptr still owns the server and deletes it.
    if (!server->listen(QHostAddress::LocalHost, 0) || !bind(server.get()))
        return false;
    server.release()->setParent(this);
    return true;
#else
    // Here listen returns the port it got, and 0 means failure.
    return listen(QHostAddress::LocalHost, 0) != 0;
#endif
}

// Empty while nothing listens. Tokens carry this address in their "iss" claim, so they should be
// issued after start.
QString BackendDouble::baseURL() const
{
    const auto list = servers();
    if (list.isEmpty())
        return {};
    return QStringLiteral("http://127.0.0.1:%1").arg(list.constFirst()->serverPort());
}

// Compares without the query and returns copies in order of arrival, including requests that were
// forced, stalled or forwarded.
QList<BackendDouble::Request> BackendDouble::requests(const QString &path) const
{
    QList<Request> matching;
    for (const auto &request : m_requests) {
        if (request.path() == path)
            matching.append(request);
    }
    return matching;
}

// Issue times, expiry and the creation dates all read this clock, whereas delayed answers run on
// real timers.
QDateTime BackendDouble::now() const
{
    return m_clock->now().toUTC();
}

// Doesn't look for a user who already has the email; signup checks that before it calls here.
QString BackendDouble::addUser(
    const QString &email, const QString &password, bool confirmed, const QJsonObject &userMetadata)
{
    User user;
    user.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    user.email = email;
    user.password = password;
    user.confirmed = confirmed;
    user.userMetadata = userMetadata;
    user.createdAt = isoNow(now());
    m_users.insert(user.id, user);
    return user.id;
}

// Adds a new pair and leaves the user's earlier tokens valid, so one user can have several
// sign-ins at a time. An expiry given by the caller is used as it is, even one in the past.
BackendDouble::Tokens BackendDouble::issueTokens(const QString &userID, std::optional<QDateTime> expiresAt)
{
    ++m_serial;
    // The serial keeps refresh tokens apart within this double, and the random part keeps them
    // apart from those of another instance, whose serial may be the same.
    const QString salt = QString::number(QRandomGenerator::global()->generate64(), 36);
    Tokens tokens;
    tokens.refreshToken = QStringLiteral("rt-%1-%2").arg(m_serial).arg(salt);
    // Whole seconds, as the real service reports "expires_at".
    tokens.expiresAt = expiresAt.value_or(
        QDateTime::fromSecsSinceEpoch(now().toSecsSinceEpoch() + m_tokenLifetime, QTimeZone::utc()));
    // An unknown ID gives a blank user here. The tokens are still issued, but bearerUser refuses
    // them because it looks the user up again.
    const User user = m_users.value(userID);
    tokens.accessToken = m_signer.sign({
        {QStringLiteral("iss"), baseURL() + QStringLiteral("/auth/v1")},
        {QStringLiteral("sub"), userID},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("exp"), double(tokens.expiresAt.toSecsSinceEpoch())},
        {QStringLiteral("iat"), double(now().toSecsSinceEpoch())},
        {QStringLiteral("email"), user.email},
        {QStringLiteral("phone"), QString()},
        {QStringLiteral("app_metadata"),
            QJsonObject {{QStringLiteral("provider"), QStringLiteral("email")},
                {QStringLiteral("providers"), QJsonArray {QStringLiteral("email")}}}},
        {QStringLiteral("user_metadata"), user.userMetadata},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("aal"), QStringLiteral("aal1")},
        // One sign-in's tokens differ from the next one's even within the same second.
        {QStringLiteral("session_id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {QStringLiteral("is_anonymous"), false},
    });
    // The access token's entry remembers its refresh token, since logout is sent only the access
    // token and has to end both. The refresh token starts as not revoked.
    m_accessTokens.insert(tokens.accessToken, {userID, tokens.expiresAt, tokens.refreshToken});
    m_refreshTokens.insert(tokens.refreshToken, {userID, false});
    return tokens;
}

// The "email_verified" entry goes into a copy of the metadata, so it is derived from the confirmed
// flag each time and isn't kept with the user.
QJsonObject BackendDouble::userJson(const QString &userID) const
{
    const User user = m_users.value(userID);
    QJsonObject metadata = user.userMetadata;
    metadata.insert(QStringLiteral("email_verified"), user.confirmed);
    QJsonObject object {
        {QStringLiteral("id"), user.id},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("email"), user.email},
        {QStringLiteral("phone"), QString()},
        {QStringLiteral("app_metadata"),
            QJsonObject {{QStringLiteral("provider"), QStringLiteral("email")},
                {QStringLiteral("providers"), QJsonArray {QStringLiteral("email")}}}},
        {QStringLiteral("user_metadata"), metadata},
        {QStringLiteral("identities"), QJsonArray()},
        {QStringLiteral("created_at"), user.createdAt},
        {QStringLiteral("updated_at"), user.createdAt},
        {QStringLiteral("is_anonymous"), false},
    };
    // Exactly one of the two dates is present. For an unconfirmed user it is the time of this
    // call, not the time a code was made.
    if (user.confirmed)
        object.insert(QStringLiteral("email_confirmed_at"), user.createdAt);
    else
        object.insert(QStringLiteral("confirmation_sent_at"), isoNow(now()));
    return object;
}

// The comparison is exact, so the same address in other letter case counts as another user.
std::optional<QString> BackendDouble::userIDForEmail(const QString &email) const
{
    for (const auto &user : m_users) {
        if (user.email == email)
            return user.id;
    }
    return std::nullopt;
}

std::optional<QString> BackendDouble::pendingCode(const QString &email) const
{
    if (!m_codes.contains(email))
        return std::nullopt;
    return m_codes.value(email);
}

// Changes only the double's own table. The "exp" claim in the token and the expiry the client was
// told stay as they were, so a client that still thinks its token is good gets a 401. The minimum
// keeps a token that expired earlier at its earlier time.
void BackendDouble::expireAccessTokens()
{
    const QDateTime past = now().addSecs(-1);
    for (auto &token : m_accessTokens)
        token.expiresAt = std::min(token.expiresAt, past);
}

// Stops the next refresh, which is then answered as already used. Access tokens go on working
// until they expire.
void BackendDouble::revokeRefreshTokens()
{
    for (auto &token : m_refreshTokens)
        token.revoked = true;
}

// Entries for the same method and path queue up, and dispatch uses the first until its count runs
// out. With times 2 and then another entry with 1, the first two requests get the first answer and
// the third gets the second. A count of 0 or less doesn't run out, so entries queued after it
// aren't reached.
void BackendDouble::forceAnswer(const QByteArray &method, const QString &path, int status, const QByteArray &body,
    int times, const QByteArray &contentType)
{
    m_forced[QString::fromLatin1(method) + u' ' + path].append(Forced {Answer {status, body, contentType}, times});
}

// An entry without an answer is what tells dispatch to stall. It shares the queue with forced
// answers, so the two can be mixed in order, such as one stall and then a 500.
void BackendDouble::forceStall(const QByteArray &method, const QString &path, int times)
{
    m_forced[QString::fromLatin1(method) + u' ' + path].append(Forced {std::nullopt, times});
}

// Unlike a forced answer, a new delay replaces the earlier one for the same method and path. Even
// a count of 0 delays one answer, because record lowers the count after it has used the delay.
void BackendDouble::delayAnswers(const QByteArray &method, const QString &path, int delayMs, int times)
{
    m_delays.insert(QString::fromLatin1(method) + u' ' + path, {delayMs, times});
}

QString BackendDouble::newCode(const QString &email)
{
    // Padded to six digits, so 42 becomes "000042". A new code replaces the email's earlier one,
    // which then no longer verifies.
    const QString code = QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(1000000), 6, 10, QChar(u'0'));
    m_codes.insert(email, code);
    return code;
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
bool BackendDouble::handleRequest(const QHttpServerRequest &request, QHttpServerResponder &responder)
{
    // Copied into plain pairs, so that record takes the same form of headers as with older Qt
    // versions.
    const QHttpHeaders headers = request.headers();
    QList<std::pair<QByteArray, QByteArray>> headerList;
    for (qsizetype i = 0; i < headers.size(); ++i)
        headerList.append(
            {QByteArray(headers.nameAt(i).data(), headers.nameAt(i).size()), headers.valueAt(i).toByteArray()});
    // The reference is good only during this call, while a delayed or forwarded answer is written
    // later. The moved responder is therefore shared with whatever will write it.
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    if (const auto answer = record(request, headerList))
        send(held, *answer);
    else
        m_stalled.push_back(held); // the connection stays open while the client waits
    // True tells the server that the request is taken, for a stalled one too; otherwise
    // missingHandler would answer it with 404.
    return true;
}

void BackendDouble::missingHandler(const QHttpServerRequest &, QHttpServerResponder &responder)
{
    responder.write(QHttpServerResponder::StatusCode::NotFound);
}
#else
bool BackendDouble::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // The responder is made only once there is an answer to send. For a stalled request nothing is
    // written and the socket is left open.
    if (const auto answer = record(request, request.headers()))
        send(std::make_shared<QHttpServerResponder>(makeResponder(request, socket)), *answer);
    return true;
}

void BackendDouble::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
#endif

// Gives what send has to do, or nothing for a stall. Header names are put in lower case here,
// which the lookups of Request rely on.
std::optional<BackendDouble::Delayed> BackendDouble::record(
    const QHttpServerRequest &request, const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    Request recorded;
    recorded.method = methodName(request.method());
    recorded.target = request.url().path(QUrl::FullyEncoded);
    if (request.url().hasQuery())
        recorded.target += u'?' + request.url().query(QUrl::FullyEncoded);
    for (const auto &[name, value] : headers)
        recorded.headers.append({name.toLower(), value});
    recorded.body = request.body();
    // Stored and signalled before any answer is worked out, so a slot connected to the signal
    // already finds the request in the list, even if the client will get no answer.
    m_requests.append(recorded);
    Q_EMIT requestReceived();

    // Forwarded requests skip dispatch and the delays; the stored request travels along so that
    // send can pass it on.
    if (forwardsToFunctions(recorded))
        return Delayed {Answer {}, -1, recorded};
    // The work is done now and only the answer is held back: a delayed sign-up, for instance, has
    // already added its user while the client still waits.
    const auto answer = dispatch(recorded);
    if (!answer)
        return std::nullopt; // stalled: the client waits until it gives up
    Delayed delayed {*answer};
    const QString key = QString::fromLatin1(recorded.method) + u' ' + recorded.path();
    // A stalled request has returned by now, so it doesn't use up one of the delay's times.
    if (auto it = m_delays.find(key); it != m_delays.end()) {
        delayed.delayMs = it->first;
        if (--it->second <= 0)
            m_delays.erase(it);
    }
    return delayed;
}

void BackendDouble::send(const std::shared_ptr<QHttpServerResponder> &responder, const Delayed &delayed)
{
    if (delayed.forwarded) {
        forwardToFunctions(*delayed.forwarded, responder);
        return;
    }
    // Holds its own copy of the answer and a share of the responder, since both must outlast this
    // call when a timer runs it.
    const auto reply = [responder, answer = delayed.answer] {
        const auto status = static_cast<QHttpServerResponder::StatusCode>(answer.status);
        // Without a body only the status is written, so no content type is sent with it.
        if (answer.status == 204 || answer.body.isEmpty())
            responder->write(status);
        else
            responder->write(answer.body, answer.contentType, status);
    };
    // A delay of 0 still goes through the event loop, while a negative one writes at once. With
    // this object as the timer's context, no answer is written after the double is destroyed.
    if (delayed.delayMs >= 0)
        QTimer::singleShot(delayed.delayMs, this, reply);
    else
        reply();
}

// The order decides who answers: forced entries, then the two routes that don't need the
// publishable key, then the key check, then the routes behind it.
std::optional<BackendDouble::Answer> BackendDouble::dispatch(const Request &request)
{
    const QString key = QString::fromLatin1(request.method) + u' ' + request.path();
    if (auto it = m_forced.find(key); it != m_forced.end() && !it->isEmpty()) {
        Forced &forced = it->first();
        // Copied before the entry may be removed, because removeFirst ends the life of what the
        // reference points to.
        const auto answer = forced.answer;
        if (forced.times > 0 && --forced.times == 0)
            it->removeFirst();
        if (!answer)
            return std::nullopt;
        return answer;
    }

    // Published to anyone, as the real auth server publishes its keys.
    if (request.method == "GET" && request.path() == u"/auth/v1/.well-known/jwks.json")
        return Answer {200, json(m_signer.keySet())};
    // The realtime service's own API, which knows nothing of the backend's keys.
    if (request.path().startsWith(u"/openai/v1/"))
        return openAI(request);

    // Checked before the path is, so an unknown path without the key gets 401 and not 404.
    if (request.header("apikey") != m_publishableKey.toUtf8()) {
        return Answer {401,
            json({{QStringLiteral("message"), QStringLiteral("Invalid API key")},
                {QStringLiteral("hint"),
                    QStringLiteral("Double check your Supabase `anon` or `service_role` API key.")}})};
    }
    const QString path = request.path();
    if (path.startsWith(u"/auth/v1/"))
        return auth(request);
    if (path == u"/functions/v1/realtime-token")
        return function(request);
    if (path == u"/rest/v1/translation_sessions")
        return table(request);
    return Answer {404, json({{QStringLiteral("message"), QStringLiteral("Not Found")}})};
}

// The error's shape depends on the API version the client names. With the version below, "code"
// holds the error's name; without it, "code" is the numeric status and the name moves to
// "error_code".
BackendDouble::Answer BackendDouble::authError(
    const Request &request, int status, const QString &code, const QString &message) const
{
    if (request.header("x-supabase-api-version") == "2024-01-01")
        return Answer {status, json({{QStringLiteral("code"), code}, {QStringLiteral("message"), message}})};
    return Answer {status,
        json({{QStringLiteral("code"), status}, {QStringLiteral("error_code"), code},
            {QStringLiteral("msg"), message}})};
}

// Issues a new pair and wraps it in the answer shared by password sign-in, refresh, sign-up and
// verification.
BackendDouble::Answer BackendDouble::tokenAnswer(const QString &userID)
{
    const Tokens tokens = issueTokens(userID);
    return Answer {200,
        json({
            {QStringLiteral("access_token"), tokens.accessToken},
            {QStringLiteral("token_type"), QStringLiteral("bearer")},
            {QStringLiteral("expires_in"), double(now().secsTo(tokens.expiresAt))},
            {QStringLiteral("expires_at"), double(tokens.expiresAt.toSecsSinceEpoch())},
            {QStringLiteral("refresh_token"), tokens.refreshToken},
            {QStringLiteral("user"), userJson(userID)},
        })};
}

// Goes by the table of issued tokens and doesn't check the signature, so a well-formed token that
// this double didn't issue is refused. Missing header, unknown token, expired token and missing
// user all give nothing, and callers answer them alike.
std::optional<QString> BackendDouble::bearerUser(const Request &request) const
{
    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("Bearer "))
        return std::nullopt;
    const QString token = QString::fromUtf8(authorization.mid(7));
    const auto it = m_accessTokens.constFind(token);
    // A token whose expiry equals the present time already counts as expired.
    if (it == m_accessTokens.constEnd() || it->expiresAt <= now() || !m_users.contains(it->userID))
        return std::nullopt;
    return it->userID;
}

BackendDouble::Answer BackendDouble::auth(const Request &request)
{
    // sizeof counts the literal's closing zero, hence the minus one: 10 - 1 = 9 characters are
    // cut, and "/auth/v1/token" gives "token".
    const QString endpoint = request.path().mid(int(sizeof("/auth/v1/")) - 1);
    // Without a question mark indexOf gives -1 and the whole target is parsed as a query, in which
    // no "grant_type" is found.
    const QUrlQuery query(request.target.mid(request.target.indexOf(u'?') + 1));
    const QJsonObject body = request.json().toObject();
    // A missing field, or one that isn't a string, reads as an empty string, so the checks below
    // need no separate test for it.
    const auto text = [&](const char *key) { return body.value(QLatin1String(key)).toString(); };
    const auto badJwt = [&] {
        return authError(request, 401, QStringLiteral("bad_jwt"),
            QStringLiteral(
                "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"));
    };

    if (request.method == "POST" && endpoint == u"token") {
        const QString grant = query.queryItemValue(QStringLiteral("grant_type"));
        if (grant == u"password") {
            const auto id = userIDForEmail(text("email"));
            // An unknown email and a wrong password get the same answer. That the address is
            // unconfirmed is told only once the password has matched.
            if (!id || m_users.value(*id).password != text("password"))
                return authError(
                    request, 400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
            if (!m_users.value(*id).confirmed)
                return authError(
                    request, 400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed"));
            return tokenAnswer(*id);
        }
        if (grant == u"refresh_token") {
            const auto it = m_refreshTokens.find(text("refresh_token"));
            if (it == m_refreshTokens.end())
                return authError(request, 400, QStringLiteral("refresh_token_not_found"),
                    QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
            if (it->revoked)
                return authError(request, 400, QStringLiteral("refresh_token_already_used"),
                    QStringLiteral("Invalid Refresh Token: Already Used"));
            // A refresh token works once. It stays in the table as revoked, so a second use is
            // answered as already used and not as not found.
            it->revoked = true;
            return tokenAnswer(it->userID);
        }
        return authError(
            request, 400, QStringLiteral("unsupported_grant_type"), QStringLiteral("unsupported_grant_type"));
    }

    if (request.method == "POST" && endpoint == u"signup") {
        const QString email = text("email");
        const QString password = text("password");
        if (!email.contains(u'@'))
            return authError(request, 400, QStringLiteral("validation_failed"),
                QStringLiteral("Unable to validate email address: invalid format"));
        if (password.size() < 6)
            return authError(request, 422, QStringLiteral("weak_password"),
                QStringLiteral("Password should be at least 6 characters."));
        auto id = userIDForEmail(email);
        // Only a confirmed address is taken. An unconfirmed one may sign up again; it keeps the
        // password and metadata of its first sign-up, because addUser is skipped.
        if (id && m_users.value(*id).confirmed)
            return authError(
                request, 422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered"));
        if (!id)
            id = addUser(email, password, !m_confirmationRequired, body.value(QLatin1String("data")).toObject());
        // Where confirmation is required, the answer holds the user without tokens. These come
        // from verify, with the code that pendingCode lets a test read.
        if (m_confirmationRequired) {
            newCode(email);
            return Answer {200, json(userJson(*id))};
        }
        return tokenAnswer(*id);
    }

    if (request.method == "POST" && endpoint == u"verify") {
        const QString email = text("email");
        const QString type = text("type");
        const auto id = userIDForEmail(email);
        // A wrong type, an unknown email, no pending code and a wrong code all get the same
        // answer. A failed try leaves the code in place, so the right one still works afterwards.
        if ((type != u"email" && type != u"signup") || !id || !m_codes.contains(email)
            || m_codes.value(email) != text("token"))
            return authError(
                request, 403, QStringLiteral("otp_expired"), QStringLiteral("Token has expired or is invalid"));
        m_codes.remove(email);
        // Set before the answer is built, so that the user in it already shows as verified.
        m_users[*id].confirmed = true;
        return tokenAnswer(*id);
    }

    if (request.method == "POST" && endpoint == u"resend") {
        const QString email = text("email");
        if (text("type") != u"signup")
            return authError(request, 400, QStringLiteral("validation_failed"), QStringLiteral("Invalid type"));
        // A code is made only for a known, unconfirmed user, but the answer is the same 200 for
        // every address.
        if (const auto id = userIDForEmail(email); id && !m_users.value(*id).confirmed)
            newCode(email);
        return Answer {200, "{}"};
    }

    if (request.method == "POST" && endpoint == u"logout") {
        const QString token = QString::fromUtf8(request.header("authorization").mid(7));
        if (!bearerUser(request))
            return badJwt();
        // Must come before the access token is removed, since its entry is what leads to the
        // refresh token. Only this sign-in ends; the user's other pairs stay valid.
        m_refreshTokens[m_accessTokens.value(token).refreshToken].revoked = true;
        m_accessTokens.remove(token);
        return Answer {204, {}};
    }

    if (endpoint == u"user" && (request.method == "GET" || request.method == "PUT")) {
        const auto id = bearerUser(request);
        if (!id)
            return badJwt();
        if (request.method == "PUT") {
            const QJsonObject data = body.value(QLatin1String("data")).toObject();
            // A reference into the stored user, so the loop changes it in place. Keys that are
            // sent replace or add to the metadata, and the others stay.
            QJsonObject &metadata = m_users[*id].userMetadata;
            for (auto it = data.begin(); it != data.end(); ++it)
                metadata.insert(it.key(), it.value());
        }
        return Answer {200, json(userJson(*id))};
    }

    return Answer {404,
        json({{QStringLiteral("code"), QStringLiteral("not_found")},
            {QStringLiteral("message"), QStringLiteral("Not Found")}})};
}

// Stands in for the token function when no upstream is set. The method is checked first, then the
// sign-in, then the body, so a bad body without a valid token gets 401.
BackendDouble::Answer BackendDouble::function(const Request &request)
{
    if (request.method != "POST")
        return Answer {405,
            json({{QStringLiteral("error"), QStringLiteral("Method not allowed")},
                {QStringLiteral("code"), QStringLiteral("method_not_allowed")}})};
    if (!bearerUser(request))
        return Answer {401,
            json({{QStringLiteral("error"), QStringLiteral("Invalid JWT")},
                {QStringLiteral("code"), QStringLiteral("invalid_jwt")}})};
    const QJsonObject body = request.json().toObject();
    const QString mode = body.value(QLatin1String("mode")).toString();
    if ((mode != u"sync" && mode != u"voice") || !body.value(QLatin1String("target_language")).isString()
        || !body.value(QLatin1String("voice")).isString())
        return Answer {400,
            json({{QStringLiteral("error"), QStringLiteral("Invalid request body")},
                {QStringLiteral("code"), QStringLiteral("invalid_request")}})};
    // Numbered from the list shared with openAI, so the secrets of both routes form one series:
    // "ek_test_1", then "ek_test_2".
    const QString secret = QStringLiteral("ek_test_%1").arg(m_secrets.size() + 1);
    m_secrets.append(secret);
    return Answer {200,
        json({{QStringLiteral("value"), secret},
            {QStringLiteral("expires_at"), double(now().addSecs(60).toSecsSinceEpoch())}})};
}

// Inserts one row or a list of rows as a single step. Any row that fails ends the call with an
// error before m_rows is touched.
BackendDouble::Answer BackendDouble::table(const Request &request)
{
    const auto tableError = [](int status, const QString &code, const QJsonValue &details, const QString &message) {
        return Answer {status,
            json({{QStringLiteral("code"), code}, {QStringLiteral("details"), details},
                {QStringLiteral("hint"), QJsonValue::Null}, {QStringLiteral("message"), message}})};
    };
    if (request.method != "POST")
        return tableError(405, QStringLiteral("PGRST117"), QJsonValue::Null, QStringLiteral("Unsupported HTTP method"));
    const auto userID = bearerUser(request);
    if (!userID)
        return tableError(401, QStringLiteral("PGRST301"), QJsonValue::Null, QStringLiteral("JWT expired"));

    const QJsonValue payload = request.json();
    QJsonArray rows;
    if (payload.isArray())
        rows = payload.toArray();
    else if (payload.isObject())
        rows.append(payload);
    else
        return tableError(400, QStringLiteral("PGRST102"), QJsonValue::Null, QStringLiteral("Empty or invalid json"));

    const QUrlQuery query(request.target.mid(request.target.indexOf(u'?') + 1));
    const QByteArray prefer = request.header("prefer");
    // Both the query and the header are needed for repeats to be skipped; with only one of them a
    // repeated ID is a 409.
    const bool ignoreDuplicates = query.queryItemValue(QStringLiteral("on_conflict")) == u"id"
        && prefer.contains("resolution=ignore-duplicates");

    static const QStringList columns {QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("started_at"),
        QStringLiteral("ended_at"), QStringLiteral("duration_seconds"), QStringLiteral("source_id"),
        QStringLiteral("source_name"), QStringLiteral("source_language"), QStringLiteral("target_language")};
    // One statement: every row is checked before any is kept.
    QList<QJsonObject> fresh;
    // IDs already accepted from this request. They aren't in m_rows yet, so two equal IDs in one
    // list would otherwise both be kept.
    QSet<QString> seen;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (!columns.contains(it.key()))
                return tableError(400, QStringLiteral("PGRST204"), QJsonValue::Null,
                    QStringLiteral("Could not find the '%1' column of 'translation_sessions' in the schema cache")
                        .arg(it.key()));
        }
        const QString id = row.value(QLatin1String("id")).toString();
        // The length test also refuses the form with braces, which QUuid reads but which has 38
        // characters. The null UUID is refused as well.
        if (QUuid::fromString(id).isNull() || id.size() != 36)
            return tableError(400, QStringLiteral("22P02"), QJsonValue::Null,
                QStringLiteral("invalid input syntax for type uuid: \"%1\"").arg(id));
        // A row may be written only for the user whose token came with the request; one foreign
        // row refuses the whole list.
        if (row.value(QLatin1String("user_id")).toString() != *userID)
            return tableError(403, QStringLiteral("42501"), QJsonValue::Null,
                QStringLiteral("new row violates row-level security policy for table \"translation_sessions\""));
        // Letter case doesn't matter in a UUID, so the comparison is made in lower case, while the
        // row itself is kept as it was sent.
        const QString key = id.toLower();
        bool stored = seen.contains(key);
        for (const auto &existing : m_rows)
            stored = stored || existing.value(QLatin1String("id")).toString().toLower() == key;
        if (stored) {
            if (ignoreDuplicates)
                continue;
            return tableError(409, QStringLiteral("23505"), QStringLiteral("Key (id)=(%1) already exists.").arg(key),
                QStringLiteral("duplicate key value violates unique constraint \"translation_sessions_pkey\""));
        }
        seen.insert(key);
        fresh.append(row);
    }
    m_rows.append(fresh);
    // Only the rows added now are echoed. If two are sent and one is already stored, a call that
    // ignores duplicates gets one row back, still with 201.
    if (prefer.contains("return=representation")) {
        QJsonArray echoed;
        for (const auto &row : fresh)
            echoed.append(row);
        return Answer {201, QJsonDocument(echoed).toJson(QJsonDocument::Compact)};
    }
    return Answer {201, {}};
}

bool BackendDouble::forwardsToFunctions(const Request &request) const
{
    // Without an upstream, dispatch answers the function itself.
    if (m_functionsUpstream.isEmpty() || !request.path().startsWith(u"/functions/v1/"))
        return false;
    // Forced answers and the gateway's own key check come first, as they would at the real gateway.
    const QString key = QString::fromLatin1(request.method) + u' ' + request.path();
    if (const auto it = m_forced.constFind(key); it != m_forced.constEnd() && !it->isEmpty())
        return false;
    // With a wrong key the request isn't forwarded and goes to dispatch, which gives the 401.
    return request.header("apikey") == m_publishableKey.toUtf8();
}

void BackendDouble::forwardToFunctions(const Request &request, std::shared_ptr<QHttpServerResponder> responder)
{
    // Made at the first forwarded request and then reused; as a child of the double it is deleted
    // with it.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QUrl url = m_functionsUpstream;
    // Replaces the gateway's prefix by the upstream's own path and drops the query:
    // "/functions/v1/realtime-token?a=1" adds "/realtime-token".
    url.setPath(url.path() + request.target.mid(qsizetype(sizeof("/functions/v1")) - 1).section(u'?', 0, 0));
    QNetworkRequest forwarded(url);
    // No other header of the client is passed on. One that wasn't sent is left out and not set to
    // an empty value.
    for (const char *name : {"authorization", "apikey", "content-type"}) {
        if (request.hasHeader(name))
            forwarded.setRawHeader(name, request.header(name));
    }
    // Ends a transfer that hangs, so that finished still comes and the client gets an answer.
    forwarded.setTransferTimeout(30000);
    QNetworkReply *reply = m_network->sendCustomRequest(forwarded, request.method, request.body);
    // The lambda's share of the responder keeps the client's connection answerable until the
    // upstream is done.
    connect(reply, &QNetworkReply::finished, this, [reply, responder] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status means that no HTTP answer came at all. An upstream answer of 400 or 500 does
        // have one and is passed on below with its own body.
        if (!status.isValid()) {
            // The runtime is down or silent: the gateway's own answer.
            responder->write(json({{QStringLiteral("message"),
                                 QStringLiteral("An invalid response was received from the upstream server")}}),
                QByteArrayLiteral("application/json"), QHttpServerResponder::StatusCode::BadGateway);
            return;
        }
        const QByteArray body = reply->readAll();
        const auto code = static_cast<QHttpServerResponder::StatusCode>(status.toInt());
        QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        if (type.isEmpty())
            type = QByteArrayLiteral("text/plain");
        if (body.isEmpty())
            responder->write(code);
        else
            responder->write(body, type, code);
    });
}

// Both secret endpoints are answered alike. Path and method are checked first, then the key, then
// the body.
BackendDouble::Answer BackendDouble::openAI(const Request &request)
{
    const auto error = [](int status, const QString &type, const QJsonValue &code, const QString &message) {
        return Answer {status,
            json({{QStringLiteral("error"),
                QJsonObject {{QStringLiteral("message"), message}, {QStringLiteral("type"), type},
                    {QStringLiteral("param"), QJsonValue::Null}, {QStringLiteral("code"), code}}}})};
    };
    const QString path = request.path();
    const bool translation = path == u"/openai/v1/realtime/translations/client_secrets";
    if (request.method != "POST" || (!translation && path != u"/openai/v1/realtime/client_secrets"))
        return error(404, QStringLiteral("invalid_request_error"), QStringLiteral("unknown_url"),
            QStringLiteral("Invalid URL (%1 %2)").arg(QString::fromLatin1(request.method), path));
    // This is the realtime service's own key, not the publishable key or a user's token.
    if (request.header("authorization") != "Bearer " + m_openAIKey.toUtf8())
        return error(401, QStringLiteral("invalid_request_error"), QStringLiteral("invalid_api_key"),
            QStringLiteral("Incorrect API key provided."));
    const QJsonObject body = request.json().toObject();
    const QJsonObject session = body.value(QLatin1String("session")).toObject();
    if (session.value(QLatin1String("model")).toString().isEmpty())
        return error(400, QStringLiteral("invalid_request_error"), QJsonValue::Null,
            QStringLiteral("Missing required parameter: 'session.model'."));
    const QString secret = QStringLiteral("ek_test_%1").arg(m_secrets.size() + 1);
    m_secrets.append(secret);
    // The caller may set the lifetime through "expires_after"; without a number there it is 600
    // seconds. The double only reports the expiry and keeps no record of it.
    const qint64 lifetime
        = body.value(QLatin1String("expires_after")).toObject().value(QLatin1String("seconds")).toInteger(600);
    // The session goes back as it was sent, with no defaults filled in.
    return Answer {200,
        json({{QStringLiteral("value"), secret},
            {QStringLiteral("expires_at"), double(now().toSecsSinceEpoch() + lifetime)},
            {QStringLiteral("session"), session}})};
}
