// One request and its answer on the local backend double: the cap on the answer's size, the
// time-out, and how each service's error answers are read.

#include "account/SupabaseHttpExchange.h"
#include "BackendDouble.h"

#include <QNetworkAccessManager>
#include <QTest>

#include "TaskWait.h"

#include <optional>

using namespace std::chrono_literals;

// Each row of the answers table scripts one POST answer on a local backend, sends a call through a
// newly built exchange and compares the outcome with the row's expectations. The second test
// covers two failures where the backend must see no request at all. Both run the coroutine through
// taskwait::outcome, which turns a thrown SupabaseAuthError into a value and lets other exceptions
// escape into the test. The backend and network manager are rebuilt around every run, so scripted
// answers and recorded requests never leak from one row to the next.
Q_DECLARE_METATYPE(SupabaseHttpExchange::ErrorBody)
Q_DECLARE_METATYPE(SupabaseAuthError::Kind)

namespace {

const QString probe = QStringLiteral("/probe");
constexpr qint64 cap = 4096;

using Outcome = taskwait::Outcome<QByteArray, SupabaseAuthError>;

} // namespace

class SupabaseHttpExchangeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The backend has to be running first, because exchange() reads its address and key.
        QVERIFY(m_backend.emplace().start());
        m_network.emplace();
    }
    void cleanup()
    {
        // The manager goes before the server it talks to. Resetting it is harmless when
        // failuresBeforeAnything() has already emptied it.
        m_network.reset();
        m_backend.reset();
    }

    void answers_data();
    void answers();
    void failuresBeforeAnything();

private:
    std::optional<BackendDouble> m_backend;
    std::optional<QNetworkAccessManager> m_network;

    // Without a base the exchange targets the running double. The double must exist even when a
    // base is given, since the key comes from it and the argument of value_or is evaluated either
    // way.
    SupabaseHttpExchange exchange(std::chrono::milliseconds timeout = 5000ms, std::optional<QString> base = {})
    {
        const SupabaseHttpExchange::Settings settings {
            base.value_or(m_backend->baseURL()), m_backend->publishableKey(), timeout, cap};
        return SupabaseHttpExchange(&*m_network, settings);
    }

    // Only the path and the error form are set. The rest keeps its defaults, and the rows rely on
    // the default method being POST, as that is what answers() scripts.
    static SupabaseHttpExchange::Call probeCall(SupabaseHttpExchange::ErrorBody errors)
    {
        SupabaseHttpExchange::Call call;
        call.path = probe;
        call.errors = errors;
        return call;
    }
};

void SupabaseHttpExchangeTest::answers_data()
{
    using Form = SupabaseHttpExchange::ErrorBody;
    using Kind = SupabaseAuthError::Kind;
    // The enum columns work because both types are declared as metatypes above; QFETCH must later
    // name the same types.
    QTest::addColumn<Form>("form");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("timeoutMs");
    // For a success, the body handed back; for a failure, its kind, description and code.
    QTest::addColumn<bool>("succeeds");
    // Success rows fill this and the two text columns with placeholders, which answers() never
    // compares.
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("code");

    const QByteArray json = R"({"ok":true})";
    const QString tooLarge = QStringLiteral("The server's answer is larger than %1 bytes").arg(cap);
    const QString timedOut = QStringLiteral("The request timed out.");

    // Bodies of successes are handed back as they came: reading them is the caller's.
    QTest::newRow("2xx body as sent") << Form::auth << 200 << json << 0 << 5000 << true << Kind::server << ""
                                      << "";
    // The body is labelled application/json yet does not parse, and the call still succeeds: a 2xx
    // answer is not checked for JSON.
    QTest::newRow("2xx non-JSON as sent")
        << Form::table << 201 << QByteArray("not json") << 0 << 5000 << true << Kind::server << ""
        << "";
    // The limit is inclusive: 4096 bytes pass, while the 4097 of the next row fail.
    QTest::newRow("body at the cap") << Form::auth << 200 << QByteArray(int(cap), ' ') << 0 << 5000 << true
                                     << Kind::server << ""
                                     << "";
    // The cap holds whatever the status, and nothing of the body is read.
    QTest::newRow("body one past the cap")
        << Form::auth << 200 << QByteArray(int(cap) + 1, ' ') << 0 << 5000 << false << Kind::network << tooLarge << "";
    // The body is 10 + 4096 + 2 = 4108 bytes of valid JSON. Had it been read, the kind would be
    // server and the description the run of x's.
    QTest::newRow("error body past the cap")
        << Form::function << 500 << QByteArray(R"({"error":")" + QByteArray(int(cap), 'x') + R"("})") << 0 << 5000
        << false << Kind::network << tooLarge << "";
    // Delay and time-out lie far apart here (1500 against 300 ms) and in the next row (100 against
    // 3000 ms), so a slow machine does not change the result.
    QTest::newRow("late past the time-out")
        << Form::auth << 200 << json << 1500 << 300 << false << Kind::network << timedOut << "";
    QTest::newRow("late within the time-out") << Form::auth << 200 << json << 100 << 3000 << true << Kind::server << ""
                                              << "";

    // The auth server: message over msg over error_description; error_code over code.
    QTest::newRow("auth versioned") << Form::auth << 422
                                    << QByteArray(R"({"code":"weak_password","message":"Password too short"})") << 0
                                    << 5000 << false << Kind::server << "Password too short"
                                    << "weak_password";
    // With neither message nor msg present, error_description is used. The error field is not
    // taken as a code, so none is expected.
    QTest::newRow("auth description") << Form::auth << 400
                                      << QByteArray(R"({"error":"invalid_grant","error_description":"expired"})") << 0
                                      << 5000 << false << Kind::server << "expired"
                                      << "";
    // The table server reads no error_description.
    QTest::newRow("table description unread") << Form::table << 400 << QByteArray(R"({"error_description":"d"})") << 0
                                              << 5000 << false << Kind::server << "bad request"
                                              << "";
    QTest::newRow("table row conflict")
        << Form::table << 409
        << QByteArray(R"({"code":"23505","details":"Key exists","hint":null,"message":"duplicate key value"})") << 0
        << 5000 << false << Kind::server << "duplicate key value"
        << "23505";
    // Functions: error over message; a code only when it is text.
    QTest::newRow("function error and code")
        << Form::function << 400 << QByteArray(R"({"error":"Bad voice","message":"m","code":"invalid_voice"})") << 0
        << 5000 << false << Kind::server << "Bad voice"
        << "invalid_voice";
    QTest::newRow("function message, numeric code")
        << Form::function << 503 << QByteArray(R"({"message":"Upstream busy","code":503})") << 0 << 5000 << false
        << Kind::server << "Upstream busy"
        << "";
    // The msg field is not read for a function, so the text falls back to that of status 401.
    QTest::newRow("function auth-shaped body") << Form::function << 401 << QByteArray(R"({"msg":"Invalid JWT"})") << 0
                                               << 5000 << false << Kind::server << "unauthorized"
                                               << "";
    // Unreadable bodies give the status's own text.
    QTest::newRow("html page") << Form::auth << 502 << QByteArray("<html>Bad gateway</html>") << 0 << 5000 << false
                               << Kind::server << "bad gateway"
                               << "";
    // This parses as JSON but is no object, so it has no fields to read and counts as unreadable.
    QTest::newRow("JSON array") << Form::table << 500 << QByteArray("[]") << 0 << 5000 << false << Kind::server
                                << "internal server error"
                                << "";
    QTest::newRow("empty 429") << Form::function << 429 << QByteArray() << 0 << 5000 << false << Kind::server
                               << "too many requests"
                               << "";
}

