// The token refresh that concurrent callers share, on the local backend double (whose refresh
// tokens rotate: a spent one is refused, as the real auth server does).

#include "account/AuthTokenSession.h"
#include "BackendDouble.h"
#include "ManualClock.h"
#include "MemoryKeychain.h"
#include "account/SupabaseAuthError.h"
#include "account/SupabaseHttpExchange.h"

#include <QNetworkAccessManager>
#include <QTest>

#include "TaskWait.h"

#include <memory>
#include <optional>
#include <utility>

namespace {

using Outcome = taskwait::Outcome<StoredAuthSession, SupabaseAuthError>;

// The backend double and a token session talking to it.
struct Rig {
    ManualClock clock {QDateTime::currentDateTimeUtc()};
    BackendDouble backend;
    QNetworkAccessManager network;
    MemoryKeychain keychain;
    std::optional<SupabaseHttpExchange> exchange;
    std::optional<AuthTokenSession> tokens;
};

} // namespace

class AuthTokenSessionTest : public QObject
{
    Q_OBJECT

private:
    std::optional<Rig> m_rig;

    [[nodiscard]] int refreshRequests() const
    {
        return int(m_rig->backend.requests(QStringLiteral("/auth/v1/token")).size());
    }

    QString refreshTokenOf(const QString &email)
    {
        auto &backend = m_rig->backend;
        return backend.issueTokens(backend.addUser(email, QStringLiteral("secret-pass"))).refreshToken;
    }

    // Renews both tokens at once, the first answer held back so that the second certainly asks
    // while the first request is out.
    std::pair<Outcome, Outcome> renewTogether(const QString &first, const QString &second)
    {
        m_rig->backend.delayAnswers("POST", QStringLiteral("/auth/v1/token"), 300);
        auto one = m_rig->tokens->refresh(first);
        auto two = m_rig->tokens->refresh(second);
        Outcome a = taskwait::outcome<SupabaseAuthError>(std::move(one));
        return {std::move(a), taskwait::outcome<SupabaseAuthError>(std::move(two))};
    }

private Q_SLOTS:
    void init()
    {
        m_rig.emplace();
        m_rig->backend.setClock(&m_rig->clock);
        QVERIFY(m_rig->backend.start());
        m_rig->exchange.emplace(&m_rig->network,
            SupabaseHttpExchange::Settings {m_rig->backend.baseURL(), m_rig->backend.publishableKey()});
        m_rig->tokens.emplace(&*m_rig->exchange, &m_rig->keychain, &m_rig->clock);
    }
    void cleanup() { m_rig.reset(); }

    void callersDuringOneRefreshShareItsRequest();
    void aFailedRefreshReachesEveryCaller();
    void differentTokensAreRenewedApart();
};

void AuthTokenSessionTest::callersDuringOneRefreshShareItsRequest()
{
    const QString spent = refreshTokenOf(QStringLiteral("a@example.com"));
    const auto [a, b] = renewTogether(spent, spent);
    QVERIFY(a.value && b.value);
    QCOMPARE(refreshRequests(), 1);
    QCOMPARE(*a.value, *b.value);
    QVERIFY(a.value->refreshToken != spent);
    // Renewing nothing is stored: that is the caller's decision.
    QVERIFY(!m_rig->keychain.data);
    QVERIFY(!m_rig->tokens->current());

    // A caller that read the session before the refresh asks for the spent token: it gets the
    // same answer, not a request the backend would refuse.
    const Outcome late = taskwait::outcome<SupabaseAuthError>(m_rig->tokens->refresh(spent));
    QVERIFY(late.value);
    QCOMPARE(*late.value, *a.value);
    QCOMPARE(refreshRequests(), 1);

    // A new sign-in ends that: the spent token is sent, and refused.
    m_rig->tokens->beginNew();
    const Outcome afterSignIn = taskwait::outcome<SupabaseAuthError>(m_rig->tokens->refresh(spent));
    QCOMPARE(refreshRequests(), 2);
    QVERIFY(afterSignIn.error);
    QCOMPARE(afterSignIn.error->status(), 400);
}

void AuthTokenSessionTest::aFailedRefreshReachesEveryCaller()
{
    const QString token = refreshTokenOf(QStringLiteral("a@example.com"));
    m_rig->backend.forceAnswer("POST", QStringLiteral("/auth/v1/token"), 503,
        R"({"code":"unexpected_failure","message":"Database unavailable"})");
    const auto [a, b] = renewTogether(token, token);
    QCOMPARE(refreshRequests(), 1);
    for (const Outcome *outcome : {&a, &b}) {
        QVERIFY(!outcome->value);
        QVERIFY(outcome->error);
        QCOMPARE(outcome->error->status(), 503);
        QCOMPARE(outcome->error->description(), QStringLiteral("Database unavailable"));
    }

    // A failure is not remembered: the next caller asks again (the token was never spent).
    const Outcome again = taskwait::outcome<SupabaseAuthError>(m_rig->tokens->refresh(token));
    QCOMPARE(refreshRequests(), 2);
    QVERIFY(again.value);
}

void AuthTokenSessionTest::differentTokensAreRenewedApart()
{
    const QString one = refreshTokenOf(QStringLiteral("one@example.com"));
    const QString two = refreshTokenOf(QStringLiteral("two@example.com"));
    const auto [a, b] = renewTogether(one, two);
    QCOMPARE(refreshRequests(), 2);
    QVERIFY(a.value && b.value);
    QCOMPARE(a.value->user.emailText(), QStringLiteral("one@example.com"));
    QCOMPARE(b.value->user.emailText(), QStringLiteral("two@example.com"));
}

QTEST_GUILESS_MAIN(AuthTokenSessionTest)
#include "AuthTokenSessionTest.moc"
