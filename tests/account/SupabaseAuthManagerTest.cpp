// The account manager against the local backend double over real sockets, with the session item
// in memory and a manual clock shared by both sides.
//
// One file, though long: every flow runs against the same double, clock and keychain, and the
// flows' cases build on the same signed-in fixture.

#include "account/SupabaseAuthManager.h"
#include "BackendDouble.h"
#include "ManualClock.h"
#include "MemoryKeychain.h"
#include "TcpFaultProxy.h"
#include "account/AuthKeychain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <QCoro/QCoroTask>
#include <QTimeZone>

#include "TaskWait.h"

using namespace std::chrono_literals;

namespace {

// How one awaited call ended. At most one field is set, and both empty means the call succeeded,
// so a test that expects success has to look at the field of the error it could get.
struct Failure {
    std::optional<SupabaseAuthError> auth;
    std::optional<qint32> keychain;
};

// Runs the task to its end and turns the two kinds of error the account manager throws into values
// that QCOMPARE can check. The task's result is dropped, so tests that need it call taskwait::wait
// themselves. An exception of another type passes through.
template<typename T> Failure failureOf(QCoro::Task<T> task)
{
    try {
        taskwait::wait(std::move(task));
    } catch (const SupabaseAuthError &error) {
        return {error, std::nullopt};
    } catch (const AuthKeychain::KeychainError &error) {
        return {std::nullopt, error.status};
    }
    // The task ended without throwing: neither field is set.
    return {};
}

// Global because a Qt message handler is a plain function pointer and cannot capture a test's
// locals. The test that uses it clears it before installing the handler.
QStringList messages;
void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    messages << message;
}

} // namespace

// Each test, and each data row, gets a fresh clock, backend double, keychain and seeded user from
// init(). The usual course is to put a session into the keychain, build a manager that restores
// it, shape the double's next answers, call the manager, then compare three views: what the
// manager publishes, what the keychain holds and which requests reached the double. Rules about
// time are reached by advancing the shared clock, not by waiting.
class SupabaseAuthManagerTest : public QObject
{
    Q_OBJECT

private:
    // The double and the manager both hold a raw pointer to this clock, so token expiry means the
    // same on both sides. It has to outlive both of them.
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<BackendDouble> m_backend;
    std::unique_ptr<MemoryKeychain> m_keychain;
    // Declared after the objects it points to, so that it is also destroyed before them when the
    // fixture itself goes.
    std::unique_ptr<SupabaseAuthManager> m_manager;
    QString m_userID;

    // Builds a manager over the current keychain content and waits until its restore has ended, so
    // a session has to be seeded before this call. The new manager replaces the one of an earlier
    // call, and a reference returned earlier is dangling from then on.
    SupabaseAuthManager &manager(std::optional<QString> baseURL = std::nullopt)
    {
        SupabaseAuthManager::Settings settings;
        settings.backendBaseURL = baseURL.value_or(m_backend->baseURL());
        settings.publishableAPIKey = m_backend->publishableKey();
        m_manager = std::make_unique<SupabaseAuthManager>(nullptr, m_keychain.get(), m_clock.get(), settings);
        // The restore runs through the event loop, which qWaitFor keeps turning. A failure is
        // fatal because QVERIFY is made for functions that return nothing, while this one has to
        // return a usable manager.
        if (!QTest::qWaitFor([this] { return !m_manager->isCheckingSession(); }, 5000))
            qFatal("the restore did not end");
        return *m_manager;
    }

    /** @brief A stored session of the seeded user whose access token expires @p in from now. */
    BackendDouble::Tokens seedStoredSession(std::chrono::seconds in)
    {
        // The expiry is counted on the manual clock. A negative value gives a token that has
        // already expired, as the restore row with -100 does.
        const auto tokens = m_backend->issueTokens(m_userID, m_clock->now().addSecs(in.count()));
        // The stored user carries no metadata, while the double's user has the plan "start". That
        // difference lets restore() tell a user kept from the item from one read from the backend.
        StoredAuthSession session {tokens.accessToken, tokens.refreshToken, tokens.expiresAt,
            SupabaseUser {m_userID, QStringLiteral("stored@example.com"), std::nullopt, std::nullopt}};
        // Written straight into the memory keychain, so no save of the manager is involved and a
        // session left by an earlier step is overwritten.
        m_keychain->data = session.encode();
        return tokens;
    }

    // With the default hour of validity the restore needs no refresh. It does read the user from
    // the double, so the manager starts with the plan "start", and the recorded requests already
    // contain that read.
    SupabaseAuthManager &signedIn(std::chrono::seconds expiresIn = 3600s)
    {
        seedStoredSession(expiresIn);
        return manager();
    }

    // Gives nothing both when the keychain is empty and when its item cannot be decoded. Tests
    // that must tell these apart look at m_keychain->data directly.
    [[nodiscard]] std::optional<StoredAuthSession> stored() const
    {
        return m_keychain->data ? StoredAuthSession::decode(*m_keychain->data) : std::nullopt;
    }

    // Password sign-in and refresh share one path and differ in the grant_type of the query, so
    // the query is what is counted. A refresh that never reached the double, for example with no
    // network, is not in this number.
    [[nodiscard]] int refreshCount() const
    {
        int count = 0;
        for (const auto &request : m_backend->requests(QStringLiteral("/auth/v1/token")))
            count += request.target.contains(QStringLiteral("refresh_token"));
        return count;
    }

private Q_SLOTS:
    void init();
    void cleanup();

    void requestsCarryTheContractHeaders_data();
    void requestsCarryTheContractHeaders();
    void errorAnswersBecomeServerFailures_data();
    void errorAnswersBecomeServerFailures();
    void realErrorFormsFromTheDouble();
    void transportFailuresAreNetworkFailures();
    void requestsTimeOut();
    void oversizedAnswersAreRefused();

    void signInStoresAndPublishes();
    void signInExpiry_data();
    void signInExpiry();
    void incompleteTokenAnswersAreInvalid_data();
    void incompleteTokenAnswersAreInvalid();
    void signInKeychainFailurePublishesNothing();
    void signUpOutcomes();
    void signUpSendsNormalisedFields();
    void verifyAndResend();
    void signOut();

    void restore_data();
    void restore();
    void restorePublishesUserBeforeCheckingEnds();
    void restoreDeletesUnreadableItem();
    void restoreKeepsAnItemTheKeyringWouldNotGive();

    void secretSignedOut();
    void secretRefreshesNearExpiryAndStores();
    void secretRetriesOnceAfter401_data();
    void secretRetriesOnceAfter401();
    void secretFailures_data();
    void secretFailures();
    void secretRefreshFailureKeepsSession();

    void uploadSendsRowsKeptOnce();
    void uploadSendsNothingWhenEmptyOrSignedOut();
    void uploadErrors_data();
    void uploadErrors();

    void planSignedOut();
    void planUpdatesUser();
    void planFailureAfterRefreshKeepsEarlierTokens();

    void concurrentCallersShareOneRefresh();
    void refreshEndingAfterSignOutStoresNothing();
    void noSecretInLogsOrErrors();
};

// Qt Test calls this before every test function and every data row, so forced answers, recorded
// requests and revoked tokens do not carry over to the next case.
void SupabaseAuthManagerTest::init()
{
    // Starts at the real time but moves on only when a test advances it, which makes limits such
    // as 59 against 60 seconds exact.
    m_clock = std::make_unique<ManualClock>(QDateTime::currentDateTimeUtc());
    m_backend = std::make_unique<BackendDouble>();
    // Set before any token is issued, so that the double's expiry times come from the manual clock
    // from the start.
    m_backend->setClock(m_clock.get());
    QVERIFY(m_backend->start());
    m_keychain = std::make_unique<MemoryKeychain>();
    // The plan in the metadata is the marker that tests look for to see that the user came from
    // the backend.
    m_userID = m_backend->addUser(QStringLiteral("stored@example.com"), QStringLiteral("secret-pass"), true,
        QJsonObject {{QStringLiteral("plan"), QStringLiteral("start")}});
}

// The manager goes first because it holds raw pointers into the fixture and talks to the double.
// Both must be gone before the next init() replaces the clock that they point to.
void SupabaseAuthManagerTest::cleanup()
{
    m_manager.reset();
    m_backend.reset();
}

// ---- wire contract -------------------------------------------------------------------------------

