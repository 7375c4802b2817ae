// Which failure of an account operation reads as which text: the backend's known messages by
// their words in either letter case, the first rule that holds winning, the connection text for any
// other backend failure, and any other failure's own words unchanged.

#include "account/AuthErrorWording.h"
#include "account/SupabaseAuthError.h"

#include <QTest>

#include <stdexcept>

namespace {

// What the backend double and the manager make of a thrown error, without the network.
SupabaseAuthError backendError(const QString &message)
{
    // The code and the status 400 are the same for every backend row, so only the message and the
    // language can make two rows differ.
    return SupabaseAuthError::server(message, QStringLiteral("some_code"), 400);
}

} // namespace

class AuthErrorWordingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs the two slots by the _data suffix and runs humanizedRules once for each row;
    // renaming just one of them breaks the pairing.
    void humanizedRules_data();
    void humanizedRules();
};

void AuthErrorWordingTest::humanizedRules_data()
{
    QTest::addColumn<bool>("backend");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("expected");

    // Texts that several rows expect are kept here once; the others stand in their own row.
    const QString credentials = QStringLiteral("Incorrect email or password.");
    const QString code = QStringLiteral("The code is incorrect or expired. Check it or request a new one.");
    const QString connection = QStringLiteral("Could not connect to your account. Check your details and connection.");
    // The number that opens a row name is the rule expected to win. The odd capitals here show
    // that matching ignores letter case.
    QTest::newRow("1, capital letters") << true << "INVALID Login Credentials" << false << credentials;
    QTest::newRow("1, Russian") << true << "Invalid login credentials" << true
                                << QString::fromUtf8("Неверный email или пароль.");
    QTest::newRow("2") << true << "Email not confirmed" << false
                       << QStringLiteral("Confirm your email using the link we sent.");
    QTest::newRow("3, already registered")
        << true << "User already registered" << false << QStringLiteral("An account with this email already exists.");
    QTest::newRow("3, user already exists")
        << true << "A user already exists" << true << QString::fromUtf8("Аккаунт с таким email уже существует.");
    QTest::newRow("4, rate limit") << true << "Email rate limit exceeded" << false
                                   << QStringLiteral("Too many attempts. Try again later.");
    QTest::newRow("4, too many") << true << "Too Many Requests" << true
                                 << QString::fromUtf8("Слишком много попыток. Повторите позже.");
    QTest::newRow("5, token has expired") << true << "Token has expired or is invalid" << false << code;
    QTest::newRow("5, token is invalid") << true << "token is invalid" << false << code;
    QTest::newRow("5, otp expired") << true << "OTP expired" << false << code;
    // This message has words of two rules: "Invalid OTP" fits rule 5, "password" with "short" fits
    // rule 6. The code text is expected, so testing rule 6 first would fail this row.
    QTest::newRow("5 before 6") << true << "Invalid OTP: password too short" << false << code;
    // The backend's "6" does not reach the user: the expected text names 8 characters, so the
    // message is replaced and not quoted.
    QTest::newRow("6, least") << true << "Password should be at least 6 characters." << false
                              << QStringLiteral("Password must contain at least 8 characters.");
    QTest::newRow("6, short") << true << "password is too SHORT" << true
                              << QString::fromUtf8("Пароль должен содержать минимум 8 символов.");
    // "password" without "least" or "short" is not enough for rule 6, and the message falls
    // through to the connection text.
    QTest::newRow("password alone is rule 7") << true << "Password is weak" << false << connection;
    QTest::newRow("7, other backend text") << true << "Internal Server Error" << false << connection;
    QTest::newRow("7, Russian") << true << "Connection refused" << true
                                << QString::fromUtf8(
                                       "Не удалось подключиться к аккаунту. Проверьте данные и интернет.");
    // With backend false the fallback is the error's own text, letter case kept, and the language
    // makes no difference.
    QTest::newRow("8, own letter case") << false << "Disk Full On /Home" << false << "Disk Full On /Home";
    QTest::newRow("8, same in Russian") << false << "Disk Full On /Home" << true << "Disk Full On /Home";
    // The known words are looked for in errors of other types too: "Rate Limit" reads as rule 4
    // here, before the own-text fallback is reached.
    QTest::newRow("foreign error with known words")
        << false << "Rate Limit hit" << false << QStringLiteral("Too many attempts. Try again later.");
}

void AuthErrorWordingTest::humanizedRules()
{
    QFETCH(bool, backend);
    QFETCH(QString, description);
    QFETCH(bool, russian);
    QFETCH(QString, expected);

    // The two branches throw nothing; they pass errors of different types, which is what separates
    // the connection fallback (rule 7) from the own-words fallback (rule 8).
    if (backend)
        QCOMPARE(AuthErrorWording::humanized(backendError(description), russian), expected);
    else
        QCOMPARE(AuthErrorWording::humanized(std::runtime_error(description.toStdString()), russian), expected);
}

QTEST_GUILESS_MAIN(AuthErrorWordingTest)
#include "AuthErrorWordingTest.moc"
