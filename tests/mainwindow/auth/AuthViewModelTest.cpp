// The sign-in screen's model on the real account manager talking to the local backend double over
// 127.0.0.1 (session item in memory), with a recording URL opener: the rules that enable the
// buttons, the failures in the user's words, signing in, the mode switch, the focus chain, the
// consent box, the language switch and the legal links. The code step has its own test.

#include "AuthViewModelRig.h"
#include "account/AppLinks.h"
#include "account/AuthKeychain.h"
#include "engine/EngineSettings.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace std::chrono_literals;

// Each test function and each data row gets a fresh rig: Qt Test calls `init` and `cleanup` around
// every row. The `_data` functions run before `init`, so they may use constants such as
// `knownEmail` but none of the rig's objects.
class AuthViewModelTest : public QObject, protected AuthViewModelRig
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init() { start(); }
    void cleanup() { stop(); }

    void canSubmit_data();
    void canSubmit();
    void backendFailuresInTheUsersWords_data();
    void backendFailuresInTheUsersWords();
    void logInSucceedsOrKeepsTheInput();
    void aStoredSignInTheBackendRefusedIsExplained_data();
    void aStoredSignInTheBackendRefusedIsExplained();
    void aSignInNoKeyringCanKeepSaysWhatIsMissing_data();
    void aSignInNoKeyringCanKeepSaysWhatIsMissing();
    void switchModeResetsAllButTheEmail();
    void focusChainAndReturnKeys();
    void consentGuardAndToggle();
    void animatedActionsAnnounceTheirAnimation();
    void languageSwitchChangesEveryTextAndStores();
    void consentTextAndLinks();
    void destroyedWhileAnOperationRuns();
};

void AuthViewModelTest::initTestCase()
{
    // Legal pages under a path with a character that HTML must escape; read once, on first use.
    qputenv("QUENLITH_WEBSITE_URL", "https://legal.example.org/a&b/");
    // Reading the address here, right after the variable is set, fixes it for the link tests; a
    // failure here keeps Qt Test from running the other tests at all. The base's closing slash is
    // not doubled: `a&b/` plus `privacy`.
    QCOMPARE(AppLinks::privacyURL().toString(), QStringLiteral("https://legal.example.org/a&b/privacy"));
}

// ---- rules ---------------------------------------------------------------------------------------

void AuthViewModelTest::canSubmit_data()
{
    QTest::addColumn<bool>("signup");
    QTest::addColumn<bool>("consent");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("expected");

    const QString eight = QStringLiteral("12345678");
    const QString at = QStringLiteral("user@example.org");
    QTest::newRow("8 characters") << false << false << at << eight << true;
    QTest::newRow("7 characters") << false << false << at << QStringLiteral("1234567") << false;
    // Counted as the user sees them, not as UTF-16 units or code points.
    QTest::newRow("7 with a combining accent (8 units)")
        << false << false << at << QStringLiteral("cafe\u0301ab") + QStringLiteral("c") << false;
    // Six letters and one thumb make 7 visible characters, but the thumb is two code points of two
    // UTF-16 units each: 8 code points, 10 units. Counting either would enable the button too
    // early.
    QTest::newRow("7 with a skin-tone emoji (10 units)")
        << false << false << at << QStringLiteral("пароль") + QString::fromUtf8("👍🏽") << false;
    // The family is three people and two joiners, the flag two regional letters: 7 code points
    // that show as 2 characters. With six digits that makes exactly 8, where code points would
    // give 13.
    QTest::newRow("8 with a family emoji and a flag")
        << false << false << at << QString::fromUtf8("👨‍👩‍👧🇷🇺") + QStringLiteral("123456") << true;
    QTest::newRow("only @") << false << false << QStringLiteral("@") << eight << true;
    QTest::newRow("leading blanks") << false << false << QStringLiteral("   user@example.org") << eight << true;
    QTest::newRow("no @") << false << false << QStringLiteral("user.example.org") << eight << false;
    QTest::newRow("empty") << false << false << QString() << QString() << false;
    QTest::newRow("sign-up without consent") << true << false << at << eight << false;
    QTest::newRow("sign-up with consent") << true << true << at << eight << true;
    QTest::newRow("sign-up with consent, 7 characters") << true << true << at << QStringLiteral("1234567") << false;
    QTest::newRow("log-in ignores a ticked box") << false << true << at << eight << true;
}