void SupabaseAuthManagerTest::requestsCarryTheContractHeaders_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("target");
    // True when the request must carry the user's access token, false when the publishable key
    // stands in its place as the bearer.
    QTest::addColumn<bool>("userBearer");
    QTest::addColumn<bool>("versioned");
    QTest::addColumn<bool>("hasBody");

    QTest::newRow("sign-in") << "sign-in" << QByteArray("POST") << "/auth/v1/token?grant_type=password" << false << true
                             << true;
    QTest::newRow("sign-up") << "sign-up" << QByteArray("POST") << "/auth/v1/signup" << false << true << true;
    QTest::newRow("verify") << "verify" << QByteArray("POST") << "/auth/v1/verify" << false << true << true;
    QTest::newRow("resend") << "resend" << QByteArray("POST") << "/auth/v1/resend" << false << true << true;
    QTest::newRow("sign-out") << "sign-out" << QByteArray("POST") << "/auth/v1/logout?scope=local" << true << true
                              << false;
    // This row and the refresh row call no operation: the restore that runs inside manager()
    // already sends their request.
    QTest::newRow("user read") << "restore" << QByteArray("GET") << "/auth/v1/user" << true << true << false;
    QTest::newRow("refresh") << "refresh" << QByteArray("POST") << "/auth/v1/token?grant_type=refresh_token" << false
                             << true << true;
    QTest::newRow("plan") << "plan" << QByteArray("PUT") << "/auth/v1/user" << true << true << true;
    // The function call and the table upload below carry no auth API version header, unlike the
    // /auth/v1 requests above.
    QTest::newRow("secret") << "secret" << QByteArray("POST") << "/functions/v1/realtime-token" << true << false
                            << true;
    QTest::newRow("upload") << "upload" << QByteArray("POST") << "/rest/v1/translation_sessions?on_conflict=id" << true
                            << false << true;
}

void SupabaseAuthManagerTest::requestsCarryTheContractHeaders()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, method);
    QFETCH(QString, target);
    QFETCH(bool, userBearer);
    QFETCH(bool, versioned);
    QFETCH(bool, hasBody);

    // Ten seconds are under the 60 second limit, so the restore refreshes before it reads the
    // user. With 3600 seconds it goes straight to the user read.
    const auto tokens = seedStoredSession(operation == u"refresh" ? 10s : 3600s);
    auto &auth = manager();
    if (operation == u"sign-in")
        failureOf(auth.signIn(QStringLiteral("x@y.z"), QStringLiteral("p")));
    else if (operation == u"sign-up")
        failureOf(auth.signUp(QStringLiteral("x@y.z"), QStringLiteral("password1")));
    else if (operation == u"verify")
        failureOf(auth.verifySignupOTP(QStringLiteral("x@y.z"), QStringLiteral("123456")));
    else if (operation == u"resend")
        failureOf(auth.resendSignupOTP(QStringLiteral("x@y.z")));
    else if (operation == u"sign-out")
        taskwait::wait(auth.signOut());
    else if (operation == u"plan")
        failureOf(auth.updatePlan(QStringLiteral("pro")));
    else if (operation == u"secret")
        failureOf(auth.realtimeClientSecret(TranslationMode::sync, QStringLiteral("ru"), QStringLiteral("marin")));
    else if (operation == u"upload")
        failureOf(auth.uploadTranslationSessions(
            {TranslationSessionRecord {QUuid::createUuid(), m_clock->now(), m_clock->now(), 1, QStringLiteral("mic"),
                QStringLiteral("MICROPHONE"), QStringLiteral("Auto"), QStringLiteral("English")}}));

    // The last match is kept. Method and target are both compared because the restore's GET and
    // the plan's PUT go to the same /auth/v1/user.
    std::optional<BackendDouble::Request> found;
    for (const auto &request : m_backend->requests()) {
        if (request.method == method && request.target == target)
            found = request;
    }
    QVERIFY2(found, qPrintable(target));
    QCOMPARE(found->header("apikey"), m_backend->publishableKey().toUtf8());
    // A new row with userBearer set has to be named in this condition too. Otherwise the expected
    // token is the empty string and the comparison below fails.
    const QString expectedBearer = !userBearer ? m_backend->publishableKey()
        : operation == u"plan" || operation == u"secret" || operation == u"upload" || operation == u"sign-out"
            || operation == u"restore"
        ? tokens.accessToken
        : QString();
    QCOMPARE(found->header("authorization"), QByteArray("Bearer ") + expectedBearer.toUtf8());
    // Comparing presence with the flag also proves that the header is absent where the row says
    // so. The content-type and prefer checks below work the same way.
    QCOMPARE(found->hasHeader("x-supabase-api-version"), versioned);
    if (versioned)
        QCOMPARE(found->header("x-supabase-api-version"), QByteArray("2024-01-01"));
    QCOMPARE(found->hasHeader("content-type"), hasBody);
    if (hasBody) {
        QCOMPARE(found->header("content-type"), QByteArray("application/json"));
        // No line break in the body means that the JSON is sent in its compact form.
        QVERIFY(!found->body.contains('\n'));
    } else {
        QVERIFY(found->body.isEmpty());
    }
    // The upload alone asks for duplicates to be ignored, which is what lets the same rows be sent
    // again without an error.
    QCOMPARE(found->hasHeader("prefer"), operation == u"upload");
    if (operation == u"upload")
        QCOMPARE(found->header("prefer"), QByteArray("resolution=ignore-duplicates,return=minimal"));
    // A sign-up has no metadata to give, yet the "data" field must be present as an empty object.
    if (operation == u"sign-up")
        QCOMPARE(found->json().toObject().value(QStringLiteral("data")), QJsonValue(QJsonObject()));
    // The whole object is compared, so an extra field in the request fails the test just as a
    // missing one does.
    if (operation == u"secret")
        QCOMPARE(found->json().toObject(),
            (QJsonObject {{QStringLiteral("mode"), QStringLiteral("sync")},
                {QStringLiteral("target_language"), QStringLiteral("ru")},
                {QStringLiteral("voice"), QStringLiteral("marin")}}));
    if (operation == u"plan")
        QCOMPARE(found->json().toObject(),
            (QJsonObject {{QStringLiteral("data"), QJsonObject {{QStringLiteral("plan"), QStringLiteral("pro")}}}}));
}

void SupabaseAuthManagerTest::errorAnswersBecomeServerFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // An empty text here stands for an error without a code.
    QTest::addColumn<QString>("code");

    QTest::newRow("msg only") << 400 << QByteArray(R"({"msg":"Email not confirmed"})") << "Email not confirmed"
                              << "";
    QTest::newRow("message wins over msg") << 400 << QByteArray(R"({"message":"first","msg":"second"})") << "first"
                                           << "";
    QTest::newRow("error_description") << 400 << QByteArray(R"({"error_description":"described"})") << "described"
                                       << "";
    // Both code fields hold text here, and error_code is preferred. For the message, "message"
    // comes before "msg", as the row further up shows.
    QTest::newRow("error_code wins over code")
        << 422 << QByteArray(R"({"message":"m","error_code":"weak_password","code":"other"})") << "m"
        << "weak_password";
    QTest::newRow("code text") << 429
                               << QByteArray(
                                      R"({"message":"email rate limit exceeded","code":"over_email_send_rate_limit"})")
                               << "email rate limit exceeded"
                               << "over_email_send_rate_limit";
    // A code that is not text spoils the whole body: the readable msg and error_code are dropped
    // as well, and the description falls back to the wording of status 400. The secret call reads
    // such a body differently, see secretFailures_data().
    QTest::newRow("numeric code makes the body unreadable")
        << 400 << QByteArray(R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})")
        << "bad request"
        << "";
    // A body that is not JSON, or is empty, gives the lower-case standard wording of the status
    // and no code, so a proxy's HTML does not end up in an error text.
    QTest::newRow("html page") << 502 << QByteArray("<html><body>Bad gateway</body></html>") << "bad gateway"
                               << "";
    QTest::newRow("empty body") << 500 << QByteArray() << "internal server error"
                                << "";
    // Success ends below 300: an answer with this status is reported as a server failure.
    QTest::newRow("300 is no success") << 300 << QByteArray() << "multiple choices"
                                       << "";
}

