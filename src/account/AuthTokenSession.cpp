/*
 * Keeps one signed-in session in step between memory and the keychain, and renews its tokens so
 * that concurrent callers share a request. refresh() looks at the remembered last result first,
 * then joins a matching flight, and otherwise starts run(), which calls perform() and wakes the
 * waiters. The result goes back unstored; the caller has to pass it to store(). The epoch decides
 * whether a finished refresh may still be remembered.
 */
#include "account/AuthTokenSession.h"

#include "account/SessionKeychain.h"
#include "account/SupabaseAuthError.h"
#include "account/SupabaseHttpExchange.h"
#include "platform/core/Clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <coroutine>
#include <exception>
#include <vector>

namespace {
constexpr qint64 refreshMargin = 60 * 1000;
} // namespace

// One token refresh in flight, awaited by every caller that needs the same refresh token renewed.
struct AuthTokenSession::Flight {
    QString refreshToken;
    bool done = false;
    std::optional<StoredAuthSession> result;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    struct Awaiter {
        std::shared_ptr<Flight> flight;
        bool await_ready() const noexcept { return flight->done; }
        void await_suspend(std::coroutine_handle<> handle) { flight->waiters.push_back(handle); }
        StoredAuthSession await_resume() const
        {
            // A failure is rethrown to every waiter but not remembered, so the next refresh() of
            // that token sends a new request.
            if (flight->error)
                std::rethrow_exception(flight->error);
            return *flight->result;
        }
    };
};

AuthTokenSession::AuthTokenSession(
    SupabaseHttpExchange *exchange, SessionKeychain *keychain, const Clock *clock, QObject *parent)
    : QObject(parent)
    , m_exchange(exchange)
    , m_keychain(keychain)
    , m_clock(clock)
{ }

AuthTokenSession::~AuthTokenSession() = default;

bool AuthTokenSession::expiresSoon(const StoredAuthSession &session) const
{
    // Strictly less than the margin: 59,999 ms left counts as soon, exactly 60,000 does not. An
    // expired token gives a negative distance and counts too.
    return m_clock->now().msecsTo(session.expiresAt) < refreshMargin;
}

StoredAuthSession AuthTokenSession::sessionFrom(const SupabaseAuthEnvelope &envelope) const
{
    if (!envelope.accessToken || !envelope.refreshToken || !envelope.user)
        throw SupabaseAuthError::invalidResponse();
    QDateTime expiry;
    // expiresAt is in seconds and may have a fraction: 1700000000.5 becomes 1700000000500 ms.
    // Without it the lifetime counts from now, one hour when expiresIn is missing as well.
    if (envelope.expiresAt)
        expiry = QDateTime::fromMSecsSinceEpoch(qint64(*envelope.expiresAt * 1000.0), QTimeZone::utc());
    else
        expiry = m_clock->now().addSecs(envelope.expiresIn.value_or(3600));
    return StoredAuthSession {*envelope.accessToken, *envelope.refreshToken, expiry, *envelope.user};
}

std::optional<StoredAuthSession> AuthTokenSession::readStored()
{
    const auto data = m_keychain->load();
    return data ? StoredAuthSession::decode(*data) : std::nullopt;
}

void AuthTokenSession::store(const StoredAuthSession &session)
{
    // Saving comes first because it can throw; m_session then still holds the earlier session.
    m_keychain->save(session.encode());
    m_session = session;
}

void AuthTokenSession::beginNew()
{
    ++m_epoch;
    m_lastRefresh.reset();
}

void AuthTokenSession::clear()
{
    beginNew();
    m_session.reset();
}

void AuthTokenSession::eraseStored()
{
    try {
        m_keychain->remove();
    } catch (const std::exception &) {
        // The item stays; the session is gone from memory all the same.
    }
}

QCoro::Task<StoredAuthSession> AuthTokenSession::perform(QString refreshToken)
{
    QJsonObject body;
    body.insert(QLatin1String("refresh_token"), refreshToken);
    const QByteArray data = co_await m_exchange->auth(
        QString::fromUtf8("token?grant_type=refresh_token"), "POST", QJsonDocument(body), std::nullopt);
    const auto envelope = SupabaseAuthEnvelope::decode(data);
    if (!envelope)
        throw SupabaseAuthError::invalidResponse();
    co_return sessionFrom(*envelope);
}

QCoro::Task<void> AuthTokenSession::run(std::shared_ptr<Flight> flight)
{
    const quint64 epoch = m_epoch;
    try {
        flight->result = co_await perform(flight->refreshToken);
    } catch (...) {
        flight->error = std::current_exception();
    }
    flight->done = true;
    // A refresh of another token may have replaced m_flight meanwhile; that newer flight must
    // stay.
    if (m_flight == flight)
        m_flight.reset();
    // A caller that read the session before this refresh replaced it may still ask to renew the
    // old refresh token, which the backend no longer accepts: it gets this result instead.
    if (flight->result && epoch == m_epoch)
        m_lastRefresh = std::make_pair(flight->refreshToken, *flight->result);
    // Each waiter resumes from the event queue, not inside this loop, so its code cannot run in
    // the middle of run().
    for (const auto handle : std::exchange(flight->waiters, {}))
        QMetaObject::invokeMethod(
            this, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<StoredAuthSession> AuthTokenSession::refresh(QString refreshToken)
{
    if (m_lastRefresh && m_lastRefresh->first == refreshToken)
        co_return m_lastRefresh->second;
    std::shared_ptr<Flight> flight;
    if (m_flight && m_flight->refreshToken == refreshToken) {
        flight = m_flight;
    } else {
        flight = std::make_shared<Flight>();
        flight->refreshToken = refreshToken;
        // Registered before run() starts, because the task runs at once and may finish without
        // suspending; run() then clears m_flight again.
        m_flight = flight;
        run(flight);
    }
    // A named awaiter: GCC 12 destroys a temporary one twice.
    Flight::Awaiter awaiter {flight};
    StoredAuthSession session = co_await awaiter;
    co_return session;
}