void AuthViewModelTest::canSubmit()
{
    QFETCH(bool, signup);
    QFETCH(bool, consent);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, expected);

    AuthViewModel &model = makeModel();
    QVERIFY(!model.canSubmit());
    QSignalSpy changes(&model, &AuthViewModel::canSubmitChanged);
    // The mode goes first because a switch clears the consent box, so a tick made before it would
    // be lost.
    if (signup)
        model.switchMode();
    if (consent)
        model.toggleConsent();
    model.setEmail(email);
    model.setPassword(password);
    QCOMPARE(model.canSubmit(), expected);
    // The signal reports a change of the value, not each edit. In the first row the e-mail alone
    // leaves it false and the password turns it true: one signal. Rows that end false must stay
    // silent throughout.
    QCOMPARE(changes.size(), expected ? 1 : 0);
}

void AuthViewModelTest::backendFailuresInTheUsersWords_data()
{
    QTest::addColumn<bool>("signup");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    // A status of 0 means no forced answer: the backend double then judges the request by its own
    // users.
    QTest::addColumn<int>("forcedStatus");
    QTest::addColumn<QByteArray>("forcedBody");
    QTest::addColumn<QString>("expected");

    const QString connection = QStringLiteral("Could not connect to your account. Check your details and connection.");
    QTest::newRow("wrong password") << false << knownEmail << "wrong password" << 0 << QByteArray()
                                    << "Incorrect email or password.";
    QTest::newRow("unconfirmed account") << false << "pending@example.org"
                                         << "pending password" << 0 << QByteArray()
                                         << "Confirm your email using the link we sent.";
    QTest::newRow("existing account") << true << knownEmail << "another password" << 0 << QByteArray()
                                      << "An account with this email already exists.";
    QTest::newRow("rate limit") << true << "new@example.org"
                                << "new password" << 429
                                << QByteArray(
                                       R"({"code":"over_email_send_rate_limit","message":"email rate limit exceeded"})")
                                << "Too many attempts. Try again later.";
    // The backend's text speaks of 6 characters, while the user must read the app's own minimum of
    // 8, so the raw message must not be passed on.
    QTest::newRow("weak password")
        << true << "new@example.org"
        << "new password" << 422
        << QByteArray(R"({"code":"weak_password","message":"Password should be at least 6 characters."})")
        << "Password must contain at least 8 characters.";
    QTest::newRow("server error without text")
        << false << knownEmail << knownPassword << 500 << QByteArray("{}") << connection;
    // A success status alone is not enough: the body is valid JSON but an array, not a session, so
    // the sign-in fails with the general connection message.
    QTest::newRow("unreadable answer") << false << knownEmail << knownPassword << 200 << QByteArray("[1, 2]")
                                       << connection;
}

void AuthViewModelTest::backendFailuresInTheUsersWords()
{
    QFETCH(bool, signup);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(int, forcedStatus);
    QFETCH(QByteArray, forcedBody);
    QFETCH(QString, expected);

    // The false marks the account as unconfirmed, which the second row needs; the other rows use
    // different addresses and are not touched by it.
    m_backend->addUser(QStringLiteral("pending@example.org"), QStringLiteral("pending password"), false);
    // The forced answer has to sit on the endpoint the mode will call: sign-up posts to `signup`,
    // log-in to `token`.
    if (forcedStatus != 0)
        m_backend->forceAnswer("POST", signup ? QStringLiteral("/auth/v1/signup") : QStringLiteral("/auth/v1/token"),
            forcedStatus, forcedBody);
    AuthViewModel &model = makeModel();
    // The language is set before submitting, since a message stays in the language it was written
    // in.
    model.chooseLanguage(QStringLiteral("en"));
    if (signup) {
        model.switchMode();
        model.toggleConsent();
    }
    model.setEmail(email);
    model.setPassword(password);
    model.submit();
    settle();
    QCOMPARE(model.errorMessage(), expected);
    QVERIFY(model.hasError());
    QVERIFY(!m_auth->isAuthenticated());
    QVERIFY(!model.isConfirming());
}