void SupabaseHttpExchangeTest::answers()
{
    QFETCH(SupabaseHttpExchange::ErrorBody, form);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, delayMs);
    QFETCH(int, timeoutMs);
    QFETCH(bool, succeeds);
    QFETCH(SupabaseAuthError::Kind, kind);
    QFETCH(QString, description);
    QFETCH(QString, code);

    // The content type follows the body's first character, so plain text and an empty body also go
    // out as JSON.
    m_backend->forceAnswer("POST", probe, status, body, 1,
        body.startsWith('<') ? QByteArray("text/html") : QByteArray("application/json"));
    if (delayMs > 0)
        m_backend->delayAnswers("POST", probe, delayMs);
    auto subject = exchange(std::chrono::milliseconds(timeoutMs));
    const Outcome outcome = taskwait::outcome<SupabaseAuthError>(subject.call(probeCall(form)));

    // Exactly one request also means that neither a time-out nor an error answer leads to a second
    // try.
    QCOMPARE(m_backend->requests(probe).size(), 1);
    if (succeeds) {
        // The conditional keeps the message from reading an error that is absent.
        QVERIFY2(!outcome.error, qPrintable(outcome.error ? outcome.error->description() : QString()));
        QCOMPARE(*outcome.value, body);
        return;
    }
    QVERIFY(outcome.error);
    QCOMPARE(outcome.error->kind(), kind);
    QCOMPARE(outcome.error->description(), description);
    // A missing code and an empty one compare equal here.
    QCOMPARE(outcome.error->code().value_or(QString()), code);
    // Network failures are not held to a status: the row one byte past the cap was answered with
    // 200.
    if (kind == SupabaseAuthError::Kind::server)
        QCOMPARE(outcome.error->status(), status);
}

void SupabaseHttpExchangeTest::failuresBeforeAnything()
{
    // An address that does not parse is refused before anything is sent.
    auto broken = exchange(5000ms, QStringLiteral("http://[broken"));
    const Outcome unparsed = taskwait::outcome<SupabaseAuthError>(
        broken.auth(QStringLiteral("resend"), "POST", std::nullopt, std::nullopt));
    QVERIFY(unparsed.error);
    QCOMPARE(unparsed.error->kind(), SupabaseAuthError::Kind::invalidResponse);

    // Without its network manager the exchange fails as the network, and sends nothing.
    auto orphan = exchange();
    // The exchange was built with a live manager that is now destroyed, so it must notice the loss
    // itself instead of using a stale pointer.
    m_network.reset();
    const Outcome gone = taskwait::outcome<SupabaseAuthError>(
        orphan.auth(QStringLiteral("resend"), "POST", std::nullopt, std::nullopt));
    QVERIFY(gone.error);
    QCOMPARE(gone.error->kind(), SupabaseAuthError::Kind::network);
    QCOMPARE(gone.error->description(), QStringLiteral("Network access is not available"));
    // Nothing clears the record between the two halves, so this check covers the unparsable
    // address as well.
    QVERIFY(m_backend->requests().isEmpty());
}

// No display is needed, but the application object is, for networking and for the nested event
// loop that waits on each task.
QTEST_GUILESS_MAIN(SupabaseHttpExchangeTest)
#include "SupabaseHttpExchangeTest.moc"