void SupabaseAuthManagerTest::errorAnswersBecomeServerFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(QString, code);
    auto &auth = manager();
    // Forced after the manager was built. With no stored session the restore asks for no token, so
    // this single answer is left for the sign-in. The content type follows the first byte of the
    // body, and an empty body goes out as JSON.
    m_backend->forceAnswer("POST", QStringLiteral("/auth/v1/token"), status, body, 1,
        body.startsWith('<') ? QByteArray("text/html") : QByteArray("application/json"));
    const Failure failure = failureOf(auth.signIn(QStringLiteral("a@b.c"), QStringLiteral("p")));
    QVERIFY(failure.auth);
    QCOMPARE(failure.auth->kind(), SupabaseAuthError::Kind::server);
    QCOMPARE(failure.auth->description(), message);
    // An absent code is compared as an empty text, so this check does not tell the two apart.
    QCOMPARE(failure.auth->code().value_or(QString()), code);
    QCOMPARE(failure.auth->status(), status);
    QVERIFY(!auth.isWorking());
    QVERIFY(!auth.isAuthenticated());
}

// Uses the double's own checks instead of forced answers, so the client's reading is tried on the
// forms that the double produces by itself.
void SupabaseAuthManagerTest::realErrorFormsFromTheDouble()
{
    auto &auth = manager();
    const Failure wrong = failureOf(auth.signIn(QStringLiteral("stored@example.com"), QStringLiteral("nope")));
    QVERIFY(wrong.auth);
    QCOMPARE(wrong.auth->description(), QStringLiteral("Invalid login credentials"));
    QCOMPARE(wrong.auth->code(), std::optional(QStringLiteral("invalid_credentials")));
    QCOMPARE(wrong.auth->status(), 400);

    const Failure weak = failureOf(auth.signUp(QStringLiteral("new@example.com"), QStringLiteral("123")));
    QCOMPARE(weak.auth->description(), QStringLiteral("Password should be at least 6 characters."));
    // "123456" has the six characters the rule above asks for, so the address already in use is
    // the reason for the refusal.
    const Failure taken = failureOf(auth.signUp(QStringLiteral("stored@example.com"), QStringLiteral("123456")));
    QCOMPARE(taken.auth->description(), QStringLiteral("User already registered"));
    QCOMPARE(taken.auth->status(), 422);
}

void SupabaseAuthManagerTest::transportFailuresAreNetworkFailures()
{
    // Listening once gets a free port from the system, and closing it again leaves an address
    // where a connection is refused at once. The port must be read before close(), after which the
    // socket no longer reports it.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    // The keychain is empty, so the restore needs no network and ends normally even with this
    // address.
    auto &auth = manager(url);
    const Failure failure = failureOf(auth.signIn(QStringLiteral("a@b.c"), QStringLiteral("p")));
    QVERIFY(failure.auth);
    QCOMPARE(failure.auth->kind(), SupabaseAuthError::Kind::network);
    QCOMPARE(failure.auth->description(), QStringLiteral("Connection refused"));

    // An address that does not parse is refused before anything is sent.
    auto &broken = manager(QStringLiteral("http://[broken"));
    QCOMPARE(failureOf(broken.signIn(QStringLiteral("a@b.c"), QStringLiteral("p"))).auth->kind(),
        SupabaseAuthError::Kind::invalidResponse);
}

void SupabaseAuthManagerTest::requestsTimeOut()
{
    // Pins the default of 20 seconds. The test itself shortens it so as not to wait that long.
    QCOMPARE(SupabaseAuthManager::Settings().requestTimeout, 20000ms);
    SupabaseAuthManager::Settings settings;
    settings.backendBaseURL = m_backend->baseURL();
    settings.publishableAPIKey = m_backend->publishableKey();
    settings.requestTimeout = 300ms;
    // Built here instead of through manager(), which has no way to pass a timeout. The restore is
    // waited for before the stall is set up.
    SupabaseAuthManager auth(nullptr, m_keychain.get(), m_clock.get(), settings);
    QTRY_VERIFY(!auth.isCheckingSession());
    // The double takes the request but gives no answer, so the manager's own timeout is what ends
    // the call.
    m_backend->forceStall("POST", QStringLiteral("/auth/v1/resend"));
    const Failure failure = failureOf(auth.resendSignupOTP(QStringLiteral("a@b.c")));
    QVERIFY(failure.auth);
    QCOMPARE(failure.auth->kind(), SupabaseAuthError::Kind::network);
    // Said as what it is, not as the cancelling that ends it.
    QCOMPARE(failure.auth->description(), QStringLiteral("The request timed out."));
}

void SupabaseAuthManagerTest::oversizedAnswersAreRefused()
{
    // Pins the default limit of 1048576 bytes, the number that the error text below names.
    QCOMPARE(SupabaseAuthManager::Settings().maxAnswerBytes, 1024 * 1024);
    auto &auth = manager();
    // Holds each field that a sign-in needs, so size is the one thing that can make the first
    // answer fail. Followed by as many spaces as the limit, the body is over it by the length of
    // this text.
    const QByteArray valid = R"({"access_token":"a","refresh_token":"r","expires_in":3600,"user":{"id":"u1"}})";
    // The same valid answer padded past the limit with white space that JSON ignores.
    m_backend->forceAnswer("POST", QStringLiteral("/auth/v1/token"), 200,
        valid + QByteArray(int(SupabaseAuthManager::Settings().maxAnswerBytes), ' '));
    const Failure failure = failureOf(auth.signIn(QStringLiteral("a@b.c"), QStringLiteral("p")));
    QVERIFY(failure.auth);
    QCOMPARE(failure.auth->kind(), SupabaseAuthError::Kind::network);
    QCOMPARE(failure.auth->description(), QStringLiteral("The server's answer is larger than 1048576 bytes"));
    // The refused answer leaves no trace: no user, no stored item and no operation still marked as
    // running.
    QVERIFY(!auth.isAuthenticated());
    QVERIFY(!auth.user());
    QVERIFY(!m_keychain->data);
    QVERIFY(!auth.isWorking());

    // At the limit it is read as usual.
    m_backend->forceAnswer("POST", QStringLiteral("/auth/v1/token"), 200,
        valid + QByteArray(int(SupabaseAuthManager::Settings().maxAnswerBytes - valid.size()), ' '));
    // Here the padding is the limit less the length of the JSON, which gives a body of exactly
    // 1048576 bytes. The limit itself is therefore still allowed.
    QVERIFY(!failureOf(auth.signIn(QStringLiteral("a@b.c"), QStringLiteral("p"))).auth);
    QVERIFY(auth.isAuthenticated());
}

// ---- session operations --------------------------------------------------------------------------

void SupabaseAuthManagerTest::signInStoresAndPublishes()
{
    auto &auth = manager();
    // The spies are attached after manager() has returned, so signals of the restore are not
    // counted.
    QSignalSpy userSpy(&auth, &SupabaseAuthManager::userChanged);
    QSignalSpy workingSpy(&auth, &SupabaseAuthManager::isWorkingChanged);
    QSignalSpy authenticatedSpy(&auth, &SupabaseAuthManager::isAuthenticatedChanged);
    // The state is read at the moment of each signal. A bare count of two would not prove that it
    // went on first and off afterwards.
    QStringList workingStates;
    connect(&auth, &SupabaseAuthManager::isWorkingChanged, this,
        [&] { workingStates << (auth.isWorking() ? QStringLiteral("on") : QStringLiteral("off")); });
    // The address is typed with capitals, leading spaces and a line break. The request below must
    // carry it trimmed and in lower case.
    taskwait::wait(auth.signIn(QStringLiteral("  Stored@Example.COM\n"), QStringLiteral("secret-pass")));
    QCOMPARE(workingStates, (QStringList {QStringLiteral("on"), QStringLiteral("off")}));
    QCOMPARE(userSpy.count(), 1);
    QCOMPARE(authenticatedSpy.count(), 1);
    QVERIFY(auth.isAuthenticated());
    QCOMPARE(auth.user()->id, m_userID);
    QCOMPARE(auth.user()->planText(), QStringLiteral("start"));
    // The newest token request is the sign-in, since nothing was stored for the restore to
    // refresh.
    const QJsonObject body = m_backend->requests(QStringLiteral("/auth/v1/token")).constLast().json().toObject();
    QCOMPARE(body.value(QStringLiteral("email")).toString(), QStringLiteral("stored@example.com"));

    // The item holds the stored form, the expiry in seconds since 2001.
    const QJsonObject item = QJsonDocument::fromJson(*m_keychain->data).object();
    // QJsonObject returns its keys sorted, so the expected list has to stay in alphabetical order.
    // A new field in the stored form breaks this check on purpose, as items of earlier runs are
    // read with the same decoder.
    QCOMPARE(item.keys(),
        (QStringList {QStringLiteral("accessToken"), QStringLiteral("expiresAt"), QStringLiteral("refreshToken"),
            QStringLiteral("user")}));
    const double expected
        = double(QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).secsTo(m_clock->now().addSecs(3600)));
    // The allowance covers fractions of a second: the clock has milliseconds, while secsTo counts
    // whole seconds.
    QVERIFY(qAbs(item.value(QStringLiteral("expiresAt")).toDouble() - expected) < 2);
    QCOMPARE(stored()->user, *auth.user());
    Q_UNUSED(workingSpy);
}

