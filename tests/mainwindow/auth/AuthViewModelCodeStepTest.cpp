// The sign-in screen's code step on the real account manager talking to the local backend double
// over 127.0.0.1, with a manual clock and main queue: the code filter, sign-up with and without the
// e-mail code, the resend cooldown and its countdown, going back to change the address, and the
// actions a running account call disables.

#include "AuthViewModelRig.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class AuthViewModelCodeStepTest : public QObject, protected AuthViewModelRig
{
    Q_OBJECT

private Q_SLOTS:
    void init() { start(); }
    void cleanup() { stop(); }

    void codeFilter_data();
    void codeFilter();
    void codeEditClearsMessagesEvenWhenUnchanged();
    void signUpWithCodeThenWrongThenRightCode();
    void signUpAnsweredWithSessionSkipsTheCode();
    void resendCooldownCountdownAndRestart();
    void resendFailureKeepsTheCooldown();
    void countdownTicksOnlyWhileShownAndConfirming();
    void changeEmailKeepsTheCooldown();
    void busyStateDisablesTheActions();
};

void AuthViewModelCodeStepTest::codeFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("canVerify");

    QTest::newRow("six ASCII digits") << "123456"
                                      << "123456" << true;
    QTest::newRow("five digits") << "12345"
                                 << "12345" << false;
    QTest::newRow("more than six") << "12345678"
                                   << "123456" << true;
    QTest::newRow("eight digits mixed with letters") << "1a2b3c4d5e6f7g8"
                                                     << "123456" << true;
    QTest::newRow("dash groups") << "123-456"
                                 << "123456" << true;
    QTest::newRow("spaced groups") << " 12 34 56 "
                                   << "123456" << true;
    QTest::newRow("Arabic-Indic") << QString::fromUtf8("٠١٢٣٤٥٦") << QString::fromUtf8("٠١٢٣٤٥") << true;
    QTest::newRow("Devanagari") << QString::fromUtf8("१२३-४५६") << QString::fromUtf8("१२३४५६") << true;
    // Mathematical bold digits are decimal digits beyond the BMP: each is one character of two
    // UTF-16 units, kept whole and counted once.
    QTest::newRow("mathematical bold, with ASCII")
        << QString::fromUtf8("𝟏𝟐𝟑456") << QString::fromUtf8("𝟏𝟐𝟑456") << true;
    QTest::newRow("seven mathematical bold") << QString::fromUtf8("𝟎𝟏𝟐𝟑𝟒𝟓𝟔") << QString::fromUtf8("𝟎𝟏𝟐𝟑𝟒𝟓") << true;
    QTest::newRow("a lone surrogate is no digit") << QString(QChar(0xD835)) + QStringLiteral("12") << "12" << false;
    // Every number counts, not only decimal digits: letter numbers (Nl) and other numbers (No).
    QTest::newRow("fractions, superscripts, Roman numerals")
        << QString::fromUtf8("a½b²Ⅻ③c٣") << QString::fromUtf8("½²Ⅻ③٣") << false;
    QTest::newRow("six numbers of four kinds")
        << QString::fromUtf8("1-²-Ⅻ-③-½-٣-9") << QString::fromUtf8("1²Ⅻ③½٣") << true;
    // Beyond the Basic Multilingual Plane: Aegean numbers (No) and a Gothic letter number (Nl).
    QTest::newRow("numbers beyond the BMP") << QString::fromUtf8("𐄇𐍁1234") << QString::fromUtf8("𐄇𐍁1234") << true;
    // Letters and punctuation that look like numbers are not numbers.
    QTest::newRow("letters and signs") << QString::fromUtf8("abcdefOoIl#%") << "" << false;
}

void AuthViewModelCodeStepTest::codeFilter()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(bool, canVerify);

    AuthViewModel &model = makeModel();
    QSignalSpy verifyChanges(&model, &AuthViewModel::canVerifyCodeChanged);
    model.setConfirmationCode(typed);
    QCOMPARE(model.confirmationCode(), kept);
    QCOMPARE(model.canVerifyCode(), canVerify);
    QCOMPARE(verifyChanges.size(), canVerify ? 1 : 0);
    QCOMPARE(AuthViewModel::filteredCode(typed), kept);
}

