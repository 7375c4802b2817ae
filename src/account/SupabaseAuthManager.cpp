/*
 * Runs the account operations against the backend and keeps the signed-in user in step with the
 * stored tokens. Sign-in paths end in adoptSignIn(), which starts a new epoch and goes through
 * storeSession(); sign-out ends in clearSession(). Client secrets and uploads go through
 * authorisedCall(), which renews a token about to expire and tries once more after a 401. Restore,
 * authorised calls and plan updates note the epoch first and compare it later, because a sign-in
 * or sign-out can happen during an await.
 */
#include "account/SupabaseAuthManager.h"

#include "account/AuthKeychain.h"
#include "account/StrictJson.h"
#include "platform/core/Config.h"
#include "platform/core/PropertyChange.h"
#include "platform/core/SystemClock.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>

#include <exception>

namespace {

using ErrorBody = SupabaseHttpExchange::ErrorBody;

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
    // Made without a request, but shaped like a server refusal with status 401, so callers can
    // treat both alike.
    return SupabaseAuthError::server(
        QString::fromUtf8("Sign in to start translation"), QString::fromUtf8("not_authenticated"), 401);
}

} // namespace

// isWorking for the whole of one operation, whichever way it ends.
class SupabaseAuthManager::WorkingScope
{
public:
    // Lives in the coroutine's frame, so it stays through each co_await, and its destructor runs
    // on return and on exception alike.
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

SupabaseAuthManager::SupabaseAuthManager(
    QNetworkAccessManager *network, SessionKeychain *keychain, const Clock *clock, Settings settings, QObject *parent)
    : QObject(parent)
    , m_exchange(network ? network : new QNetworkAccessManager(this), std::move(settings))
    , m_tokens(&m_exchange, keychain, clock)
{
    // Queued so that the restore begins after the constructor has returned and its owner could
    // connect to the signals. The call is dropped if the manager is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { restoreSession(); }, Qt::QueuedConnection);
}

SupabaseAuthManager::~SupabaseAuthManager() = default;

namespace {
// A QPointer turns null when the manager is destroyed, so shared() then makes a new one instead of
// returning a dangling reference.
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
    // Takes no ownership. A null pointer makes the next shared() call build the default manager.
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
        // Stops at six digits, so "12-34 567 8" gives "123456". A shorter input comes back short,
        // with no error here.
        if (digits.size() == 6)
            break;
    }
    return digits;
}

// ---- session state -------------------------------------------------------------------------------

void SupabaseAuthManager::adoptSignIn(const SupabaseAuthEnvelope &envelope)
{
    // Runs first because it throws on an incomplete answer; the epoch and the current session are
    // then untouched. beginNew() has to precede the store so that refreshes and restores still in
    // flight see they are overtaken.
    const StoredAuthSession session = m_tokens.sessionFrom(envelope);
    m_tokens.beginNew();
    storeSession(session);
}

void SupabaseAuthManager::storeSession(const StoredAuthSession &session)
{
    const bool before = isAuthenticated();
    // A failed keychain write throws here, before the user or any signal changes.
    m_tokens.store(session);
    setUser(session.user);
    emitAuthenticatedIfChanged(before);
}

void SupabaseAuthManager::clearSession()
{
    const bool before = isAuthenticated();
    m_tokens.clear();
    setUser(std::nullopt);
    emitAuthenticatedIfChanged(before);
    // The manager is signed out in memory even where the keyring keeps the item.
    m_tokens.eraseStored();
}

void SupabaseAuthManager::setUser(std::optional<SupabaseUser> user)
{
    changeProperty(this, m_user, std::move(user), &SupabaseAuthManager::userChanged);
}

void SupabaseAuthManager::setWorking(bool working)
{
    changeProperty(this, m_isWorking, working, &SupabaseAuthManager::isWorkingChanged);
}

void SupabaseAuthManager::emitAuthenticatedIfChanged(bool before)
{
    if (before != isAuthenticated())
        Q_EMIT isAuthenticatedChanged();
}