void SupabaseAuthManagerTest::signInExpiry_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<qint64>("expectedFromNow");
    // EXPIRES_AT is filled in by the test, because this function runs before init() has made the
    // row's clock. The two fields disagree, 100 against 500 seconds, to show which one counts.
    QTest::newRow("expires_at wins") << QByteArray(R"("expires_in":100,"expires_at":EXPIRES_AT)") << qint64(500);
    QTest::newRow("expires_in only") << QByteArray(R"("expires_in":3600)") << qint64(3600);
    // With no expiry in the answer, one hour is assumed.
    QTest::newRow("neither") << QByteArray() << qint64(3600);
}

void SupabaseAuthManagerTest::signInExpiry()
{
    QFETCH(QByteArray, extra);
    QFETCH(qint64, expectedFromNow);
    auto &auth = manager();
    // Does nothing in the rows without the placeholder.
    extra.replace("EXPIRES_AT", QByteArray::number(m_clock->now().toSecsSinceEpoch() + 500));
    // The comma is added only when there is something to follow it, so the row without extra
    // fields stays valid JSON. With expires_in the text ends in
    // "user":{"id":"u1"},"expires_in":3600}.
    const QByteArray body = R"({"access_token":"a","refresh_token":"r","user":{"id":"u1"})"
        + (extra.isEmpty() ? QByteArray() : QByteArray(",") + extra) + "}";
    m_backend->forceAnswer("POST", QStringLiteral("/auth/v1/token"), 200, body);
    const QDateTime before = m_clock->now();
    taskwait::wait(auth.signIn(QStringLiteral("a@b.c"), QStringLiteral("p")));
    QVERIFY(stored());
    // "expires_at" is whole seconds while the clock has milliseconds.
    QVERIFY2(qAbs(before.msecsTo(stored()->expiresAt) - expectedFromNow * 1000) < 1000,
        qPrintable(QString::number(before.msecsTo(stored()->expiresAt))));
}

// Each of these comes with status 200, so it is the content that must be refused. The expiry is
// missing from the first rows too, but signInExpiry shows that this alone is no error.
void SupabaseAuthManagerTest::incompleteTokenAnswersAreInvalid_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no refresh token") << QByteArray(R"({"access_token":"a","user":{"id":"u1"}})");
    QTest::newRow("no user") << QByteArray(R"({"access_token":"a","refresh_token":"r"})");
    QTest::newRow("user without id") << QByteArray(R"({"access_token":"a","refresh_token":"r","user":{}})");
    QTest::newRow("not JSON") << QByteArray("ok");
}

// A half-usable answer must not sign in halfway: neither a published user nor a stored item may
// remain.
void SupabaseAuthManagerTest::incompleteTokenAnswersAreInvalid()
{
    QFETCH(QByteArray, body);
    auto &auth = manager();
    m_backend->forceAnswer("POST", QStringLiteral("/auth/v1/token"), 200, body);
    const Failure failure = failureOf(auth.signIn(QStringLiteral("a@b.c"), QStringLiteral("p")));
    QVERIFY(failure.auth);
    QCOMPARE(failure.auth->description(), QStringLiteral("Invalid server response"));
    QVERIFY(!auth.user());
    QVERIFY(!m_keychain->data);
}

void SupabaseAuthManagerTest::signInKeychainFailurePublishesNothing()
{
    auto &auth = manager();
    // Makes the save fail with status 7. The backend has accepted the sign-in by then, so the
    // error arrives as a keychain error and not as an auth error.
    m_keychain->failSave = 7;
    const Failure failure = failureOf(auth.signIn(QStringLiteral("stored@example.com"), QStringLiteral("secret-pass")));
    QCOMPARE(failure.keychain, std::optional<qint32>(7));
    // Saving comes before publishing. If the order were turned round, the user would appear signed
    // in here with nothing stored for the next start.
    QVERIFY(!auth.user());
    QVERIFY(!auth.isAuthenticated());
    QVERIFY(!auth.isWorking());
}

void SupabaseAuthManagerTest::signUpOutcomes()
{
    auto &auth = manager();
    QSignalSpy userSpy(&auth, &SupabaseAuthManager::userChanged);
    // The double asks for a confirmed address by default, so this sign-up creates no session. The
    // outcome carries the normalised address, the form in which it was sent.
    const SignUpOutcome pending
        = taskwait::wait(auth.signUp(QStringLiteral(" New@Example.com "), QStringLiteral("password1")));
    QCOMPARE(pending, SignUpOutcome::needsConfirmation(QStringLiteral("new@example.com")));
    QCOMPARE(userSpy.count(), 0);
    QVERIFY(!m_keychain->data);

    // The same call now gets a session in its answer and has to store and publish it as a sign-in
    // does.
    m_backend->setEmailConfirmationRequired(false);
    const SignUpOutcome direct
        = taskwait::wait(auth.signUp(QStringLiteral("other@example.com"), QStringLiteral("password1")));
    QCOMPARE(direct, SignUpOutcome::signedIn());
    QVERIFY(auth.isAuthenticated());
    QCOMPARE(auth.user()->emailText(), QStringLiteral("other@example.com"));
    QCOMPARE(stored()->user, *auth.user());
}

// The address is trimmed and put in lower case, but the password goes out exactly as typed,
// because spaces in it may be meant.
void SupabaseAuthManagerTest::signUpSendsNormalisedFields()
{
    auto &auth = manager();
    taskwait::wait(auth.signUp(QStringLiteral("\t A@B.cd\n"), QStringLiteral(" pass word ")));
    const QJsonObject body = m_backend->requests(QStringLiteral("/auth/v1/signup")).constLast().json().toObject();
    QCOMPARE(body.value(QStringLiteral("email")).toString(), QStringLiteral("a@b.cd"));
    QCOMPARE(body.value(QStringLiteral("password")).toString(), QStringLiteral(" pass word "));
}

void SupabaseAuthManagerTest::verifyAndResend()
{
    auto &auth = manager();
    taskwait::wait(auth.signUp(QStringLiteral("new@example.com"), QStringLiteral("password1")));
    // The double's view of the code it would have mailed, read before the resend can replace it.
    const QString first = *m_backend->pendingCode(QStringLiteral("new@example.com"));
    taskwait::wait(auth.resendSignupOTP(QStringLiteral("NEW@example.com")));
    QCOMPARE(m_backend->requests(QStringLiteral("/auth/v1/resend")).constLast().json().toObject(),
        (QJsonObject {{QStringLiteral("email"), QStringLiteral("new@example.com")},
            {QStringLiteral("type"), QStringLiteral("signup")}}));
    const QString code = *m_backend->pendingCode(QStringLiteral("new@example.com"));

    // The new code may happen to equal the first one, and then the first is not stale. Without
    // this condition the test would fail now and then.
    if (first != code) {
        const Failure stale = failureOf(auth.verifySignupOTP(QStringLiteral("new@example.com"), first));
        QCOMPARE(stale.auth->description(), QStringLiteral("Token has expired or is invalid"));
    }
    QVERIFY(!auth.isAuthenticated());
    // Imitates careless typing. With the code 123456 this is "123 - 4569": dropping what is not a
    // digit gives 1234569, and cutting to six digits gives 123456, the token that must be sent.
    const QString typed = code.left(3) + QStringLiteral(" - ") + code.mid(3) + QStringLiteral("9");
    taskwait::wait(auth.verifySignupOTP(QStringLiteral("new@example.com"), typed));
    const QJsonObject body = m_backend->requests(QStringLiteral("/auth/v1/verify")).constLast().json().toObject();
    QCOMPARE(body.value(QStringLiteral("token")).toString(), code);
    // The verification names its type "email", while the resend above uses "signup".
    QCOMPARE(body.value(QStringLiteral("type")).toString(), QStringLiteral("email"));
    QVERIFY(auth.isAuthenticated());
    QCOMPARE(auth.user()->emailText(), QStringLiteral("new@example.com"));
}