void AuthViewModelCodeStepTest::codeEditClearsMessagesEvenWhenUnchanged()
{
    QVERIFY(enterCodeStep(QStringLiteral("clear@example.org")));
    AuthViewModel &model = *m_model;
    model.setConfirmationCode(QStringLiteral("000000"));
    model.verifyConfirmationCode();
    settle();
    QVERIFY(model.hasError());

    // A letter typed after the six digits changes nothing in the code, yet clears the row, and the
    // field is told to show the filtered text again.
    QSignalSpy codeChanges(&model, &AuthViewModel::confirmationCodeChanged);
    model.setConfirmationCode(QStringLiteral("000000x"));
    QCOMPARE(model.confirmationCode(), QStringLiteral("000000"));
    QVERIFY(!model.hasError());
    QCOMPARE(model.errorMessage(), QString());
    QCOMPARE(codeChanges.size(), 1);
}

void AuthViewModelCodeStepTest::signUpWithCodeThenWrongThenRightCode()
{
    const QString typed = QStringLiteral("  New.User@Example.org ");
    const QString address = QStringLiteral("new.user@example.org");
    AuthViewModel &model = makeModel();
    model.setShown(true);
    QSignalSpy focus(&model, &AuthViewModel::focusedFieldChanged);
    QVERIFY(enterCodeStep(typed));

    QCOMPARE(model.confirmationEmail(), address);
    QCOMPARE(model.confirmationCode(), QString());
    QVERIFY(!model.hasNotice());
    QVERIFY(!model.hasError());
    QCOMPARE(model.resendAvailableAt(), m_clock->now().addSecs(60));
    QCOMPARE(model.focusedFieldName(), QStringLiteral("code"));
    QVERIFY(!focus.isEmpty());
    QCOMPARE(model.resendRemainingSeconds(), 60);
    QCOMPARE(model.resendTitle(), QStringLiteral("Resend in 60s"));
    QVERIFY(!model.resendEnabled());
    QCOMPARE(model.texts().instructionText,
        QStringLiteral("Enter the six-digit code sent to ") + address
            + QStringLiteral(". You will enter Quenlith immediately after confirmation."));
    // The form behind the step stays as it was.
    QVERIFY(model.isSignup());
    QVERIFY(model.acceptedTerms());
    QCOMPARE(model.password(), QStringLiteral("long enough"));
    QCOMPARE(model.email(), typed);

    const QString code = m_backend->pendingCode(address).value_or(QString());
    QCOMPARE(code.size(), 6);
    const QString wrong = code == u"111111" ? QStringLiteral("222222") : QStringLiteral("111111");
    model.setConfirmationCode(wrong);
    model.verifyConfirmationCode();
    settle();
    QCOMPARE(model.errorMessage(), QStringLiteral("The code is incorrect or expired. Check it or request a new one."));
    QCOMPARE(model.confirmationCode(), wrong);
    QVERIFY(!m_auth->isAuthenticated());

    // A pasted code in dash groups.
    model.setConfirmationCode(code.left(3) + u'-' + code.mid(3));
    QVERIFY(!model.hasError());
    QCOMPARE(model.confirmationCode(), code);
    model.verifyConfirmationCode();
    settle();
    QVERIFY(m_auth->isAuthenticated());
    QCOMPARE(m_auth->user()->email, address);
    QVERIFY(!model.hasError());
}

void AuthViewModelCodeStepTest::signUpAnsweredWithSessionSkipsTheCode()
{
    m_backend->setEmailConfirmationRequired(false);
    AuthViewModel &model = makeModel();
    model.switchMode();
    model.toggleConsent();
    model.setEmail(QStringLiteral("instant@example.org"));
    model.setPassword(QStringLiteral("long enough"));
    model.submit();
    settle();
    QVERIFY(m_auth->isAuthenticated());
    QVERIFY(!model.isConfirming());
    QVERIFY(!model.hasError());
    QVERIFY(model.focusedField() != AuthViewModel::Field::code);
}