// ---- flows ---------------------------------------------------------------------------------------

void AuthViewModelTest::aStoredSignInTheBackendRefusedIsExplained_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<UILanguage>("language");
    QTest::addColumn<QString>("message");
    QTest::newRow("refused, in Russian") << "refused" << UILanguage::ru
                                         << QStringLiteral("Сессия истекла, войдите снова.");
    QTest::newRow("refused, in English") << "refused" << UILanguage::en
                                         << QStringLiteral("Your session has ended. Please sign in again.");
    QTest::newRow("nothing stored") << "" << UILanguage::ru << QString();
}

// `start` has already run one manager on an empty keychain, so the test fills the keychain and
// builds a second one, whose start-up restore then fails. The message must reach a screen that was
// there during the restore and one made later.
void AuthViewModelTest::aStoredSignInTheBackendRefusedIsExplained()
{
    QFETCH(QString, stored);
    QFETCH(UILanguage, language);
    QFETCH(QString, message);
    if (!stored.isEmpty()) {
        // Expired, and its refresh token already spent: the restore's refresh is refused.
        const QString id = m_backend->addUser(QStringLiteral("stored@example.com"), QStringLiteral("secret words"));
        // The expiry lies 100 seconds before the manual clock's present, and the manager reads the
        // same clock, so the access token cannot be used as it is and a refresh has to be tried.
        const auto tokens = m_backend->issueTokens(id, m_clock->now().addSecs(-100));
        m_backend->revokeRefreshTokens();
        m_keychain.data = StoredAuthSession {tokens.accessToken, tokens.refreshToken, tokens.expiresAt,
            SupabaseUser {id, QStringLiteral("stored@example.com"), std::nullopt,
                std::nullopt}}.encode();
    }
    // There is no screen yet to choose a language on, so it is set on the engine model, which the
    // rig's interface language follows.
    m_fixture->model->setUiLanguage(language);
    // The screen made before the restore ends, as the main window's is, and after it.
    m_auth = std::make_unique<SupabaseAuthManager>(nullptr, &m_keychain, m_clock.get(),
        SupabaseAuthManager::Settings {m_backend->baseURL(), m_backend->publishableKey()});
    // The manager is made directly because `makeAuth` would wait until the restore is over; here
    // the screen has to exist first and hear of the outcome.
    AuthViewModel &model = makeModel();
    QVERIFY(QTest::qWaitFor([this] { return !m_auth->isCheckingSession(); }, 5000));
    QVERIFY(!m_auth->isAuthenticated());
    QCOMPARE(model.errorMessage(), message);
    // The second screen hears no signal from the restore, so it must find the reason in what the
    // manager still holds.
    m_model.reset();
    QCOMPARE(makeModel().errorMessage(), message);
}