void SupabaseAuthManagerTest::signOut()
{
    auto &none = manager();
    // Signed out, there is no token to revoke, so signing out must not reach the backend. It does
    // clear the keychain, which the count of removes shows.
    m_backend->clearRequests();
    taskwait::wait(none.signOut());
    QVERIFY(m_backend->requests().isEmpty());
    QCOMPARE(m_keychain->removes, 2); // the restore's clear and this one

    // Seeded before the next manager is built. From that point on, the reference to the first
    // manager may not be used.
    const auto tokens = seedStoredSession(3600s);
    auto &auth = manager();
    QVERIFY(auth.isAuthenticated());
    // Set after the restore, so the delete that fails is the one of the sign-out.
    m_keychain->failRemove = 5;
    taskwait::wait(auth.signOut());
    QVERIFY(!auth.user());
    QVERIFY(!auth.isAuthenticated());
    QVERIFY(!auth.isWorking());
    QVERIFY(m_keychain->data); // a failed delete leaves the item; memory is signed out all the same
    const auto logout = m_backend->requests(QStringLiteral("/auth/v1/logout"));
    // One request in total also confirms that the signed-out manager above sent none.
    QCOMPARE(logout.size(), 1);
    QCOMPARE(logout.first().header("authorization"), "Bearer " + tokens.accessToken.toUtf8());
    QCOMPARE(logout.first().target, QStringLiteral("/auth/v1/logout?scope=local"));

    // A failing backend changes nothing about the local sign-out.
    m_keychain->failRemove.reset();
    // Replaces the item that the failed delete left behind, so this part starts from a normal
    // signed-in state.
    seedStoredSession(3600s);
    auto &again = manager();
    m_backend->forceAnswer("POST", QStringLiteral("/auth/v1/logout"), 500, "{}");
    taskwait::wait(again.signOut());
    QVERIFY(!again.isAuthenticated());
    QVERIFY(!m_keychain->data);
}

// ---- restore -------------------------------------------------------------------------------------

void SupabaseAuthManagerTest::restore_data()
{
    // Seconds until the stored access token expires. Below 60 the restore refreshes before it
    // reads the user.
    QTest::addColumn<int>("expiresIn");
    QTest::addColumn<QString>("scenario");
    // What the restore ends with: "signed out" (the item deleted), "read" (signed in with the user
    // read), "stored" (the stored session as it was, with its user) or "refreshed" (new tokens, the
    // user of the token answer).
    QTest::addColumn<QString>("outcome");
    // Refresh requests that reached the double. Rows without a working link have 0 even when a
    // refresh was tried, while a refresh that was answered with an error or left unanswered counts
    // as 1.
    QTest::addColumn<int>("refreshes");

    QTest::newRow("valid session") << 3600 << ""
                                   << "read" << 0;
    // This row and the next fix the limit from both sides: 59 seconds are too few, exactly 60 are
    // enough.
    QTest::newRow("59 s left: refreshed first") << 59 << ""
                                                << "read" << 1;
    QTest::newRow("60 s left: not refreshed") << 60 << ""
                                              << "read" << 0;
    QTest::newRow("expired: refreshed") << -100 << ""
                                        << "read" << 1;
    QTest::newRow("401 then refresh then user") << 3600 << "401"
                                                << "read" << 1;
    // A 403 is treated by its code. With bad_jwt it speaks of the token, so a refresh is tried.
    // With user_banned, further down, it speaks of the account, and no refresh is sent.
    QTest::newRow("403 bad_jwt, as 401: refresh then user") << 3600 << "403 bad_jwt"
                                                            << "read" << 1;

    // Only the backend's word about the session ends it.
    QTest::newRow("refresh refused: signed out") << 30 << "revoked"
                                                 << "signed out" << 1;
    QTest::newRow("401, then the refresh refused: signed out") << 3600 << "401 revoked"
                                                               << "signed out" << 1;
    // The fresh token is refused as well, so the restore gives up after one refresh instead of
    // going round again.
    QTest::newRow("403 bad_jwt after a refresh too: signed out") << 3600 << "403 bad_jwt twice"
                                                                 << "signed out" << 1;
    QTest::newRow("403 for the account: signed out") << 3600 << "403 user_banned"
                                                     << "signed out" << 0;

    // Passing trouble says nothing of the session: it stays.
    QTest::newRow("no network, valid") << 3600 << "offline"
                                       << "stored" << 0;
    QTest::newRow("no network, needs refresh") << 30 << "offline"
                                               << "stored" << 0;
    QTest::newRow("user read: HTML 502") << 3600 << "user 502"
                                         << "stored" << 0;
    QTest::newRow("user read: 500") << 3600 << "user 500"
                                    << "stored" << 0;
    QTest::newRow("user read: 429") << 3600 << "user 429"
                                    << "stored" << 0;
    QTest::newRow("user read: truncated JSON") << 3600 << "user truncated"
                                               << "stored" << 0;
    // Valid JSON, but without the id a user must have. It is handled like a truncated answer and
    // does not replace the stored user.
    QTest::newRow("user read: unreadable user") << 3600 << "user garbage"
                                                << "stored" << 0;
    QTest::newRow("refresh: HTML 502") << 30 << "refresh 502"
                                       << "stored" << 1;
    QTest::newRow("refresh: 429") << 30 << "refresh 429"
                                  << "stored" << 1;
    QTest::newRow("refresh: stalls") << 30 << "refresh stall"
                                     << "stored" << 1;
    QTest::newRow("refresh: truncated JSON") << 30 << "refresh truncated"
                                             << "stored" << 1;
    // Trouble on the way, through a relay that fails as networks do.
    QTest::newRow("user read: link reset") << 3600 << "link reset"
                                           << "stored" << 0;
    QTest::newRow("refresh: link reset") << 30 << "link reset"
                                         << "stored" << 0;
    QTest::newRow("user read: link never answers") << 3600 << "link stall"
                                                   << "stored" << 0;
    QTest::newRow("refresh: link never answers") << 30 << "link stall"
                                                 << "stored" << 0;
    // The refresh spent the old refresh token: its answer is what must be kept.
    QTest::newRow("401, refresh, then the read stalls") << 3600 << "401 then stall"
                                                        << "refreshed" << 1;
    QTest::newRow("refreshed, then the read answers 503") << 30 << "user 503"
                                                          << "refreshed" << 1;
}

