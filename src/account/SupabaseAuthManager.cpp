#include "account/SupabaseAuthManager.h"

#include "account/AuthKeychain.h"
#include "account/StrictJson.h"
#include "platform/core/Clock.h"
#include "platform/core/Config.h"
#include "platform/core/SystemClock.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimeZone>
#include <QUrl>

#include <QCoro/QCoroNetworkReply>

#include <coroutine>
#include <exception>
#include <vector>

namespace {

const QByteArray apiVersion = QByteArrayLiteral("2024-01-01");
constexpr qint64 refreshMargin = 60 * 1000;

bool isUnauthorized(const SupabaseAuthError &error)
{
    return error.kind() == SupabaseAuthError::Kind::server && error.status() == 401;
}

// The backend refused the access token itself: 401, or 403 with a code about the token or its
// session (the backend answers the user read that way too).
bool refusesAccessToken(const SupabaseAuthError &error)
{
    if (isUnauthorized(error))
        return true;
    return error.kind() == SupabaseAuthError::Kind::server && error.status() == 403
        && (error.code() == u"bad_jwt" || error.code() == u"session_expired" || error.code() == u"session_not_found");
}

SupabaseAuthError notSignedIn()
{
    return SupabaseAuthError::server(
        QString::fromUtf8("Sign in to start translation"), QString::fromUtf8("not_authenticated"), 401);
}

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

} // namespace

// One token refresh in flight, awaited by every caller that needs the same refresh token renewed.
struct SupabaseAuthManager::RefreshFlight {
    QString refreshToken;
    bool done = false;
    std::optional<StoredAuthSession> result;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    struct Awaiter {
        std::shared_ptr<RefreshFlight> flight;
        bool await_ready() const noexcept { return flight->done; }
        void await_suspend(std::coroutine_handle<> handle) { flight->waiters.push_back(handle); }
        StoredAuthSession await_resume() const
        {
            if (flight->error)
                std::rethrow_exception(flight->error);
            return *flight->result;
        }
    };
};

// isWorking for the whole of one operation, whichever way it ends.
class SupabaseAuthManager::WorkingScope
{
public:
    explicit WorkingScope(SupabaseAuthManager *manager)
        : m_manager(manager)
    {
        m_manager->setWorking(true);
    }
    ~WorkingScope() { m_manager->setWorking(false); }
    WorkingScope(const WorkingScope &) = delete;
    WorkingScope &operator=(const WorkingScope &) = delete;

private:
    SupabaseAuthManager *m_manager;
};

SupabaseAuthManager::Settings SupabaseAuthManager::Settings::fromConfig(const Config &config)
{
    Settings settings;
    settings.backendBaseURL = config.backendBaseURL;
    settings.publishableAPIKey = config.publishableAPIKey;
    return settings;
}

SupabaseAuthManager::SupabaseAuthManager(
    QNetworkAccessManager *network, SessionKeychain *keychain, const Clock *clock, Settings settings, QObject *parent)
    : QObject(parent)
    , m_network(network ? network : new QNetworkAccessManager(this))
    , m_keychain(keychain)
    , m_clock(clock)
    , m_settings(std::move(settings))
{
    QMetaObject::invokeMethod(
        this, [this] { restoreSession(); }, Qt::QueuedConnection);
}

SupabaseAuthManager::~SupabaseAuthManager() = default;

namespace {
QPointer<SupabaseAuthManager> sharedManager;
} // namespace

SupabaseAuthManager &SupabaseAuthManager::shared()
{
    static AuthKeychain keychain;
    if (!sharedManager) {
        sharedManager = new SupabaseAuthManager(nullptr, &keychain, &SystemClock::shared(),
            Settings::fromConfig(Config::shared()), QCoreApplication::instance());
    }
    return *sharedManager;
}

void SupabaseAuthManager::setShared(SupabaseAuthManager *manager)
{
    sharedManager = manager;
}

QVariant SupabaseAuthManager::userVariant() const
{
    return m_user ? QVariant::fromValue(*m_user) : QVariant();
}

QString SupabaseAuthManager::normalizedEmail(const QString &email)
{
    return email.trimmed().toLower();
}