void AuthViewModelTest::aSignInNoKeyringCanKeepSaysWhatIsMissing_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<qint32>("status");
    QTest::addColumn<QString>("message");
    // The Secret Service's "no such name" on the bus, as without GNOME Keyring or KWallet.
    QTest::newRow("Russian") << "ru" << 2
                             << QStringLiteral("Не удалось сохранить вход: нет доступного хранилища паролей (GNOME "
                                               "Keyring или KWallet).");
    QTest::newRow("English") << "en" << 2
                             << QStringLiteral(
                                    "Could not save the sign-in: no keyring (GNOME Keyring or KWallet) is available.");
    // A keyring whose unlock prompt was dismissed.
    QTest::newRow("locked, Russian") << "ru" << AuthKeychain::lockedStatus
                                     << QStringLiteral(
                                            "Не удалось сохранить вход: хранилище паролей осталось заблокированным.");
    QTest::newRow("locked, English") << "en" << AuthKeychain::lockedStatus
                                     << QStringLiteral("Could not save the sign-in: the keyring stayed locked.");
}

// The password is right and the backend accepts it; what fails is saving the session, with the
// row's status. A session that cannot be stored does not count as signed in, and the status
// decides the wording of the message.
void AuthViewModelTest::aSignInNoKeyringCanKeepSaysWhatIsMissing()
{
    QFETCH(QString, language);
    QFETCH(qint32, status);
    QFETCH(QString, message);
    m_keychain.failSave = status;
    AuthViewModel &model = makeModel();
    model.chooseLanguage(language);
    model.setEmail(knownEmail);
    model.setPassword(knownPassword);
    model.submit();
    settle();
    QVERIFY(!m_auth->isAuthenticated());
    QCOMPARE(model.errorMessage(), message);
    // The input stays for another try once a keyring runs.
    QCOMPARE(model.password(), knownPassword);
    // `start` clears the stored data but not this setting, and the keychain double lives as long
    // as the test object, so a failure left on would carry over to later rows and tests.
    m_keychain.failSave.reset();
}

void AuthViewModelTest::logInSucceedsOrKeepsTheInput()
{
    AuthViewModel &model = makeModel();
    model.setEmail(QStringLiteral("  Known@Example.org"));
    model.setPassword(QStringLiteral("not the password"));
    model.submit();
    settle();
    QCOMPARE(model.errorMessage(), QString::fromUtf8("Неверный email или пароль."));
    QCOMPARE(model.email(), QStringLiteral("  Known@Example.org"));
    QCOMPARE(model.password(), QStringLiteral("not the password"));

    // Editing the input leaves the row alone; the next submit clears it.
    model.setPassword(knownPassword);
    QVERIFY(model.hasError());
    QSignalSpy errors(&model, &AuthViewModel::errorMessageChanged);
    model.submit();
    // Checked before `settle`: the old message goes as the attempt starts, not when the answer
    // arrives.
    QVERIFY(!model.hasError());
    settle();
    QVERIFY(m_auth->isAuthenticated());
    QVERIFY(!model.hasError());
    QCOMPARE(errors.size(), 1);
}

void AuthViewModelTest::switchModeResetsAllButTheEmail()
{
    const QString address = QStringLiteral("switch@example.org");
    AuthViewModel &model = makeModel();
    model.setShown(true);
    QVERIFY(enterCodeStep(address));
    model.setConfirmationCode(QStringLiteral("000000"));
    model.verifyConfirmationCode();
    settle();
    QVERIFY(model.hasError());
    // The view reports the focus on the password field already; the model still announces the move.
    model.setFocusedFieldName(QStringLiteral("password"));
    QSignalSpy focus(&model, &AuthViewModel::focusedFieldChanged);

    model.switchMode();
    QCOMPARE(model.mode(), AuthViewModel::AuthMode::login);
    QVERIFY(!model.isSignup());
    QCOMPARE(model.email(), address);
    QCOMPARE(model.password(), QString());
    QVERIFY(!model.acceptedTerms());
    QVERIFY(!model.hasError());
    QVERIFY(!model.isConfirming());
    QCOMPARE(model.confirmationCode(), QString());
    QVERIFY(!model.hasNotice());
    // The reset puts this into the far past instead of at the present, so no wait from the old
    // code step remains.
    QVERIFY(model.resendAvailableAt() < m_clock->now().addYears(-1000));
    QCOMPARE(model.focusedField(), AuthViewModel::Field::password);
    QCOMPARE(focus.size(), 1);
    // Work the code step had queued on the manual scheduler must be cancelled, or it would run
    // later against a form that has left that step.
    QCOMPARE(m_scheduler->pendingCount(), 0);

    // The switch sends the focus to the password while an address is kept, as above, and to the
    // e-mail once that field is empty.
    model.setEmail(QString());
    model.switchMode();
    QVERIFY(model.isSignup());
    QCOMPARE(model.focusedFieldName(), QStringLiteral("email"));
}