void AuthViewModelCodeStepTest::resendCooldownCountdownAndRestart()
{
    const QString address = QStringLiteral("cool@example.org");
    AuthViewModel &model = makeModel();
    model.setShown(true);
    QVERIFY(enterCodeStep(address));
    const QDateTime availableAt = model.resendAvailableAt();

    QStringList titles {model.resendTitle()};
    for (int second = 1; second < 60; ++second) {
        m_scheduler->advance(1s);
        titles << model.resendTitle();
    }
    QCOMPARE(titles.first(), QStringLiteral("Resend in 60s"));
    QCOMPARE(titles.at(18), QStringLiteral("Resend in 42s"));
    QCOMPARE(titles.last(), QStringLiteral("Resend in 1s"));
    QCOMPARE(titles.size(), 60);
    QCOMPARE(titles.removeDuplicates(), 0);
    // The Russian countdown puts the number between its words.
    model.chooseLanguage(QStringLiteral("ru"));
    QCOMPARE(model.resendTitle(), QString::fromUtf8("Повторить через 1 с"));
    model.chooseLanguage(QStringLiteral("en"));

    // One second short of the end nothing is sent.
    QVERIFY(!model.resendEnabled());
    model.resendConfirmationCode();
    QVERIFY(!m_auth->isWorking());
    QCOMPARE(requestCount(QStringLiteral("/auth/v1/resend")), 0);

    // The moment itself counts as available.
    m_scheduler->advance(1s);
    QCOMPARE(m_clock->now(), availableAt);
    QCOMPARE(model.resendRemainingSeconds(), 0);
    QCOMPARE(model.resendTitle(), QStringLiteral("Send again"));
    QVERIFY(model.resendEnabled());
    model.chooseLanguage(QStringLiteral("ru"));
    QCOMPARE(model.resendTitle(), QString::fromUtf8("Отправить снова"));
    model.chooseLanguage(QStringLiteral("en"));

    model.setConfirmationCode(QStringLiteral("12"));
    // The cooldown starts again when the answer arrives, not when the request leaves.
    m_backend->delayAnswers("POST", QStringLiteral("/auth/v1/resend"), 150);
    model.resendConfirmationCode();
    QVERIFY(m_auth->isWorking());
    QVERIFY(!model.resendEnabled());
    m_scheduler->advance(5s);
    settle();
    QCOMPARE(requestCount(QStringLiteral("/auth/v1/resend")), 1);
    QVERIFY(m_backend->pendingCode(address).has_value());
    QCOMPARE(model.resendAvailableAt(), availableAt.addSecs(5 + 60));
    QCOMPARE(model.confirmationNotice(), QStringLiteral("A new code was sent. Check your inbox and spam folder."));
    QCOMPARE(model.confirmationCode(), QString());
    QCOMPARE(model.focusedFieldName(), QStringLiteral("code"));
    QCOMPARE(model.resendTitle(), QStringLiteral("Resend in 60s"));
    m_scheduler->advance(1s);
    QCOMPARE(model.resendTitle(), QStringLiteral("Resend in 59s"));

    // A second resend during the new cooldown is refused again.
    model.resendConfirmationCode();
    QCOMPARE(requestCount(QStringLiteral("/auth/v1/resend")), 1);

    // Typing in the code field removes the notice.
    model.setConfirmationCode(QStringLiteral("1"));
    QVERIFY(!model.hasNotice());
}

void AuthViewModelCodeStepTest::resendFailureKeepsTheCooldown()
{
    AuthViewModel &model = makeModel();
    model.setShown(true);
    QVERIFY(enterCodeStep(QStringLiteral("fail@example.org")));
    m_scheduler->advance(60s);
    const QDateTime availableAt = model.resendAvailableAt();
    m_backend->forceAnswer("POST", QStringLiteral("/auth/v1/resend"), 429,
        R"({"code":"over_email_send_rate_limit","message":"For security purposes, you can only request this after 31 seconds. Too many requests"})");
    model.resendConfirmationCode();
    settle();
    QCOMPARE(model.errorMessage(), QStringLiteral("Too many attempts. Try again later."));
    QVERIFY(!model.hasNotice());
    QCOMPARE(model.resendAvailableAt(), availableAt);
    QVERIFY(model.resendEnabled());
    QCOMPARE(model.resendTitle(), QStringLiteral("Send again"));
}