QString SupabaseAuthManager::normalizedOTP(const QString &code)
{
    QString digits;
    for (const QChar ch : code) {
        if (ch.isNumber())
            digits.append(ch);
        if (digits.size() == 6)
            break;
    }
    return digits;
}

// ---- requests ------------------------------------------------------------------------------------

std::optional<QUrl> SupabaseAuthManager::address(const QString &path) const
{
    const QUrl url(m_settings.backendBaseURL + path, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QNetworkRequest SupabaseAuthManager::makeRequest(
    const QUrl &url, const QString &bearer, bool versioned, bool hasBody) const
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_settings.requestTimeout.count()));
    request.setRawHeader("apikey", m_settings.publishableAPIKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    if (versioned)
        request.setRawHeader("X-Supabase-Api-Version", apiVersion);
    if (hasBody)
        request.setRawHeader("Content-Type", "application/json");
    return request;
}

QCoro::Task<SupabaseAuthManager::Answer> SupabaseAuthManager::send(
    QNetworkRequest request, QByteArray method, std::optional<QByteArray> body)
{
    if (!m_network)
        throw SupabaseAuthError::network(QString::fromUtf8("Network access is not available"));
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        body ? m_network->sendCustomRequest(request, method, *body) : m_network->sendCustomRequest(request, method));
    // The backend's answers are a few kilobytes; a larger body is cut off as soon as it is
    // announced or has arrived, so that a broken or hostile server cannot make us hold it.
    bool tooLarge = false;
    const qint64 maxBytes = m_settings.maxAnswerBytes;
    // Qt reads the body on a thread of its own, unbounded unless told. It fills the buffer in whole
    // blocks, so the bound is well past the limit: at the limit itself a body could stall there.
    reply->setReadBufferSize(2 * maxBytes);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
        [raw = reply.get(), maxBytes, &tooLarge](qint64 received, qint64 total) {
            if (tooLarge || (received <= maxBytes && total <= maxBytes))
                return;
            tooLarge = true;
            raw->abort();
        });
    co_await reply.get();
    if (tooLarge)
        throw SupabaseAuthError::network(QStringLiteral("The server's answer is larger than %1 bytes").arg(maxBytes));

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Below 200 are connection, time-out, TLS and proxy failures; above, Qt only mirrors the
    // HTTP status, which the caller reads itself.
    // The transfer limit ends a request by cancelling it, which Qt words "Operation canceled".
    if (error == QNetworkReply::OperationCanceledError)
        throw SupabaseAuthError::network(QStringLiteral("The request timed out."));
    if (error != QNetworkReply::NoError && (error < QNetworkReply::ContentAccessDenied || !status.isValid()))
        throw SupabaseAuthError::network(reply->errorString());
    if (!status.isValid())
        throw SupabaseAuthError::invalidResponse();
    co_return Answer {status.toInt(), reply->readAll()};
}

SupabaseAuthError SupabaseAuthManager::serverError(const Answer &answer, ErrorBody form)
{
    std::optional<QString> message;
    std::optional<QString> code;
    if (form == ErrorBody::function) {
        if (const auto object = strictjson::object(answer.body)) {
            const QJsonValue error = object->value(QLatin1String("error"));
            const QJsonValue text = object->value(QLatin1String("message"));
            const QJsonValue codeValue = object->value(QLatin1String("code"));
            if (error.isString())
                message = error.toString();
            else if (text.isString())
                message = text.toString();
            if (codeValue.isString())
                code = codeValue.toString();
        }
    } else if (const auto payload = SupabaseErrorPayload::decode(answer.body)) {
        message = payload->message ? payload->message : payload->msg;
        if (!message && form == ErrorBody::auth)
            message = payload->errorDescription;
        code = payload->errorCode ? payload->errorCode : payload->code;
    }
    return SupabaseAuthError::server(
        message.value_or(SupabaseAuthError::statusText(answer.status)), std::move(code), answer.status);
}