void AuthViewModelTest::focusChainAndReturnKeys()
{
    AuthViewModel &model = makeModel();
    model.returnPressed(QStringLiteral("email"));
    QCOMPARE(model.focusedFieldName(), QStringLiteral("password"));

    // An incomplete log-in form stays silent.
    model.setEmail(QStringLiteral("nobody"));
    model.setPassword(QStringLiteral("long enough"));
    // The password is long enough but the address has no `@`. Log-in gives no hint for this,
    // unlike sign-up without consent, and nothing is sent.
    model.returnPressed(QStringLiteral("password"));
    QVERIFY(!model.hasError());
    QVERIFY(!m_auth->isWorking());

    model.setFocusedFieldName(QStringLiteral("nonsense"));
    QCOMPARE(model.focusedField(), std::nullopt);

    QVERIFY(enterCodeStep(QStringLiteral("chain@example.org")));
    model.setConfirmationCode(QStringLiteral("12345"));
    model.returnPressed(QStringLiteral("code"));
    QVERIFY(!m_auth->isWorking());
    QCOMPARE(requestCount(QStringLiteral("/auth/v1/verify")), 0);
    model.setConfirmationCode(QStringLiteral("123456"));
    model.returnPressed(QStringLiteral("code"));
    // The operation must be running when `returnPressed` comes back, which is what lets `settle`
    // wait for it; otherwise it would see an idle manager and return at once.
    QVERIFY(m_auth->isWorking());
    settle();
    QCOMPARE(requestCount(QStringLiteral("/auth/v1/verify")), 1);

    // Return in the password field with a complete form signs in.
    model.switchMode();
    model.setEmail(knownEmail);
    model.setPassword(knownPassword);
    model.returnPressed(QStringLiteral("password"));
    settle();
    QVERIFY(m_auth->isAuthenticated());
}

void AuthViewModelTest::consentGuardAndToggle()
{
    AuthViewModel &model = makeModel();
    model.chooseLanguage(QStringLiteral("en"));
    model.switchMode();
    model.setEmail(QStringLiteral("guard@example.org"));
    model.setPassword(QStringLiteral("long enough"));
    QVERIFY(!model.canSubmit());
    QCOMPARE(model.texts().submitTitle, QStringLiteral("CREATE ACCOUNT"));
    // The form is complete but for the consent. Return then explains what is missing, and the
    // refusal is made locally: no request reaches the backend.
    model.returnPressed(QStringLiteral("password"));
    QCOMPARE(model.errorMessage(), QStringLiteral("Accept the privacy policy and terms of use."));
    QVERIFY(!m_auth->isWorking());
    QCOMPARE(requestCount(QStringLiteral("/auth/v1/signup")), 0);

    QSignalSpy submit(&model, &AuthViewModel::canSubmitChanged);
    model.toggleConsent();
    QVERIFY(model.acceptedTerms());
    QVERIFY(!model.hasError());
    QVERIFY(model.canSubmit());
    QCOMPARE(submit.size(), 1);
    model.toggleConsent();
    QVERIFY(!model.acceptedTerms());
    QVERIFY(!model.canSubmit());

    // The guard speaks whenever a sign-up lacks consent, whatever else is missing too.
    model.setPassword(QStringLiteral("short"));
    // `submit` is called although `canSubmit` is false, so it has to check the form itself.
    model.submit();
    QCOMPARE(model.errorMessage(), QStringLiteral("Accept the privacy policy and terms of use."));
    model.chooseLanguage(QStringLiteral("ru"));
    // With the box ticked the short password still blocks the sign-up, but silently. Unticking it
    // and submitting again brings the message back, now in Russian as chosen a moment before.
    model.toggleConsent();
    model.submit();
    QVERIFY(!model.hasError());
    model.toggleConsent();
    model.submit();
    QCOMPARE(model.errorMessage(), QString::fromUtf8("Примите политику конфиденциальности и условия использования."));
}