void SupabaseAuthManagerTest::restore()
{
    QFETCH(int, expiresIn);
    QFETCH(QString, scenario);
    QFETCH(QString, outcome);
    QFETCH(int, refreshes);

    const BackendDouble::Tokens seeded = seedStoredSession(std::chrono::seconds(expiresIn));
    const QString user = QStringLiteral("/auth/v1/user");
    const QString token = QStringLiteral("/auth/v1/token");
    const QByteArray badGateway = "<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>";
    std::optional<QString> url;
    // Made for every row, since it has to live until the restore has ended, but started and used
    // just for the "link" rows. It relays to the double's port.
    TcpFaultProxy link(quint16(QUrl(m_backend->baseURL()).port()));
    if (scenario.startsWith(u"link ")) {
        QVERIFY2(link.start(), qPrintable(link.errorString()));
        link.setMode(scenario == u"link reset" ? TcpFaultProxy::Mode::reset : TcpFaultProxy::Mode::blackHole);
        url = QStringLiteral("http://") + link.hostAndPort();
    }
    if (scenario == u"offline") {
        // The listener goes out of scope at the end of this branch, which closes the port, so the
        // manager finds nobody there.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        url = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    } else if (scenario == u"revoked") {
        m_backend->revokeRefreshTokens();
    } else if (scenario == u"401") {
        // The token is still valid by the manager's clock, but the double now refuses it. The
        // manager can find that out only from the 401.
        m_backend->expireAccessTokens();
    } else if (scenario == u"401 revoked") {
        m_backend->expireAccessTokens();
        m_backend->revokeRefreshTokens();
    } else if (scenario == u"401 then stall") {
        // The first read gets the 401, the refresh goes through to the double, and the second read
        // gets no answer. The new tokens must already be stored by then.
        m_backend->forceAnswer("GET", user, 401, R"({"code":"bad_jwt","message":"x"})");
        m_backend->forceStall("GET", user);
    } else if (scenario == u"403 bad_jwt") {
        m_backend->forceAnswer("GET", user, 403, R"({"code":"bad_jwt","message":"x"})");
    } else if (scenario == u"403 bad_jwt twice") {
        // Two answers: one for the first read and one for the read that follows the refresh.
        m_backend->forceAnswer("GET", user, 403, R"({"code":"bad_jwt","message":"x"})", 2);
    } else if (scenario == u"403 user_banned") {
        m_backend->forceAnswer("GET", user, 403, R"({"code":"user_banned","message":"User is banned"})");
    } else if (scenario == u"user 502") {
        m_backend->forceAnswer("GET", user, 502, badGateway);
    } else if (scenario == u"user 500") {
        m_backend->forceAnswer("GET", user, 500, R"({"code":"unexpected_failure","message":"x"})");
    } else if (scenario == u"user 429") {
        m_backend->forceAnswer("GET", user, 429, R"({"code":"over_request_rate_limit","message":"x"})");
    } else if (scenario == u"user 503") {
        // Used with a token that has 30 seconds left, so a successful refresh comes before this
        // failing read.
        m_backend->forceAnswer("GET", user, 503, badGateway);
    } else if (scenario == u"user truncated") {
        m_backend->forceAnswer("GET", user, 200, R"({"id":"00000000-0000-4000-8000-0000)");
    } else if (scenario == u"user garbage") {
        m_backend->forceAnswer("GET", user, 200, R"({"email":"x"})");
    } else if (scenario == u"refresh 502") {
        m_backend->forceAnswer("POST", token, 502, badGateway);
    } else if (scenario == u"refresh 429") {
        m_backend->forceAnswer("POST", token, 429, R"({"code":"over_request_rate_limit","message":"x"})");
    } else if (scenario == u"refresh stall") {
        m_backend->forceStall("POST", token);
    } else if (scenario == u"refresh truncated") {
        m_backend->forceAnswer("POST", token, 200, R"({"access_token":"abc","refresh)");
    }

    // Not built through manager(), because the timeout differs by row and the state right after
    // construction has to be seen.
    SupabaseAuthManager::Settings settings;
    settings.backendBaseURL = url.value_or(m_backend->baseURL());
    settings.publishableAPIKey = m_backend->publishableKey();
    // Rows whose name ends in "stall" run into the timeout, so it must be well below the 5 seconds
    // waited below. The others keep the default so that a slow machine does not cause a false one.
    settings.requestTimeout = scenario.endsWith(u"stall") ? 500ms : 20000ms;
    m_manager = std::make_unique<SupabaseAuthManager>(nullptr, m_keychain.get(), m_clock.get(), settings);
    // The manager reports the check from the moment it exists, so a window opened at start does
    // not show a signed-out state first.
    QVERIFY(m_manager->isCheckingSession());
    QTRY_VERIFY_WITH_TIMEOUT(!m_manager->isCheckingSession(), 5000);

    const bool signedIn = outcome != u"signed out";
    QCOMPARE(m_manager->isAuthenticated(), signedIn);
    // Item and published state must agree: it is kept exactly when the manager is signed in.
    QCOMPARE(m_keychain->data.has_value(), signedIn);
    // Set in each row that ends signed out, all of which had a stored session that the backend
    // refused. An unreadable keyring does not set it, see
    // restoreKeepsAnItemTheKeyringWouldNotGive().
    QCOMPARE(m_manager->restoreEndedSession(), !signedIn);
    QCOMPARE(refreshCount(), refreshes);
    if (!signedIn)
        return;
    QCOMPARE(stored()->user, *m_manager->user());
    // Nothing was gained from the backend, so the old tokens must be there unchanged. The missing
    // metadata proves that the user too is still the one from the item.
    if (outcome == u"stored") {
        QCOMPARE(stored()->accessToken, seeded.accessToken);
        QCOMPARE(stored()->refreshToken, seeded.refreshToken);
        QCOMPARE(m_manager->user()->emailText(), QStringLiteral("stored@example.com"));
        QVERIFY(!m_manager->user()->userMetadata);
        return;
    }
    if (outcome == u"refreshed")
        QVERIFY(stored()->refreshToken != seeded.refreshToken);
    // Whatever way the restore took, the stored token must last at least the 60 seconds below
    // which it would be refreshed. The row with exactly 60 seconds sits on this limit, as its
    // session is not renewed.
    QVERIFY(m_clock->now().secsTo(stored()->expiresAt) >= 60);
    if (outcome == u"read")
        QCOMPARE(m_manager->user()->planText(), QStringLiteral("start")); // the user read replaced it
}

void SupabaseAuthManagerTest::restorePublishesUserBeforeCheckingEnds()
{
    seedStoredSession(3600s);
    SupabaseAuthManager::Settings settings;
    settings.backendBaseURL = m_backend->baseURL();
    settings.publishableAPIKey = m_backend->publishableKey();
    // Connecting after construction is early enough, because the restore publishes its results
    // later, from the event loop.
    SupabaseAuthManager auth(nullptr, m_keychain.get(), m_clock.get(), settings);
    QStringList order;
    connect(&auth, &SupabaseAuthManager::userChanged, this, [&] { order << QStringLiteral("user"); });
    // A listener that reacts to the end of the check must already find the user. With the two
    // signals in the other order it would take the user for signed out.
    connect(&auth, &SupabaseAuthManager::isCheckingSessionChanged, this, [&] {
        order << QStringLiteral("checked");
        QVERIFY(auth.isAuthenticated());
    });
    QTRY_VERIFY(!auth.isCheckingSession());
    QCOMPARE(order, (QStringList {QStringLiteral("user"), QStringLiteral("checked")}));
}

void SupabaseAuthManagerTest::restoreDeletesUnreadableItem()
{
    // JSON that parses but is no session: the access token is a number and the other fields are
    // missing.
    m_keychain->data = QByteArray("{\"accessToken\":1}");
    auto &auth = manager();
    QVERIFY(!auth.isAuthenticated());
    // An item that can be read but not understood would fail again at each start, so it is
    // deleted. No request is needed to decide that.
    QVERIFY(!m_keychain->data);
    QVERIFY(m_backend->requests().isEmpty());
}

// A locked keyring whose prompt was dismissed: signed out for now, the stored sign-in kept for the
// next start, where the keyring may be open.
void SupabaseAuthManagerTest::restoreKeepsAnItemTheKeyringWouldNotGive()
{
    seedStoredSession(3600s);
    // A copy of the raw item. Within this test the name hides the helper stored().
    const std::optional<QByteArray> stored = m_keychain->data;
    m_keychain->failLoad = AuthKeychain::lockedStatus;
    auto &auth = manager();
    QVERIFY(!auth.isAuthenticated());
    QVERIFY(!auth.restoreEndedSession());
    QCOMPARE(m_keychain->data, stored);
    // Without the removal count, an item deleted and written back would pass unnoticed.
    QCOMPARE(m_keychain->removes, 0);
}

// ---- secret --------------------------------------------------------------------------------------

void SupabaseAuthManagerTest::secretSignedOut()
{
    auto &auth = manager();
    m_backend->clearRequests();
    const Failure failure
        = failureOf(auth.realtimeClientSecret(TranslationMode::voice, QStringLiteral("en"), QStringLiteral("marin")));
    QCOMPARE(failure.auth->description(), QStringLiteral("Sign in to start translation"));
    QCOMPARE(failure.auth->code(), std::optional(QStringLiteral("not_authenticated")));
    QCOMPARE(failure.auth->status(), 401);
    QVERIFY(m_backend->requests().isEmpty());
}