QCoro::Task<QByteArray> SupabaseAuthManager::request(
    QString path, QByteArray method, std::optional<QJsonObject> body, std::optional<QString> bearer)
{
    const auto url = address(QString::fromUtf8("/auth/v1/") + path);
    if (!url)
        throw SupabaseAuthError::invalidResponse();
    const QNetworkRequest request
        = makeRequest(*url, bearer.value_or(m_settings.publishableAPIKey), true, body.has_value());
    std::optional<QByteArray> payload;
    if (body)
        payload = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    const Answer answer = co_await send(request, method, payload);
    if (answer.status < 200 || answer.status > 299)
        throw serverError(answer, ErrorBody::auth);
    co_return answer.body;
}

StoredAuthSession SupabaseAuthManager::makeSession(const SupabaseAuthEnvelope &envelope) const
{
    if (!envelope.accessToken || !envelope.refreshToken || !envelope.user)
        throw SupabaseAuthError::invalidResponse();
    QDateTime expiry;
    if (envelope.expiresAt)
        expiry = QDateTime::fromMSecsSinceEpoch(qint64(*envelope.expiresAt * 1000.0), QTimeZone::utc());
    else
        expiry = m_clock->now().addSecs(envelope.expiresIn.value_or(3600));
    return StoredAuthSession {*envelope.accessToken, *envelope.refreshToken, expiry, *envelope.user};
}

// ---- session state -------------------------------------------------------------------------------

bool SupabaseAuthManager::expiresSoon(const StoredAuthSession &session) const
{
    return m_clock->now().msecsTo(session.expiresAt) < refreshMargin;
}

void SupabaseAuthManager::storeSession(const StoredAuthSession &session)
{
    m_keychain->save(session.encode());
    const bool before = isAuthenticated();
    m_session = session;
    setUser(session.user);
    emitAuthenticatedIfChanged(before);
}

void SupabaseAuthManager::clearSession()
{
    ++m_epoch;
    m_lastRefresh.reset();
    const bool before = isAuthenticated();
    m_session.reset();
    setUser(std::nullopt);
    emitAuthenticatedIfChanged(before);
    try {
        m_keychain->remove();
    } catch (const std::exception &) {
        // The item stays; the manager is signed out in memory all the same.
    }
}

void SupabaseAuthManager::setUser(std::optional<SupabaseUser> user)
{
    if (m_user == user)
        return;
    m_user = std::move(user);
    Q_EMIT userChanged();
}

void SupabaseAuthManager::setWorking(bool working)
{
    if (m_isWorking == working)
        return;
    m_isWorking = working;
    Q_EMIT isWorkingChanged();
}

void SupabaseAuthManager::emitAuthenticatedIfChanged(bool before)
{
    if (before != isAuthenticated())
        Q_EMIT isAuthenticatedChanged();
}

// ---- session operations --------------------------------------------------------------------------

QCoro::Task<void> SupabaseAuthManager::signInWith(QString path, QJsonObject body)
{
    const QByteArray data = co_await request(path, "POST", body, std::nullopt);
    const auto envelope = SupabaseAuthEnvelope::decode(data);
    if (!envelope)
        throw SupabaseAuthError::invalidResponse();
    const StoredAuthSession session = makeSession(*envelope);
    ++m_epoch;
    m_lastRefresh.reset();
    storeSession(session);
}

QCoro::Task<void> SupabaseAuthManager::signIn(QString email, QString password)
{
    WorkingScope working(this);
    QJsonObject body;
    body.insert(QLatin1String("email"), normalizedEmail(email));
    body.insert(QLatin1String("password"), password);
    co_await signInWith(QString::fromUtf8("token?grant_type=password"), body);
}

QCoro::Task<SignUpOutcome> SupabaseAuthManager::signUp(QString email, QString password)
{
    WorkingScope working(this);
    const QString normalized = normalizedEmail(email);
    QJsonObject body;
    body.insert(QLatin1String("email"), normalized);
    body.insert(QLatin1String("password"), password);
    body.insert(QLatin1String("data"), QJsonObject());
    const QByteArray data = co_await request(QString::fromUtf8("signup"), "POST", body, std::nullopt);
    const auto envelope = SupabaseAuthEnvelope::decode(data);
    if (!envelope)
        throw SupabaseAuthError::invalidResponse();
    if (!envelope->accessToken || !envelope->refreshToken || !envelope->user)
        co_return SignUpOutcome::needsConfirmation(normalized);
    const StoredAuthSession session = makeSession(*envelope);
    ++m_epoch;
    m_lastRefresh.reset();
    storeSession(session);
    co_return SignUpOutcome::signedIn();
}