// The mode switch and the consent box change the screen inside their ease-out animations, and say
// so before each change they make; every other change shows at once.
void AuthViewModelTest::animatedActionsAnnounceTheirAnimation()
{
    AuthViewModel &model = makeModel();
    // With an address kept, both mode switches send the focus to the password. The second finds it
    // there already and still announces it, which is why `focus` appears in both lists.
    model.setEmail(QStringLiteral("fade@example.org"));
    // Each change as it was announced: "at once", else with the animation that covers it.
    QStringList heard;
    // The listeners run inside the signal, as sender and receiver share a thread. That matters
    // because `changeAnimated` is true just while the change is being made, so reading it
    // afterwards would miss it.
    const auto listen = [&](auto signal, const char *name) {
        connect(&model, signal, this, [&model, &heard, name] {
            heard << QLatin1String(name) + QLatin1Char(' ')
                    + (model.changeAnimated() ? model.animatedChangeName() : QStringLiteral("at once"));
        });
    };
    listen(&AuthViewModel::modeChanged, "mode");
    listen(&AuthViewModel::acceptedTermsChanged, "consent");
    listen(&AuthViewModel::errorMessageChanged, "error");
    listen(&AuthViewModel::focusedFieldChanged, "focus");
    listen(&AuthViewModel::textsChanged, "texts");

    // The cases share one model and depend on their order: sign-up, box ticked, box unticked and
    // refused, ticked again, back to log-in with the tick cleared, then English. Moving one
    // changes what the later ones hear.
    const struct {
        const char *action;
        std::function<void()> run;
        QStringList expected;
    } cases[] = {
        {"switch to sign-up", [&] { model.switchMode(); }, {"mode modeSwitch", "texts modeSwitch", "focus at once"}},
        {"consent without an error", [&] { model.toggleConsent(); }, {"consent consentBox"}},
        {"refused sign-up shows its error at once",
            [&] {
                // Unticking is just preparation, so its signal is dropped and the list holds what
                // `submit` alone announces.
                model.toggleConsent();
                heard.clear();
                model.submit();
            },
            {"error at once"}},
        {"consent clears the error in its animation", [&] { model.toggleConsent(); },
            {"consent consentBox", "error consentBox"}},
        {"switch back clears the ticked box with the form", [&] { model.switchMode(); },
            {"mode modeSwitch", "texts modeSwitch", "consent modeSwitch", "focus at once"}},
        {"a language button changes the texts at once", [&] { model.chooseLanguage(QStringLiteral("en")); },
            {"texts at once"}},
    };
    for (const auto &entry : cases) {
        heard.clear();
        entry.run();
        QCOMPARE(heard, entry.expected);
        QVERIFY2(!model.changeAnimated(), entry.action);
    }
}