namespace {

SupabaseAuthEnvelope envelopeFrom(const QByteArray &data)
{
    auto envelope = SupabaseAuthEnvelope::decode(data);
    if (!envelope)
        throw SupabaseAuthError::invalidResponse();
    return std::move(*envelope);
}

SupabaseUser userFrom(const QByteArray &data)
{
    const auto object = strictjson::object(data);
    // Text that is no JSON object and an object that is no user both end in invalidResponse.
    auto user = object ? SupabaseUser::fromJson(*object) : std::nullopt;
    if (!user)
        throw SupabaseAuthError::invalidResponse();
    return std::move(*user);
}

QJsonObject emailBody(const QString &email)
{
    QJsonObject body;
    body.insert(QLatin1String("email"), SupabaseAuthManager::normalizedEmail(email));
    return body;
}

} // namespace

// ---- session operations --------------------------------------------------------------------------

QCoro::Task<void> SupabaseAuthManager::signInWith(QString path, QJsonObject body)
{
    const QByteArray data = co_await m_exchange.auth(path, "POST", QJsonDocument(body), std::nullopt);
    adoptSignIn(envelopeFrom(data));
}

QCoro::Task<void> SupabaseAuthManager::signIn(QString email, QString password)
{
    WorkingScope working(this);
    QJsonObject body = emailBody(email);
    body.insert(QLatin1String("password"), password);
    co_await signInWith(QString::fromUtf8("token?grant_type=password"), body);
}

QCoro::Task<SignUpOutcome> SupabaseAuthManager::signUp(QString email, QString password)
{
    WorkingScope working(this);
    QJsonObject body = emailBody(email);
    body.insert(QLatin1String("password"), password);
    body.insert(QLatin1String("data"), QJsonObject());
    const QByteArray data
        = co_await m_exchange.auth(QString::fromUtf8("signup"), "POST", QJsonDocument(body), std::nullopt);
    const SupabaseAuthEnvelope envelope = envelopeFrom(data);
    // Missing tokens or a missing user are taken to mean that the address awaits confirmation.
    // This has to be tested before adoptSignIn(), where sessionFrom() would throw invalidResponse
    // for the same answer.
    if (!envelope.accessToken || !envelope.refreshToken || !envelope.user)
        co_return SignUpOutcome::needsConfirmation(normalizedEmail(email));
    adoptSignIn(envelope);
    co_return SignUpOutcome::signedIn();
}

QCoro::Task<void> SupabaseAuthManager::verifySignupOTP(QString email, QString code)
{
    WorkingScope working(this);
    QJsonObject body = emailBody(email);
    body.insert(QLatin1String("token"), normalizedOTP(code));
    body.insert(QLatin1String("type"), QLatin1String("email"));
    co_await signInWith(QString::fromUtf8("verify"), body);
}

QCoro::Task<void> SupabaseAuthManager::resendSignupOTP(QString email)
{
    WorkingScope working(this);
    QJsonObject body = emailBody(email);
    body.insert(QLatin1String("type"), QLatin1String("signup"));
    // The answer is not read; a failure still reaches the caller as an exception.
    co_await m_exchange.auth(QString::fromUtf8("resend"), "POST", QJsonDocument(body), std::nullopt);
}

QCoro::Task<void> SupabaseAuthManager::signOut()
{
    WorkingScope working(this);
    if (const auto &session = m_tokens.current()) {
        // Copied because session refers to the object inside m_tokens, which can be replaced or
        // reset during the await.
        const QString accessToken = session->accessToken;
        try {
            co_await m_exchange.auth(QString::fromUtf8("logout?scope=local"), "POST", std::nullopt, accessToken);
        } catch (const std::exception &) {
            // The local sign-out happens whatever the backend says.
        }
    }
    clearSession();
}

// ---- start-up restore ----------------------------------------------------------------------------

QCoro::Task<SupabaseUser> SupabaseAuthManager::fetchUser(QString accessToken)
{
    const QByteArray data = co_await m_exchange.auth(QString::fromUtf8("user"), "GET", std::nullopt, accessToken);
    co_return userFrom(data);
}