QCoro::Task<void> SupabaseAuthManager::verifySignupOTP(QString email, QString code)
{
    WorkingScope working(this);
    QJsonObject body;
    body.insert(QLatin1String("email"), normalizedEmail(email));
    body.insert(QLatin1String("token"), normalizedOTP(code));
    body.insert(QLatin1String("type"), QLatin1String("email"));
    co_await signInWith(QString::fromUtf8("verify"), body);
}

QCoro::Task<void> SupabaseAuthManager::resendSignupOTP(QString email)
{
    WorkingScope working(this);
    QJsonObject body;
    body.insert(QLatin1String("email"), normalizedEmail(email));
    body.insert(QLatin1String("type"), QLatin1String("signup"));
    co_await request(QString::fromUtf8("resend"), "POST", body, std::nullopt);
}

QCoro::Task<void> SupabaseAuthManager::signOut()
{
    WorkingScope working(this);
    if (m_session) {
        const QString accessToken = m_session->accessToken;
        try {
            co_await request(QString::fromUtf8("logout?scope=local"), "POST", std::nullopt, accessToken);
        } catch (const std::exception &) {
            // The local sign-out happens whatever the backend says.
        }
    }
    clearSession();
}

// ---- token refresh and user read -----------------------------------------------------------------

QCoro::Task<StoredAuthSession> SupabaseAuthManager::performRefresh(QString refreshToken)
{
    QJsonObject body;
    body.insert(QLatin1String("refresh_token"), refreshToken);
    const QByteArray data
        = co_await request(QString::fromUtf8("token?grant_type=refresh_token"), "POST", body, std::nullopt);
    const auto envelope = SupabaseAuthEnvelope::decode(data);
    if (!envelope)
        throw SupabaseAuthError::invalidResponse();
    co_return makeSession(*envelope);
}