void AuthViewModelTest::languageSwitchChangesEveryTextAndStores()
{
    AuthViewModel &model = makeModel();
    QVERIFY(model.isRussian());
    model.switchMode();
    model.setEmail(QStringLiteral("lang@example.org"));
    model.setPassword(QStringLiteral("long enough"));
    model.submit();
    const QString russianError = model.errorMessage();
    QCOMPARE(russianError, QString::fromUtf8("Примите политику конфиденциальности и условия использования."));

    // Every text: the screen's texts, and the model's text properties read by their notification.
    const QMetaObject &meta = AuthViewModel::staticMetaObject;
    // The texts are gathered by reflection, so a new text property is checked without being listed
    // here. On the model the notify signal picks them out: `errorMessage` is a string too but
    // announces `errorMessageChanged`, and so stays out.
    const auto texts = [&] {
        QMap<QString, QString> values;
        const AuthScreenTexts screen = model.texts();
        const QMetaObject &gadget = AuthScreenTexts::staticMetaObject;
        for (int i = gadget.propertyOffset(); i < gadget.propertyCount(); ++i) {
            const QMetaProperty property = gadget.property(i);
            if (property.metaType() == QMetaType::fromType<QString>())
                values.insert(QLatin1String(property.name()), property.readOnGadget(&screen).toString());
        }
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QMetaProperty property = meta.property(i);
            const QByteArray signal = property.notifySignal().name();
            if (property.metaType() == QMetaType::fromType<QString>()
                && (signal == "textsChanged" || signal == "resendChanged"))
                values.insert(QLatin1String(property.name()), property.read(&model).toString());
        }
        return values;
    };
    const QMap<QString, QString> russian = texts();
    // Guards the comparison below: if reflection found nothing, the loop would pass without
    // checking a single text.
    QVERIFY(russian.contains(QStringLiteral("titleText")) && russian.contains(QStringLiteral("resendTitle")));

    QCOMPARE(model.selectedLanguageCode(), QStringLiteral("RU"));

    // The EN button passes its own label.
    QSignalSpy changed(&model, &AuthViewModel::textsChanged);
    m_fixture->settings->remove(QLatin1String(EngineSettings::uiLanguageKey));
    const QVariantMap enButton = model.languageButtons().at(1).toMap();
    QCOMPARE(enButton.value(QStringLiteral("tooltip")).toString(), QStringLiteral("English"));
    model.chooseLanguage(enButton.value(QStringLiteral("code")).toString());
    QCOMPARE(model.selectedLanguageCode(), QStringLiteral("EN"));
    QVERIFY(!model.isRussian());
    QVERIFY(!changed.isEmpty());
    QCOMPARE(m_fixture->settings->value(QLatin1String(EngineSettings::uiLanguageKey)).toString(), QStringLiteral("en"));
    const QMap<QString, QString> english = texts();
    const QStringList same {
        QStringLiteral("emailCaption"), QStringLiteral("emailPlaceholder"), QStringLiteral("codePlaceholder")};
    // The few texts that are the same in both languages must be exactly equal, so the exceptions
    // are tested as well; the rest must differ, which catches a text left untranslated.
    for (auto it = russian.cbegin(); it != russian.cend(); ++it) {
        if (same.contains(it.key()))
            QVERIFY2(english.value(it.key()) == it.value(), qPrintable(it.key()));
        else
            QVERIFY2(english.value(it.key()) != it.value(), qPrintable(it.key() + QStringLiteral(": ") + it.value()));
    }
    QCOMPARE(english.value(QStringLiteral("titleText")), QStringLiteral("Create account"));
    QCOMPARE(english.value(QStringLiteral("modeLink")), QStringLiteral("Log in"));
    QCOMPARE(english.value(QStringLiteral("emailPlaceholder")), QStringLiteral("name@example.com"));
    // A finished message keeps the language it was written in.
    QCOMPARE(model.errorMessage(), russianError);

    // Choosing the language already shown stores it again; an unknown code does nothing.
    m_fixture->settings->remove(QLatin1String(EngineSettings::uiLanguageKey));
    model.chooseLanguage(QStringLiteral("en"));
    QCOMPARE(m_fixture->settings->value(QLatin1String(EngineSettings::uiLanguageKey)).toString(), QStringLiteral("en"));
    model.chooseLanguage(QStringLiteral("de"));
    QVERIFY(!model.isRussian());
    QCOMPARE(texts(), english);
}