void SupabaseAuthManagerTest::secretRefreshesNearExpiryAndStores()
{
    const auto old = seedStoredSession(3600s);
    auto &auth = manager();
    // The restore saw 3600 seconds and did not refresh, so the one refresh counted below belongs
    // to the secret call.
    m_clock->advance(3570s); // 30 s left
    QSignalSpy userSpy(&auth, &SupabaseAuthManager::userChanged);
    const QString secret = taskwait::wait(
        auth.realtimeClientSecret(TranslationMode::voice, QStringLiteral("de"), QStringLiteral("marin")));
    QCOMPARE(secret, m_backend->issuedSecrets().constLast());
    QCOMPARE(refreshCount(), 1);
    QVERIFY(stored()->accessToken != old.accessToken);
    const auto function = m_backend->requests(QStringLiteral("/functions/v1/realtime-token"));
    QCOMPARE(function.size(), 1);
    // The function is called with the token from the refresh, which has been stored as well. Going
    // on with the old token would show here.
    QCOMPARE(function.first().header("authorization"), "Bearer " + stored()->accessToken.toUtf8());
    QCOMPARE(function.first().json().toObject().value(QStringLiteral("mode")).toString(), QStringLiteral("voice"));
    QCOMPARE(*auth.user(), stored()->user);
}

void SupabaseAuthManagerTest::secretRetriesOnceAfter401_data()
{
    QTest::addColumn<int>("unauthorizedAnswers");
    // The number of times the function answers 401. With 1 the retry succeeds, with 2 it is
    // refused too.
    QTest::newRow("401 then success") << 1;
    QTest::newRow("401 twice") << 2;
}

void SupabaseAuthManagerTest::secretRetriesOnceAfter401()
{
    QFETCH(int, unauthorizedAnswers);
    const auto old = seedStoredSession(3600s);
    auto &auth = manager();
    m_backend->forceAnswer("POST", QStringLiteral("/functions/v1/realtime-token"), 401,
        R"({"error":"Invalid JWT","code":"invalid_jwt"})", unauthorizedAnswers);
    const Failure failure
        = failureOf(auth.realtimeClientSecret(TranslationMode::sync, QStringLiteral("ru"), QStringLiteral("marin")));
    // Two calls in both rows: the first, and one more after the refresh. A third would mean that a
    // lasting 401 keeps the manager trying.
    QCOMPARE(m_backend->requests(QStringLiteral("/functions/v1/realtime-token")).size(), 2);
    QCOMPARE(refreshCount(), 1);
    QVERIFY(stored()->accessToken != old.accessToken);
    if (unauthorizedAnswers == 1) {
        QVERIFY(!failure.auth);
    } else {
        QCOMPARE(failure.auth->status(), 401);
        QCOMPARE(failure.auth->description(), QStringLiteral("Invalid JWT"));
        QCOMPARE(failure.auth->code(), std::optional(QStringLiteral("invalid_jwt")));
    }
    // Even a second 401 from the function leaves the user signed in. It fails this call, unlike a
    // refusal met during the restore, which ends the session.
    QVERIFY(auth.isAuthenticated());
}

void SupabaseAuthManagerTest::secretFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("code");
    QTest::newRow("500 with error and code")
        << 500 << QByteArray(R"({"error":"upstream failed","code":"upstream"})") << "upstream failed"
        << "upstream";
    // The message survives a code that is not text, and just the code is dropped. The auth calls
    // discard the whole body in that case.
    QTest::newRow("message and numeric code") << 400 << QByteArray(R"({"message":"bad","code":400})") << "bad"
                                              << "";
    QTest::newRow("plain text") << 500 << QByteArray("boom") << "internal server error"
                                << "";
    // Status 200 is not enough: an empty or missing value counts as an invalid answer, so a caller
    // does not get an empty secret.
    QTest::newRow("empty value") << 200 << QByteArray(R"({"value":""})") << "Invalid server response"
                                 << "";
    QTest::newRow("no value") << 200 << QByteArray(R"({"secret":"x"})") << "Invalid server response"
                              << "";
}

void SupabaseAuthManagerTest::secretFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, description);
    QFETCH(QString, code);
    auto &auth = signedIn();
    m_backend->forceAnswer("POST", QStringLiteral("/functions/v1/realtime-token"), status, body);
    const Failure failure
        = failureOf(auth.realtimeClientSecret(TranslationMode::sync, QStringLiteral("ru"), QStringLiteral("marin")));
    QVERIFY(failure.auth);
    QCOMPARE(failure.auth->description(), description);
    QCOMPARE(failure.auth->code().value_or(QString()), code);
    QVERIFY(auth.isAuthenticated());
}

void SupabaseAuthManagerTest::secretRefreshFailureKeepsSession()
{
    seedStoredSession(3600s);
    auto &auth = manager();
    const QByteArray before = *m_keychain->data;
    // Leaves 10 seconds, so the call must refresh first, and the double refuses that.
    m_clock->advance(3590s);
    m_backend->revokeRefreshTokens();
    const Failure failure
        = failureOf(auth.realtimeClientSecret(TranslationMode::sync, QStringLiteral("ru"), QStringLiteral("marin")));
    QCOMPARE(failure.auth->code(), std::optional(QStringLiteral("refresh_token_already_used")));
    // A refused refresh in the middle of a run fails the call but keeps the user and the stored
    // item byte for byte. During the restore the same refusal signs out.
    QVERIFY(auth.isAuthenticated());
    QCOMPARE(*m_keychain->data, before);
    // The call ends at the failed refresh and does not try the function with the expiring token.
    QVERIFY(m_backend->requests(QStringLiteral("/functions/v1/realtime-token")).isEmpty());
}

// ---- upload --------------------------------------------------------------------------------------

void SupabaseAuthManagerTest::uploadSendsRowsKeptOnce()
{
    auto &auth = signedIn();
    const QDateTime start = m_clock->now();
    const TranslationSessionRecord first {QUuid::createUuid(), start, start.addSecs(60), 42.5, QStringLiteral("mic"),
        QStringLiteral("MICROPHONE"), QStringLiteral("Auto"), QStringLiteral("English")};
    const TranslationSessionRecord second {QUuid::createUuid(), start.addSecs(100), start.addSecs(200), 90,
        QStringLiteral("system"), QStringLiteral("SYSTEM AUDIO"), QStringLiteral("Auto"), QStringLiteral("German")};
    // The first upload adds one row, the second adds the other and repeats the first, and the
    // third repeats both. That makes five records sent and two rows kept.
    taskwait::wait(auth.uploadTranslationSessions({first}));
    taskwait::wait(auth.uploadTranslationSessions({second, first}));
    taskwait::wait(auth.uploadTranslationSessions({second, first}));
    const auto rows = m_backend->usageRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0), usagerows::row(first, m_userID));
    QCOMPARE(rows.at(1).value(QStringLiteral("id")).toString(), second.id.toString(QUuid::WithoutBraces).toLower());
    // The client does not filter out what it has already sent: the last request still holds both
    // records, in the order given. Dropping the duplicates is the backend's part.
    const QJsonArray sent
        = m_backend->requests(QStringLiteral("/rest/v1/translation_sessions")).constLast().json().toArray();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).toObject().value(QStringLiteral("source_id")).toString(), QStringLiteral("system"));
}

void SupabaseAuthManagerTest::uploadSendsNothingWhenEmptyOrSignedOut()
{
    auto &none = manager();
    const TranslationSessionRecord record {QUuid::createUuid(), m_clock->now(), m_clock->now(), 1,
        QStringLiteral("mic"), QStringLiteral("MICROPHONE"), QStringLiteral("Auto"), QStringLiteral("English")};
    m_backend->clearRequests();
    // Signed out, the upload ends without an error instead of failing like the secret call does.
    QVERIFY(!failureOf(none.uploadTranslationSessions({record})).auth);
    auto &auth = signedIn();
    // Building the signed-in manager has recorded its user read, which would otherwise spoil the
    // check for no requests.
    m_backend->clearRequests();
    QVERIFY(!failureOf(auth.uploadTranslationSessions({})).auth);
    QVERIFY(m_backend->requests().isEmpty());
}

void SupabaseAuthManagerTest::uploadErrors_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("code");
    QTest::newRow("409 message")
        << 409 << QByteArray(R"({"code":"23505","details":"Key exists","hint":null,"message":"duplicate key"})")
        << "duplicate key"
        << "23505";
    // The auth calls do read this field, see errorAnswersBecomeServerFailures_data(). Here it is
    // ignored, and the wording of status 409 is used.
    QTest::newRow("error_description is not read") << 409 << QByteArray(R"({"error_description":"nope"})") << "conflict"
                                                   << "";
}