void AuthViewModelCodeStepTest::countdownTicksOnlyWhileShownAndConfirming()
{
    AuthViewModel &model = makeModel();
    // Not shown: the step appears with its count, but nothing is scheduled.
    QVERIFY(enterCodeStep(QStringLiteral("hidden@example.org")));
    QCOMPARE(model.resendRemainingSeconds(), 60);
    QCOMPARE(m_scheduler->pendingCount(), 0);

    // Shown later, at an odd moment: the count is taken at once and then follows whole seconds.
    m_clock->advance(10'300ms);
    QSignalSpy resend(&model, &AuthViewModel::resendChanged);
    model.setShown(true);
    QCOMPARE(model.resendRemainingSeconds(), 50);
    QVERIFY(!resend.isEmpty());
    QCOMPARE(m_scheduler->pendingCount(), 1);
    m_scheduler->advance(699ms);
    QCOMPARE(model.resendRemainingSeconds(), 50);
    m_scheduler->advance(1ms);
    QCOMPARE(model.resendRemainingSeconds(), 49);

    model.setShown(false);
    QCOMPARE(m_scheduler->pendingCount(), 0);
    model.setShown(true);
    QCOMPARE(m_scheduler->pendingCount(), 1);
    model.changeEmail();
    QCOMPARE(m_scheduler->pendingCount(), 0);

    // The work already handed to the queue does nothing once the model is gone.
    QVERIFY(enterCodeStep(QStringLiteral("hidden@example.org")));
    QCOMPARE(m_scheduler->pendingCount(), 1);
    m_model.reset();
    m_scheduler->advance(2s);
    QCOMPARE(m_scheduler->pendingCount(), 0);
}

void AuthViewModelCodeStepTest::changeEmailKeepsTheCooldown()
{
    AuthViewModel &model = makeModel();
    model.setShown(true);
    QVERIFY(enterCodeStep(QStringLiteral("change@example.org")));
    m_scheduler->advance(20s);
    model.setConfirmationCode(QStringLiteral("000000"));
    model.verifyConfirmationCode();
    settle();
    QVERIFY(model.hasError());
    const QDateTime availableAt = model.resendAvailableAt();

    model.changeEmail();
    QVERIFY(!model.isConfirming());
    QVERIFY(model.isSignup());
    QCOMPARE(model.email(), QStringLiteral("change@example.org"));
    QCOMPARE(model.password(), QStringLiteral("long enough"));
    QVERIFY(model.acceptedTerms());
    QCOMPARE(model.confirmationCode(), QString());
    QVERIFY(!model.hasError());
    QVERIFY(!model.hasNotice());
    QCOMPARE(model.resendAvailableAt(), availableAt);
    QCOMPARE(model.focusedFieldName(), QStringLiteral("email"));
}

void AuthViewModelCodeStepTest::busyStateDisablesTheActions()
{
    AuthViewModel &model = makeModel();
    model.setShown(true);
    QVERIFY(enterCodeStep(QStringLiteral("busy@example.org")));
    m_scheduler->advance(60s);
    model.setConfirmationCode(QStringLiteral("000000"));
    QVERIFY(model.canVerifyCode());
    QVERIFY(model.resendEnabled());
    QCOMPARE(model.texts().confirmTitle, QStringLiteral("CONFIRM AND ENTER"));

    QSignalSpy working(&model, &AuthViewModel::isWorkingChanged);
    QSignalSpy verify(&model, &AuthViewModel::canVerifyCodeChanged);
    m_backend->delayAnswers("POST", QStringLiteral("/auth/v1/verify"), 200);
    model.verifyConfirmationCode();
    QVERIFY(model.isWorking());
    QCOMPARE(working.size(), 1);
    QVERIFY(!model.canVerifyCode());
    QCOMPARE(verify.size(), 1);
    QVERIFY(!model.resendEnabled());
    // Disabled only: it still looks like the link it is once the call ends.
    QVERIFY(model.resendOffered());
    QCOMPARE(model.texts().confirmTitle, QStringLiteral("VERIFYING"));
    QCOMPARE(model.texts().submitTitle, QStringLiteral("CONNECTING"));
    model.resendConfirmationCode();
    model.verifyConfirmationCode();
    settle();
    QCOMPARE(requestCount(QStringLiteral("/auth/v1/resend")), 0);
    QCOMPARE(requestCount(QStringLiteral("/auth/v1/verify")), 1);
    QVERIFY(model.canVerifyCode());
    QCOMPARE(model.texts().confirmTitle, QStringLiteral("CONFIRM AND ENTER"));

    // The log-in form is disabled while the manager works.
    model.switchMode();
    model.setPassword(knownPassword);
    model.setEmail(knownEmail);
    QVERIFY(model.canSubmit());
    m_backend->delayAnswers("POST", QStringLiteral("/auth/v1/token"), 200);
    model.submit();
    QVERIFY(!model.canSubmit());
    model.submit();
    settle();
    QCOMPARE(requestCount(QStringLiteral("/auth/v1/token")), 1);
}

QTEST_MAIN(AuthViewModelCodeStepTest)
#include "AuthViewModelCodeStepTest.moc"