void AuthViewModelTest::consentTextAndLinks()
{
    AuthViewModel &model = makeModel();
    const QString privacy = QStringLiteral("https://legal.example.org/a&amp;b/privacy");
    const QString terms = QStringLiteral("https://legal.example.org/a&amp;b/terms");
    QCOMPARE(model.texts().consentText,
        QString::fromUtf8("Я принимаю <a href=\"%1\">политику конфиденциальности</a> и "
                          "<a href=\"%2\">условия использования</a>.")
            .arg(privacy, terms));
    model.chooseLanguage(QStringLiteral("en"));
    QCOMPARE(model.texts().consentText,
        QStringLiteral("I accept the <a href=\"%1\">privacy policy</a> and <a href=\"%2\">terms of use</a>.")
            .arg(privacy, terms));

    QCOMPARE(model.texts().consentPlainText, QStringLiteral("I accept the privacy policy and terms of use."));
    // The links also come as data. Their `url` holds the plain address, not the HTML form, since
    // it is passed straight to `openLink`, which refuses the escaped one below.
    const QVariantList links = model.texts().consentLinks;
    QCOMPARE(links.size(), 2);
    QCOMPARE(links.at(0).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("privacy policy"));
    QCOMPARE(links.at(1).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("terms of use"));

    model.switchMode();
    QVERIFY(model.openLink(links.at(1).toMap().value(QStringLiteral("url")).toString()));
    QVERIFY(model.openLink(AppLinks::privacyURL().toString(QUrl::FullyEncoded)));
    QCOMPARE(m_opener.opened, (QList<QUrl> {AppLinks::termsURL(), AppLinks::privacyURL()}));
    QVERIFY(!model.acceptedTerms());

    // `openLink` accepts the two legal addresses but not their near misses: another host, an added
    // query, the escaped form, other schemes, an empty string and a relative path are refused.
    for (const char *other : {"https://evil.example.org/a&b/terms", "https://legal.example.org/a&b/terms?next=x",
             "https://legal.example.org/a&amp;b/terms", "file:///etc/passwd", "javascript:alert(1)", "", "terms"}) {
        QVERIFY2(!model.openLink(QLatin1String(other)), other);
    }
    QCOMPARE(m_opener.opened.size(), 2);
    QVERIFY(!model.acceptedTerms());
}

void AuthViewModelTest::destroyedWhileAnOperationRuns()
{
    // The delay of 150 ms keeps the request in flight while the model is destroyed; the check for
    // `isWorking` confirms that it really was.
    m_backend->delayAnswers("POST", QStringLiteral("/auth/v1/token"), 150);
    AuthViewModel &model = makeModel();
    model.setEmail(knownEmail);
    model.setPassword(QStringLiteral("wrong password"));
    model.submit();
    QVERIFY(m_auth->isWorking());
    // The manager outlives the model, so the answer arrives with no screen left and must not call
    // into the destroyed one.
    m_model.reset();
    settle();
    QVERIFY(!m_auth->isAuthenticated());

    // A sign-up that needs the code, ending after the model: nothing is left scheduled.
    QVERIFY(enterCodeStep(QStringLiteral("gone@example.org")));
    // `enterCodeStep` found no model and made a new one, so from here `m_model` is used; `model`
    // refers to the one destroyed above.
    m_backend->delayAnswers("POST", QStringLiteral("/auth/v1/resend"), 150);
    // Moves the manual time past the wait for another code, so that the resend goes out at once
    // without the test waiting for a minute.
    m_scheduler->advance(60s);
    m_model->resendConfirmationCode();
    QVERIFY(m_auth->isWorking());
    m_model.reset();
    settle();
    // The late answer must not queue new work for a model that is gone, and what the model itself
    // had queued must have been cancelled with it.
    QCOMPARE(m_scheduler->pendingCount(), 0);
}

QTEST_MAIN(AuthViewModelTest)
#include "AuthViewModelTest.moc"