QCoro::Task<void> SupabaseAuthManager::restoreSession()
{
    const quint64 epoch = m_tokens.epoch();

    std::optional<StoredAuthSession> working;
    // A keyring that would not give the item (locked, its prompt dismissed; no Secret Service)
    // says nothing of it: the item stays for the next start, unread and untouched.
    bool keychainFailed = false;
    try {
        // An item that cannot be decoded gives none without an exception, so it is treated like a
        // missing one and clearSession() below tries to delete it. The KeychainError handler must
        // come before the std::exception one, which would catch it too.
        working = m_tokens.readStored();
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
        // Says which request was running when an exception arrives, since 400 ends the session on
        // a refresh, and 401 or 403 on a user read.
        enum class Step { refresh, userRead };
        Step step = Step::refresh;
        try {
            if (m_tokens.expiresSoon(*working)) {
                working = co_await m_tokens.refresh(working->refreshToken);
                // Recorded at once: should the user read then fail for lack of network, these
                // tokens are still stored.
                kept = working;
                refreshed = true;
            }
            step = Step::userRead;
            bool retry = false;
            try {
                working->user = co_await fetchUser(working->accessToken);
            } catch (const SupabaseAuthError &error) {
                // Fresh tokens are not refreshed a second time. The rethrown error reaches the
                // outer handler with step at userRead, where a 401 ends the session and a 503
                // keeps it.
                if (refreshed || !refusesAccessToken(error))
                    throw;
                // co_await is not allowed inside a catch block, so the handler leaves a flag and
                // the refresh runs after it.
                retry = true;
            }
            if (retry) {
                // A stored token with an hour left can still get a 401. After the refresh the user
                // is read again; a second 401 goes to the outer handler and ends the session, as
                // does a 400 from the refresh.
                step = Step::refresh;
                working = co_await m_tokens.refresh(working->refreshToken);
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

    // Only a restore that nothing overtook (a sign-in or a sign-out meanwhile) may change the session.
    const bool current = m_tokens.epoch() == epoch;
    if (!kept) {
        // A stored session that the backend refused, not a missing or unreadable item.
        if (current)
            m_restoreEndedSession = working.has_value();
        // After a failed keychain read nothing is cleared, because clearSession() would also try
        // to delete the item.
        if (!keychainFailed && current)
            clearSession();
    } else if (current) {
        try {
            // The write can fail although the read worked; the manager then ends signed out
            // instead of holding a session the keyring did not take.
            storeSession(*kept);
        } catch (const std::exception &) {
            clearSession();
        }
    }
    // Comes last, also when the restore was overtaken, so whoever waits for this flag finds user
    // and session already settled.
    changeProperty(this, m_isCheckingSession, false, &SupabaseAuthManager::isCheckingSessionChanged);
}

// ---- authorised calls ----------------------------------------------------------------------------

QCoro::Task<StoredAuthSession> SupabaseAuthManager::refreshAndStore(
    StoredAuthSession working, quint64 epoch, bool *accountChanged)
{
    StoredAuthSession refreshed = co_await m_tokens.refresh(working.refreshToken);
    // The tokens belong to a session that is no longer current, so they are not stored.
    // accountChanged points into the caller's frame, which stays alive while it awaits this task.
    if (m_tokens.epoch() != epoch) {
        *accountChanged = true;
        co_return refreshed;
    }
    // Callers that shared one refresh get equal results: the first stores it, the others find it
    // current and skip the keychain write.
    if (m_tokens.current() != refreshed)
        storeSession(refreshed);
    co_return refreshed;
}

QCoro::Task<QString> SupabaseAuthManager::callWith(AuthorisedCall call, StoredAuthSession session)
{
    // This is no coroutine: its parameters end at the return, so the tasks get values of their
    // own. Records present means an upload, otherwise a client secret is requested.
    if (call.records)
        return insertTranslationSessions(QList<TranslationSessionRecord>(*call.records), std::move(session));
    return requestRealtimeClientSecret(
        call.mode, QString(call.targetLanguage), QString(call.voice), std::move(session));
}

// Runs one call with at most one retry. None means that nobody was signed in or that the epoch
// moved during a refresh; other failures are thrown.
QCoro::Task<std::optional<QString>> SupabaseAuthManager::authorisedCall(AuthorisedCall call)
{
    if (!m_tokens.current())
        co_return std::nullopt;
    const quint64 epoch = m_tokens.epoch();
    StoredAuthSession working = *m_tokens.current();
    bool accountChanged = false;
    if (m_tokens.expiresSoon(working)) {
        working = co_await refreshAndStore(working, epoch, &accountChanged);
        if (accountChanged)
            co_return std::nullopt;
    }
    bool retry = false;
    try {
        QString result = co_await callWith(call, working);
        co_return result;
    } catch (const SupabaseAuthError &error) {
        // Only a 401 is retried; a 403, a 429 or a network failure goes straight to the caller.
        if (!isUnauthorized(error))
            throw;
        retry = true;
    }
    Q_ASSERT(retry);
    // The epoch is the one from the start, so a sign-in during the first attempt stops the retry
    // and the old account's call is not repeated.
    working = co_await refreshAndStore(working, epoch, &accountChanged);
    if (accountChanged)
        co_return std::nullopt;
    // Outside the try block: a second 401 is thrown to the caller, so there is no loop.
    QString result = co_await callWith(call, working);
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
    // The result is dropped, so with nobody signed in this ends quietly and sends nothing; refused
    // or failed requests still throw.
    co_await authorisedCall(call);
}

QCoro::Task<void> SupabaseAuthManager::updatePlan(QString planID)
{
    WorkingScope workingScope(this);
    if (!m_tokens.current())
        throw SupabaseAuthError::invalidResponse();
    const quint64 epoch = m_tokens.epoch();
    StoredAuthSession working = *m_tokens.current();
    if (m_tokens.expiresSoon(working))
        working = co_await m_tokens.refresh(working.refreshToken);
    // Stays empty only after a 401, which leads to the one renewal and second try below.
    std::optional<SupabaseUser> user;
    try {
        user = co_await updateUserPlan(planID, working.accessToken);
    } catch (const SupabaseAuthError &error) {
        if (!isUnauthorized(error))
            throw;
    }
    if (!user) {
        working = co_await m_tokens.refresh(working.refreshToken);
        user = co_await updateUserPlan(planID, working.accessToken);
    }
    working.user = *user;
    // Signed out (or in as someone else) while the write ran: the backend has the plan, but this
    // session is no longer the manager's to store.
    if (m_tokens.epoch() != epoch)
        co_return;
    storeSession(working);
}

QCoro::Task<QString> SupabaseAuthManager::requestRealtimeClientSecret(
    TranslationMode mode, QString targetLanguage, QString voice, StoredAuthSession session)
{
    QJsonObject body;
    body.insert(QLatin1String("mode"), rawValue(mode));
    body.insert(QLatin1String("target_language"), targetLanguage);
    body.insert(QLatin1String("voice"), voice);
    SupabaseHttpExchange::Call call;
    call.path = QString::fromUtf8("/functions/v1/realtime-token");
    call.body = QJsonDocument(body);
    call.bearer = session.accessToken;
    call.errors = ErrorBody::function;
    const QByteArray data = co_await m_exchange.call(std::move(call));
    const auto response = RealtimeClientSecretResponse::decode(data);
    // An answer that decodes but holds an empty value is treated as unreadable too.
    if (!response || response->value.isEmpty())
        throw SupabaseAuthError::invalidResponse();
    co_return response->value;
}

QCoro::Task<QString> SupabaseAuthManager::insertTranslationSessions(
    QList<TranslationSessionRecord> records, StoredAuthSession session)
{
    SupabaseHttpExchange::Call call;
    call.path = QString::fromUtf8("/rest/v1/translation_sessions?on_conflict=id");
    call.body = QJsonDocument(usagerows::rows(records, session.user.id));
    call.bearer = session.accessToken;
    call.errors = ErrorBody::table;
    // Together with on_conflict=id, rows whose id already exists are skipped, so an upload can be
    // sent again after a lost answer without doubling rows. return=minimal asks for no row data
    // back.
    call.prefer = QByteArrayLiteral("resolution=ignore-duplicates,return=minimal");
    co_await m_exchange.call(std::move(call));
    // There is nothing to hand on; the empty text gives callWith() one return type for both kinds
    // of call.
    co_return QString();
}

QCoro::Task<SupabaseUser> SupabaseAuthManager::updateUserPlan(QString planID, QString accessToken)
{
    QJsonObject plan;
    plan.insert(QLatin1String("plan"), planID);
    QJsonObject body;
    // The plan goes into the user's data object, as {"data": {"plan": planID}}. The answer is read
    // as the whole user.
    body.insert(QLatin1String("data"), plan);
    const QByteArray data
        = co_await m_exchange.auth(QString::fromUtf8("user"), "PUT", QJsonDocument(body), accessToken);
    co_return userFrom(data);
}