QCoro::Task<void> SupabaseAuthManager::runRefresh(std::shared_ptr<RefreshFlight> flight)
{
    const quint64 epoch = m_epoch;
    try {
        flight->result = co_await performRefresh(flight->refreshToken);
    } catch (...) {
        flight->error = std::current_exception();
    }
    flight->done = true;
    if (m_refreshFlight == flight)
        m_refreshFlight.reset();
    // A caller that read the session before this refresh replaced it may still ask to renew the
    // old refresh token, which the backend no longer accepts: it gets this result instead.
    if (flight->result && epoch == m_epoch)
        m_lastRefresh = std::make_pair(flight->refreshToken, *flight->result);
    for (const auto handle : std::exchange(flight->waiters, {}))
        QMetaObject::invokeMethod(
            this, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<StoredAuthSession> SupabaseAuthManager::refresh(QString refreshToken)
{
    if (m_lastRefresh && m_lastRefresh->first == refreshToken)
        co_return m_lastRefresh->second;
    std::shared_ptr<RefreshFlight> flight;
    if (m_refreshFlight && m_refreshFlight->refreshToken == refreshToken) {
        flight = m_refreshFlight;
    } else {
        flight = std::make_shared<RefreshFlight>();
        flight->refreshToken = refreshToken;
        m_refreshFlight = flight;
        runRefresh(flight);
    }
    // A named awaiter: GCC 12 destroys a temporary one twice.
    RefreshFlight::Awaiter awaiter {flight};
    StoredAuthSession session = co_await awaiter;
    co_return session;
}

QCoro::Task<SupabaseUser> SupabaseAuthManager::fetchUser(QString accessToken)
{
    const QByteArray data = co_await request(QString::fromUtf8("user"), "GET", std::nullopt, accessToken);
    const auto object = strictjson::object(data);
    auto user = object ? SupabaseUser::fromJson(*object) : std::nullopt;
    if (!user)
        throw SupabaseAuthError::invalidResponse();
    co_return *user;
}

QCoro::Task<void> SupabaseAuthManager::restoreSession()
{
    const quint64 epoch = m_epoch;
    // Only a restore that nothing overtook (a sign-in or a sign-out meanwhile) may change the session.
    const auto clearIfCurrent = [&] {
        if (m_epoch == epoch)
            clearSession();
    };

    std::optional<StoredAuthSession> working;
    // A keyring that would not give the item (locked, its prompt dismissed; no Secret Service)
    // says nothing of it: the item stays for the next start, unread and untouched.
    bool keychainFailed = false;
    try {
        if (const auto data = m_keychain->load())
            working = StoredAuthSession::decode(*data);
    } catch (const AuthKeychain::KeychainError &) {
        keychainFailed = true;
    } catch (const std::exception &) {
        working.reset();
    }

    // What the restore keeps: the stored session, then each session the backend gave on the way
    // (a refresh spends the refresh token before it, so its answer must be kept). Only an answer
    // about the session itself ends it: the refresh token refused (400), or the user read refused
    // with fresh tokens or for the account itself (401, 403). No network, a time-out, a server in
    // trouble (5xx, 429) or an answer that cannot be read say nothing of it: the user counts as
    // signed in with the user kept, and the next authorised call refreshes as usual.
    std::optional<StoredAuthSession> kept = working;
    bool refreshed = false;
    if (working) {
        enum class Step { refresh, userRead };
        Step step = Step::refresh;
        try {
            if (expiresSoon(*working)) {
                working = co_await refresh(working->refreshToken);
                kept = working;
                refreshed = true;
            }
            step = Step::userRead;
            bool retry = false;
            try {
                working->user = co_await fetchUser(working->accessToken);
            } catch (const SupabaseAuthError &error) {
                if (refreshed || !refusesAccessToken(error))
                    throw;
                retry = true;
            }
            if (retry) {
                step = Step::refresh;
                working = co_await refresh(working->refreshToken);
                kept = working;
                refreshed = true;
                step = Step::userRead;
                working->user = co_await fetchUser(working->accessToken);
            }
            kept = working;
        } catch (const SupabaseAuthError &error) {
            const bool refused = error.kind() == SupabaseAuthError::Kind::server
                && (step == Step::refresh ? error.status() == 400 : error.status() == 401 || error.status() == 403);
            if (refused)
                kept.reset();
        } catch (const std::exception &) {
            // An answer that could not be read says nothing of the session either.
        }
    }

    if (!kept) {
        // A stored session that the backend refused, not a missing or unreadable item.
        if (m_epoch == epoch)
            m_restoreEndedSession = working.has_value();
        if (!keychainFailed)
            clearIfCurrent();
    } else if (m_epoch == epoch) {
        try {
            storeSession(*kept);
        } catch (const std::exception &) {
            clearSession();
        }
    }
    m_isCheckingSession = false;
    Q_EMIT isCheckingSessionChanged();
}

// ---- authorised calls ----------------------------------------------------------------------------

QCoro::Task<StoredAuthSession> SupabaseAuthManager::refreshAndStore(
    StoredAuthSession working, quint64 epoch, bool *accountChanged)
{
    StoredAuthSession refreshed = co_await refresh(working.refreshToken);
    if (m_epoch != epoch) {
        *accountChanged = true;
        co_return refreshed;
    }
    if (!m_session || *m_session != refreshed)
        storeSession(refreshed);
    co_return refreshed;
}

QCoro::Task<QString> SupabaseAuthManager::exchange(AuthorisedCall call, StoredAuthSession session)
{
    if (call.records)
        return insertTranslationSessions(QList<TranslationSessionRecord>(*call.records), std::move(session));
    return requestRealtimeClientSecret(
        call.mode, QString(call.targetLanguage), QString(call.voice), std::move(session));
}

QCoro::Task<std::optional<QString>> SupabaseAuthManager::authorisedCall(AuthorisedCall call)
{
    if (!m_session)
        co_return std::nullopt;
    const quint64 epoch = m_epoch;
    StoredAuthSession working = *m_session;
    bool accountChanged = false;
    if (expiresSoon(working)) {
        working = co_await refreshAndStore(working, epoch, &accountChanged);
        if (accountChanged)
            co_return std::nullopt;
    }
    bool retry = false;
    try {
        QString result = co_await exchange(call, working);
        co_return result;
    } catch (const SupabaseAuthError &error) {
        if (!isUnauthorized(error))
            throw;
        retry = true;
    }
    Q_ASSERT(retry);
    working = co_await refreshAndStore(working, epoch, &accountChanged);
    if (accountChanged)
        co_return std::nullopt;
    QString result = co_await exchange(call, working);
    co_return result;
}

QCoro::Task<QString> SupabaseAuthManager::realtimeClientSecret(
    TranslationMode mode, QString targetLanguage, QString voice)
{
    AuthorisedCall call;
    call.mode = mode;
    call.targetLanguage = targetLanguage;
    call.voice = voice;
    const std::optional<QString> secret = co_await authorisedCall(call);
    if (!secret)
        throw notSignedIn();
    co_return *secret;
}

QCoro::Task<void> SupabaseAuthManager::uploadTranslationSessions(QList<TranslationSessionRecord> records)
{
    if (records.isEmpty())
        co_return;
    AuthorisedCall call;
    call.records = records;
    co_await authorisedCall(call);
}

QCoro::Task<void> SupabaseAuthManager::updatePlan(QString planID)
{
    WorkingScope workingScope(this);
    if (!m_session)
        throw SupabaseAuthError::invalidResponse();
    const quint64 epoch = m_epoch;
    StoredAuthSession working = *m_session;
    if (expiresSoon(working))
        working = co_await refresh(working.refreshToken);
    std::optional<SupabaseUser> user;
    try {
        user = co_await updateUserPlan(planID, working.accessToken);
    } catch (const SupabaseAuthError &error) {
        if (!isUnauthorized(error))
            throw;
    }
    if (!user) {
        working = co_await refresh(working.refreshToken);
        user = co_await updateUserPlan(planID, working.accessToken);
    }
    working.user = *user;
    // Signed out (or in as someone else) while the write ran: the backend has the plan, but this
    // session is no longer the manager's to store.
    if (m_epoch != epoch)
        co_return;
    storeSession(working);
}

QCoro::Task<QString> SupabaseAuthManager::requestRealtimeClientSecret(
    TranslationMode mode, QString targetLanguage, QString voice, StoredAuthSession session)
{
    const auto url = address(QString::fromUtf8("/functions/v1/realtime-token"));
    if (!url)
        throw SupabaseAuthError::invalidResponse();
    QJsonObject body;
    body.insert(QLatin1String("mode"), rawValue(mode));
    body.insert(QLatin1String("target_language"), targetLanguage);
    body.insert(QLatin1String("voice"), voice);
    const Answer answer = co_await send(makeRequest(*url, session.accessToken, false, true), "POST",
        QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (answer.status < 200 || answer.status > 299)
        throw serverError(answer, ErrorBody::function);
    const auto response = RealtimeClientSecretResponse::decode(answer.body);
    if (!response || response->value.isEmpty())
        throw SupabaseAuthError::invalidResponse();
    co_return response->value;
}

QCoro::Task<QString> SupabaseAuthManager::insertTranslationSessions(
    QList<TranslationSessionRecord> records, StoredAuthSession session)
{
    const auto url = address(QString::fromUtf8("/rest/v1/translation_sessions?on_conflict=id"));
    if (!url)
        throw SupabaseAuthError::invalidResponse();
    QNetworkRequest request = makeRequest(*url, session.accessToken, false, true);
    request.setRawHeader("Prefer", "resolution=ignore-duplicates,return=minimal");
    const QByteArray body = QJsonDocument(usagerows::rows(records, session.user.id)).toJson(QJsonDocument::Compact);
    const Answer answer = co_await send(request, "POST", body);
    if (answer.status < 200 || answer.status > 299)
        throw serverError(answer, ErrorBody::table);
    co_return QString();
}

QCoro::Task<SupabaseUser> SupabaseAuthManager::updateUserPlan(QString planID, QString accessToken)
{
    QJsonObject plan;
    plan.insert(QLatin1String("plan"), planID);
    QJsonObject body;
    body.insert(QLatin1String("data"), plan);
    const QByteArray data = co_await request(QString::fromUtf8("user"), "PUT", body, accessToken);
    const auto object = strictjson::object(data);
    auto user = object ? SupabaseUser::fromJson(*object) : std::nullopt;
    if (!user)
        throw SupabaseAuthError::invalidResponse();
    co_return *user;
}