void SupabaseAuthManagerTest::uploadErrors()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, description);
    QFETCH(QString, code);
    auto &auth = signedIn();
    m_backend->forceAnswer("POST", QStringLiteral("/rest/v1/translation_sessions"), status, body);
    const TranslationSessionRecord record {QUuid::createUuid(), m_clock->now(), m_clock->now(), 1,
        QStringLiteral("mic"), QStringLiteral("MICROPHONE"), QStringLiteral("Auto"), QStringLiteral("English")};
    const Failure failure = failureOf(auth.uploadTranslationSessions({record}));
    QCOMPARE(failure.auth->description(), description);
    QCOMPARE(failure.auth->code().value_or(QString()), code);
    QCOMPARE(failure.auth->status(), status);
}

// ---- plan ----------------------------------------------------------------------------------------

void SupabaseAuthManagerTest::planSignedOut()
{
    auto &auth = manager();
    QSignalSpy working(&auth, &SupabaseAuthManager::isWorkingChanged);
    const Failure failure = failureOf(auth.updatePlan(QStringLiteral("pro")));
    QCOMPARE(failure.auth->description(), QStringLiteral("Invalid server response"));
    // On and off again: the working state is raised and taken back even though the call fails for
    // want of a session.
    QCOMPARE(working.count(), 2);
    QVERIFY(!auth.isWorking());
}

void SupabaseAuthManagerTest::planUpdatesUser()
{
    auto &auth = signedIn();
    taskwait::wait(auth.updatePlan(QStringLiteral("pro")));
    QCOMPARE(auth.user()->planText(), QStringLiteral("pro"));
    // The changed user must be in the item too, or the next start would begin with the earlier
    // plan.
    QCOMPARE(stored()->user.planText(), QStringLiteral("pro"));
}

void SupabaseAuthManagerTest::planFailureAfterRefreshKeepsEarlierTokens()
{
    const auto old = seedStoredSession(3600s);
    auto &auth = manager();
    const QByteArray before = *m_keychain->data;
    // Ten seconds left, so the plan call refreshes first. That succeeds, and the forced 500 then
    // meets the PUT.
    m_clock->advance(3590s);
    m_backend->forceAnswer("PUT", QStringLiteral("/auth/v1/user"), 500, R"({"message":"db down"})");
    const Failure failure = failureOf(auth.updatePlan(QStringLiteral("pro")));
    QCOMPARE(failure.auth->description(), QStringLiteral("db down"));
    QCOMPARE(refreshCount(), 1);
    // Tokens and user are stored together once the whole call has succeeded, so the failing PUT
    // leaves the item as it was.
    QCOMPARE(*m_keychain->data, before);
    QVERIFY(!auth.isWorking());
    QCOMPARE(auth.user()->planText(), QStringLiteral("start"));
}

// ---- concurrency and secrets ---------------------------------------------------------------------

void SupabaseAuthManagerTest::concurrentCallersShareOneRefresh()
{
    seedStoredSession(3600s);
    auto &auth = manager();
    m_clock->advance(3570s);
    // QCoro tasks start when they are called, so all three calls are under way with 30 seconds
    // left before the event loop can deliver an answer. The later ones must join the refresh of
    // the first.
    auto first = auth.realtimeClientSecret(TranslationMode::sync, QStringLiteral("ru"), QStringLiteral("marin"));
    auto second = auth.realtimeClientSecret(TranslationMode::sync, QStringLiteral("en"), QStringLiteral("marin"));
    const TranslationSessionRecord record {QUuid::createUuid(), m_clock->now(), m_clock->now(), 1,
        QStringLiteral("mic"), QStringLiteral("MICROPHONE"), QStringLiteral("Auto"), QStringLiteral("English")};
    auto upload = auth.uploadTranslationSessions({record});
    QVERIFY(!taskwait::wait(std::move(first)).isEmpty());
    QVERIFY(!taskwait::wait(std::move(second)).isEmpty());
    taskwait::wait(std::move(upload));
    QCOMPARE(refreshCount(), 1); // the backend refuses a second use of a refresh token
    QCOMPARE(m_backend->usageRows().size(), 1);
    QVERIFY(auth.isAuthenticated());
}

void SupabaseAuthManagerTest::refreshEndingAfterSignOutStoresNothing()
{
    seedStoredSession(3600s);
    auto &auth = manager();
    m_clock->advance(3570s);
    // Holds back the refresh answer, so that the sign-out can run while the refresh is still open.
    m_backend->delayAnswers("POST", QStringLiteral("/auth/v1/token"), 400);
    // Started but not awaited yet: its refresh is on the way when signOut() begins.
    auto secret = auth.realtimeClientSecret(TranslationMode::sync, QStringLiteral("ru"), QStringLiteral("marin"));
    taskwait::wait(auth.signOut());
    QVERIFY(!auth.isAuthenticated());
    const Failure failure = failureOf(std::move(secret));
    // Either the refresh lost the race against the logout's revocation, or it came back after
    // the sign-out: in both cases the call fails and nothing is stored.
    QVERIFY(failure.auth);
    // The failed call does not try a second refresh after the sign-out.
    QCOMPARE(refreshCount(), 1);
    // A late answer that was stored would bring back the session which the user has just ended.
    QVERIFY(!m_keychain->data);
    QVERIFY(!auth.user());
    QVERIFY(m_backend->issuedSecrets().isEmpty());
}

void SupabaseAuthManagerTest::noSecretInLogsOrErrors()
{
    const auto tokens = seedStoredSession(3600s);
    messages.clear();
    // Installed before the manager is built, so that messages of the restore are caught too.
    const auto previous = qInstallMessageHandler(collect);
    auto &auth = manager();
    QStringList descriptions;
    // Keeps both texts of an error, since either could end up in a log or in front of the user.
    const auto note = [&](const Failure &failure) {
        if (failure.auth)
            descriptions << failure.auth->description() << QString::fromUtf8(failure.auth->what());
    };
    // Two answers, so that the retry after the refresh fails as well and an error text comes out.
    m_backend->forceAnswer("POST", QStringLiteral("/functions/v1/realtime-token"), 401, "{}", 2);
    note(failureOf(auth.realtimeClientSecret(TranslationMode::sync, QStringLiteral("ru"), QStringLiteral("marin"))));
    m_backend->forceAnswer("POST", QStringLiteral("/rest/v1/translation_sessions"), 400, "{}");
    note(failureOf(auth.uploadTranslationSessions(
        {TranslationSessionRecord {QUuid::createUuid(), m_clock->now(), m_clock->now(), 1, QStringLiteral("mic"),
            QStringLiteral("MICROPHONE"), QStringLiteral("Auto"), QStringLiteral("English")}})));
    // Together with the advance below this makes the plan call fail in its refresh, so an error
    // from the token path is collected as well.
    m_backend->revokeRefreshTokens();
    m_clock->advance(3590s);
    note(failureOf(auth.updatePlan(QStringLiteral("pro"))));
    // The wrong password begins with the right one, so the search for "secret-pass" would find
    // either of them in a text.
    note(failureOf(auth.signIn(QStringLiteral("stored@example.com"), QStringLiteral("secret-pass-typo"))));
    const QString secret
        = taskwait::wait(auth.realtimeClientSecret(TranslationMode::sync, QStringLiteral("ru"), QStringLiteral("marin"))
                             .then([](QString s) { return s; }, [](const std::exception &) { return QString(); }));
    // Put back before the checks, because a failing QVERIFY returns at once and would leave the
    // handler in place for the tests that follow.
    qInstallMessageHandler(previous);

    // Each failure adds two texts, so at least three of the four noted calls must have failed.
    // Without this the search below could pass for lack of anything to search.
    QVERIFY(descriptions.size() >= 6);
    QStringList secrets {tokens.accessToken, tokens.refreshToken, QStringLiteral("secret-pass")};
    // The refresh after the 401 replaced the seeded tokens, so the newer pair has to be searched
    // for too.
    if (stored()) {
        secrets << stored()->accessToken << stored()->refreshToken;
    }
    secrets << m_backend->issuedSecrets();
    // The last call may have failed and left this empty. An empty string is contained in every
    // text, so adding it would report a leak each time.
    if (!secret.isEmpty())
        secrets << secret;
    for (const QString &text : descriptions + messages) {
        for (const QString &hidden : std::as_const(secrets))
            QVERIFY2(!text.contains(hidden), qPrintable(QStringLiteral("leaked into: ") + text.left(40)));
    }
}

// Runs with a QCoreApplication, which gives the event loop that sockets and timers need without
// requiring a display.
QTEST_GUILESS_MAIN(SupabaseAuthManagerTest)
#include "SupabaseAuthManagerTest.moc"
