#include "mainwindow/auth/AuthViewModel.h"

#include "account/AppLinks.h"
#include "account/AuthKeychain.h"
#include "account/SupabaseAuthError.h"
#include "account/SupabaseAuthManager.h"
#include "account/SupabaseAuthRecords.h"
#include "engine/AppState.h"
#include "engine/LocalizedText.h"
#include "platform/core/Clock.h"
#include "platform/core/MainScheduler.h"
#include "platform/core/PropertyChange.h"
#include "platform/core/UrlOpener.h"
#include "theme/LanguageButtons.h"

#include <QTextBoundaryFinder>
#include <QTimeZone>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

namespace {

// Stands for "never asked for a code yet": any real moment passes the resend guard.
const QDateTime &distantPast()
{
    static const QDateTime moment(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
    return moment;
}

// The sign-in screen's texts, Russian then English; the backend's errors have their rules below.
constexpr struct AuthTexts {
    LocalizedText connectionFailed {u"Не удалось подключиться к аккаунту. Проверьте данные и интернет.",
        u"Could not connect to your account. Check your details and connection."};
    LocalizedText consentAccept {u"Я принимаю ", u"I accept the "};
    LocalizedText consentPrivacy {u"политику конфиденциальности", u"privacy policy"};
    LocalizedText consentAnd {u" и ", u" and "};
    LocalizedText consentTerms {u"условия использования", u"terms of use"};
    LocalizedText signupTitle {u"Регистрация", u"Create account"};
    LocalizedText loginTitle {u"Вход", u"Log in"};
    LocalizedText signupSubtitle {u"Создайте аккаунт Quenlith", u"Create your Quenlith account"};
    LocalizedText loginSubtitle {u"Продолжите работу в Quenlith", u"Continue to Quenlith"};
    LocalizedText passwordCaption {u"ПАРОЛЬ", u"PASSWORD"};
    LocalizedText passwordPlaceholder {u"Минимум 8 символов", u"At least 8 characters"};
    LocalizedText connecting {u"ПОДКЛЮЧЕНИЕ", u"CONNECTING"};
    LocalizedText createAccount {u"СОЗДАТЬ АККАУНТ", u"CREATE ACCOUNT"};
    LocalizedText logIn {u"ВОЙТИ", u"LOG IN"};
    LocalizedText haveAccount {u"Уже есть аккаунт?", u"Already have an account?"};
    LocalizedText noAccount {u"Нет аккаунта?", u"No account yet?"};
    LocalizedText toLogin {u"Войти", u"Log in"};
    LocalizedText toSignup {u"Регистрация", u"Sign up"};
    LocalizedText confirmationTitle {u"Код подтверждения", u"Confirmation code"};
    LocalizedText stepLabel {u"ШАГ 2 ИЗ 2", u"STEP 2 OF 2"};
    LocalizedText codeSentTo {u"Введите шестизначный код, отправленный на ", u"Enter the six-digit code sent to "};
    LocalizedText enterAfterConfirmation {u". После подтверждения вы сразу войдёте в Quenlith.",
        u". You will enter Quenlith immediately after confirmation."};
    LocalizedText codeCaption {u"КОД ИЗ ПИСЬМА", u"CODE FROM EMAIL"};
    LocalizedText verifying {u"ПРОВЕРКА", u"VERIFYING"};
    LocalizedText confirmAndEnter {u"ПОДТВЕРДИТЬ И ВОЙТИ", u"CONFIRM AND ENTER"};
    LocalizedText resendQuestion {u"Не пришёл код?", u"Didn't receive the code?"};
    LocalizedText sendAgain {u"Отправить снова", u"Send again"};
    LocalizedText resendIn {u"Повторить через %1 с", u"Resend in %1s"};
    LocalizedText changeEmailTitle {u"ИЗМЕНИТЬ EMAIL", u"CHANGE EMAIL"};
    LocalizedText acceptTermsFirst {u"Примите политику конфиденциальности и условия использования.",
        u"Accept the privacy policy and terms of use."};
    LocalizedText sessionEnded {u"Сессия истекла, войдите снова.", u"Your session has ended. Please sign in again."};
    LocalizedText noKeyring {
        u"Не удалось сохранить вход: нет доступного хранилища паролей (GNOME Keyring или KWallet).",
        u"Could not save the sign-in: no keyring (GNOME Keyring or KWallet) is available."};
    LocalizedText keyringLocked {u"Не удалось сохранить вход: хранилище паролей осталось заблокированным.",
        u"Could not save the sign-in: the keyring stayed locked."};
    LocalizedText newCodeSent {u"Новый код отправлен. Проверьте входящие и папку «Спам».",
        u"A new code was sent. Check your inbox and spam folder."};
} kAuthTexts {};

struct ErrorRule {
    std::vector<const char *> anyOf;
    // Set for the one rule that needs a second word beside one of anyOf.
    std::vector<const char *> alsoAnyOf;
    LocalizedText text;
};

bool containsAny(const QString &text, const std::vector<const char *> &needles)
{
    for (const char *needle : needles) {
        if (text.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

// The order matters: the first rule that holds wins ("invalid otp" beats "password").
const std::array<ErrorRule, 6> &errorRules()
{
    static const std::array<ErrorRule, 6> rules {{
        {{"invalid login credentials"}, {}, {u"Неверный email или пароль.", u"Incorrect email or password."}},
        {{"email not confirmed"}, {},
            {u"Сначала подтвердите email по ссылке из письма.", u"Confirm your email using the link we sent."}},
        {{"already registered", "user already exists"}, {},
            {u"Аккаунт с таким email уже существует.", u"An account with this email already exists."}},
        {{"rate limit", "too many"}, {},
            {u"Слишком много попыток. Повторите позже.", u"Too many attempts. Try again later."}},
        {{"token has expired", "token is invalid", "otp expired", "invalid otp"}, {},
            {u"Код неверный или истёк. Проверьте его либо запросите новый.",
                u"The code is incorrect or expired. Check it or request a new one."}},
        {{"password"}, {"short", "least"},
            {u"Пароль должен содержать минимум 8 символов.", u"Password must contain at least 8 characters."}},
    }};
    return rules;
}

QString connectionText(bool russian)
{
    return kAuthTexts.connectionFailed.in(russian);
}

// The consent sentence in its five pieces, so that the marked-up and the plain forms agree.
struct ConsentSentence {
    QString opening;
    QString privacy;
    QString joint;
    QString terms;
    QString closing;
};

ConsentSentence consentSentence(bool russian)
{
    return {kAuthTexts.consentAccept.in(russian), kAuthTexts.consentPrivacy.in(russian),
        kAuthTexts.consentAnd.in(russian), kAuthTexts.consentTerms.in(russian), QStringLiteral(".")};
}

QString linkHtml(const QUrl &url, const QString &words)
{
    return QStringLiteral("<a href=\"") + url.toString(QUrl::FullyEncoded).toHtmlEscaped() + QStringLiteral("\">")
        + words.toHtmlEscaped() + QStringLiteral("</a>");
}

} // namespace

AuthViewModel::AuthViewModel(AppState &state, SupabaseAuthManager &auth, const Clock &clock, MainScheduler &scheduler,
    UrlOpener &opener, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_auth(auth)
    , m_clock(clock)
    , m_scheduler(scheduler)
    , m_opener(opener)
    , m_resendAvailableAt(distantPast())
{
    connect(&m_state, &AppState::uiLanguageChanged, this, [this] {
        Q_EMIT textsChanged();
        Q_EMIT resendChanged();
    });
    connect(&m_auth, &SupabaseAuthManager::isWorkingChanged, this, [this] {
        Q_EMIT isWorkingChanged();
        Q_EMIT textsChanged();
        Q_EMIT resendChanged();
        updateDerived();
    });
    // A stored sign-in that the backend refused at the start: the screen says why it shows.
    const auto sayIfSessionEnded = [this] {
        if (!m_auth.isCheckingSession() && m_auth.restoreEndedSession() && !m_auth.isAuthenticated())
            setErrorMessage(kAuthTexts.sessionEnded.in(isRussian()));
    };
    connect(&m_auth, &SupabaseAuthManager::isCheckingSessionChanged, this, sayIfSessionEnded);
    sayIfSessionEnded();
    m_canSubmit = canSubmit();
    m_canVerifyCode = canVerifyCode();
    m_resendEnabled = resendEnabled();
}

AuthViewModel::~AuthViewModel()
{
    m_tick.cancel();
}

// ---- state ---------------------------------------------------------------------------------------

QString AuthViewModel::focusedFieldName() const
{
    if (!m_focusedField)
        return {};
    switch (*m_focusedField) {
    case Field::email:
        return QStringLiteral("email");
    case Field::password:
        return QStringLiteral("password");
    case Field::code:
        return QStringLiteral("code");
    }
    return {};
}

bool AuthViewModel::isRussian() const
{
    return m_state.uiLanguage() == UILanguage::ru;
}

bool AuthViewModel::isWorking() const
{
    return m_auth.isWorking();
}

bool AuthViewModel::canSubmit() const
{
    return m_email.contains(u'@') && characterCount(m_password) >= minimumPasswordLength
        && (m_mode == AuthMode::login || m_acceptedTerms) && !m_auth.isWorking();
}

bool AuthViewModel::canVerifyCode() const
{
    return characterCount(m_confirmationCode) == codeLength && !m_auth.isWorking();
}

void AuthViewModel::setEmail(const QString &email)
{
    if (!changeProperty(this, m_email, email, &AuthViewModel::emailChanged))
        return;
    updateDerived();
}

void AuthViewModel::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    Q_EMIT passwordChanged();
    updateDerived();
}

void AuthViewModel::setConfirmationCode(const QString &text)
{
    const QString code = filteredCode(text);
    const bool changed = code != m_confirmationCode;
    m_confirmationCode = code;
    Q_EMIT confirmationCodeChanged();
    if (changed)
        updateDerived();
    setErrorMessage(std::nullopt);
    setConfirmationNotice(std::nullopt);
}

void AuthViewModel::setFocusedField(std::optional<Field> field)
{
    if (m_focusedField == field)
        return;
    m_focusedField = field;
    Q_EMIT focusedFieldChanged();
}

void AuthViewModel::setFocusedFieldName(const QString &name)
{
    if (name == u"email")
        setFocusedField(Field::email);
    else if (name == u"password")
        setFocusedField(Field::password);
    else if (name == u"code")
        setFocusedField(Field::code);
    else
        setFocusedField(std::nullopt);
}

void AuthViewModel::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
    restartCountdown();
}

void AuthViewModel::setMode(AuthMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
    Q_EMIT textsChanged();
    updateDerived();
}

void AuthViewModel::setAcceptedTerms(bool accepted)
{
    if (m_acceptedTerms == accepted)
        return;
    m_acceptedTerms = accepted;
    Q_EMIT acceptedTermsChanged();
    updateDerived();
}

void AuthViewModel::setErrorMessage(std::optional<QString> message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

void AuthViewModel::setConfirmationEmail(std::optional<QString> address)
{
    if (m_confirmationEmail == address)
        return;
    m_confirmationEmail = std::move(address);
    Q_EMIT confirmationEmailChanged();
    Q_EMIT textsChanged();
    restartCountdown();
}

void AuthViewModel::storeConfirmationCode(const QString &code)
{
    if (m_confirmationCode == code)
        return;
    m_confirmationCode = code;
    Q_EMIT confirmationCodeChanged();
    updateDerived();
}

void AuthViewModel::setConfirmationNotice(std::optional<QString> notice)
{
    if (m_confirmationNotice == notice)
        return;
    m_confirmationNotice = std::move(notice);
    Q_EMIT confirmationNoticeChanged();
}

void AuthViewModel::setResendAvailableAt(const QDateTime &moment)
{
    if (m_resendAvailableAt == moment)
        return;
    m_resendAvailableAt = moment;
    Q_EMIT resendAvailableAtChanged();
    restartCountdown();
}

void AuthViewModel::moveFocus(std::optional<Field> field)
{
    m_focusedField = field;
    Q_EMIT focusedFieldChanged();
}

void AuthViewModel::updateDerived()
{
    if (const bool now = canSubmit(); now != m_canSubmit) {
        m_canSubmit = now;
        Q_EMIT canSubmitChanged();
    }
    if (const bool now = canVerifyCode(); now != m_canVerifyCode) {
        m_canVerifyCode = now;
        Q_EMIT canVerifyCodeChanged();
    }
    if (const bool now = resendEnabled(); now != m_resendEnabled) {
        m_resendEnabled = now;
        Q_EMIT resendChanged();
    }
}

// ---- resend countdown ----------------------------------------------------------------------------

qint64 AuthViewModel::resendRemainingMilliseconds() const
{
    return std::max<qint64>(0, m_clock.now().msecsTo(m_resendAvailableAt));
}

void AuthViewModel::restartCountdown()
{
    m_tick.cancel();
    m_tick = {};
    tick();
}

void AuthViewModel::tick()
{
    const qint64 remaining = resendRemainingMilliseconds();
    const int seconds = int((remaining + 999) / 1000);
    if (seconds != m_resendRemainingSeconds) {
        m_resendRemainingSeconds = seconds;
        Q_EMIT resendChanged();
        updateDerived();
    }
    if (!m_shown || !isConfirming())
        return;
    // Wake when the rounded-up count next drops, so a countdown begun at any moment reads whole
    // seconds; once it is over, keep a one-second beat in case the wall clock is set back.
    const qint64 untilNextDrop = remaining % 1000 == 0 ? 1000 : remaining % 1000;
    m_tick = m_scheduler.asyncAfter(std::chrono::milliseconds(untilNextDrop), [self = QPointer(this)] {
        if (self)
            self->tick();
    });
}

// ---- texts ---------------------------------------------------------------------------------------

QString AuthViewModel::titleText() const
{
    return isSignup() ? kAuthTexts.signupTitle.in(isRussian()) : kAuthTexts.loginTitle.in(isRussian());
}

QString AuthViewModel::subtitleText() const
{
    return isSignup() ? kAuthTexts.signupSubtitle.in(isRussian()) : kAuthTexts.loginSubtitle.in(isRussian());
}

QString AuthViewModel::passwordCaption() const
{
    return kAuthTexts.passwordCaption.in(isRussian());
}

QString AuthViewModel::passwordPlaceholder() const
{
    return kAuthTexts.passwordPlaceholder.in(isRussian());
}

QString AuthViewModel::submitTitle() const
{
    if (isWorking())
        return kAuthTexts.connecting.in(isRussian());
    return isSignup() ? kAuthTexts.createAccount.in(isRussian()) : kAuthTexts.logIn.in(isRussian());
}

QString AuthViewModel::modeQuestion() const
{
    return isSignup() ? kAuthTexts.haveAccount.in(isRussian()) : kAuthTexts.noAccount.in(isRussian());
}

QString AuthViewModel::modeLink() const
{
    return isSignup() ? kAuthTexts.toLogin.in(isRussian()) : kAuthTexts.toSignup.in(isRussian());
}

QString AuthViewModel::consentText() const
{
    const ConsentSentence sentence = consentSentence(isRussian());
    return sentence.opening.toHtmlEscaped() + linkHtml(AppLinks::privacyURL(), sentence.privacy)
        + sentence.joint.toHtmlEscaped() + linkHtml(AppLinks::termsURL(), sentence.terms)
        + sentence.closing.toHtmlEscaped();
}

QString AuthViewModel::consentPlainText() const
{
    const ConsentSentence sentence = consentSentence(isRussian());
    return sentence.opening + sentence.privacy + sentence.joint + sentence.terms + sentence.closing;
}

QVariantList AuthViewModel::consentLinks() const
{
    const ConsentSentence sentence = consentSentence(isRussian());
    return {
        QVariantMap {{QStringLiteral("title"), sentence.privacy},
            {QStringLiteral("url"), AppLinks::privacyURL().toString(QUrl::FullyEncoded)}},
        QVariantMap {{QStringLiteral("title"), sentence.terms},
            {QStringLiteral("url"), AppLinks::termsURL().toString(QUrl::FullyEncoded)}},
    };
}

QVariantList AuthViewModel::languageButtons()
{
    return LanguageButtons::buttons();
}

QString AuthViewModel::selectedLanguageCode() const
{
    return LanguageButtons::code(m_state.uiLanguage());
}

QString AuthViewModel::confirmationTitle() const
{
    return kAuthTexts.confirmationTitle.in(isRussian());
}

QString AuthViewModel::stepLabel() const
{
    return kAuthTexts.stepLabel.in(isRussian());
}

QString AuthViewModel::instructionText() const
{
    return kAuthTexts.codeSentTo.in(isRussian()) + confirmationEmail()
        + kAuthTexts.enterAfterConfirmation.in(isRussian());
}

QString AuthViewModel::codeCaption() const
{
    return kAuthTexts.codeCaption.in(isRussian());
}

QString AuthViewModel::confirmTitle() const
{
    return isWorking() ? kAuthTexts.verifying.in(isRussian()) : kAuthTexts.confirmAndEnter.in(isRussian());
}

QString AuthViewModel::resendQuestion() const
{
    return kAuthTexts.resendQuestion.in(isRussian());
}

QString AuthViewModel::resendTitle() const
{
    if (m_resendRemainingSeconds == 0)
        return kAuthTexts.sendAgain.in(isRussian());
    // Plain decimal digits without grouping, whatever the locale.
    const QString count = QString::number(m_resendRemainingSeconds);
    return kAuthTexts.resendIn.in(isRussian()).arg(count);
}

bool AuthViewModel::resendEnabled() const
{
    return m_resendRemainingSeconds == 0 && !isWorking();
}

QString AuthViewModel::changeEmailTitle() const
{
    return kAuthTexts.changeEmailTitle.in(isRussian());
}

// ---- rules ---------------------------------------------------------------------------------------

QString AuthViewModel::humanized(const std::exception &error, bool russian)
{
    // The backend took the sign-in, but the Secret Service could not keep it: what the user can do
    // is have a keyring, in the interface's language (the library's own code is in the log).
    if (const auto *keychain = dynamic_cast<const KeychainError *>(&error))
        return (keychain->locked() ? kAuthTexts.keyringLocked : kAuthTexts.noKeyring).in(russian);
    const QString description = SupabaseAuthError::describe(error);
    const QString lowered = description.toLower();
    for (const ErrorRule &rule : errorRules()) {
        if (containsAny(lowered, rule.anyOf) && (rule.alsoAnyOf.empty() || containsAny(lowered, rule.alsoAnyOf)))
            return rule.text.in(russian);
    }
    if (dynamic_cast<const SupabaseAuthError *>(&error))
        return connectionText(russian);
    return description;
}

int AuthViewModel::characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString AuthViewModel::filteredCode(const QString &text)
{
    QString code;
    int kept = 0;
    // By code point, so that a digit outside the Basic Multilingual Plane (a surrogate pair) is
    // judged, kept and counted as the one character it is.
    for (qsizetype i = 0; i < text.size() && kept < codeLength; ++i) {
        char32_t point = text.at(i).unicode();
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair)
            point = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
        // Every number by its general category: decimal digits of any script (Nd), letter numbers
        // such as Roman numerals (Nl) and other numbers such as superscripts and fractions (No). A
        // lone surrogate is no character at all; QChar::isNumber says false for it.
        if (QChar::isNumber(point)) {
            code.append(text.mid(i, pair ? 2 : 1));
            ++kept;
        }
        if (pair)
            ++i;
    }
    return code;
}

// ---- actions -------------------------------------------------------------------------------------

void AuthViewModel::submit()
{
    if (canSubmit()) {
        setErrorMessage(std::nullopt);
        const QPointer self(this);
        if (m_mode == AuthMode::login)
            runSignIn(self, m_auth, m_email, m_password);
        else
            runSignUp(self, m_auth, m_email, m_password);
        return;
    }
    if (m_mode == AuthMode::signup && !m_acceptedTerms)
        setErrorMessage(kAuthTexts.acceptTermsFirst.in(isRussian()));
}

template<typename Change> void AuthViewModel::animated(int milliseconds, Change &&change)
{
    m_changeDuration = milliseconds;
    m_changeAnimated = true;
    Q_EMIT changeAnimatedChanged();
    change();
    m_changeAnimated = false;
    Q_EMIT changeAnimatedChanged();
}

void AuthViewModel::switchMode()
{
    animated(modeSwitchMilliseconds, [this] {
        setMode(m_mode == AuthMode::login ? AuthMode::signup : AuthMode::login);
        setPassword(QString());
        setAcceptedTerms(false);
        setErrorMessage(std::nullopt);
        setConfirmationEmail(std::nullopt);
        storeConfirmationCode(QString());
        setConfirmationNotice(std::nullopt);
        setResendAvailableAt(distantPast());
    });
    // Outside the animation: the caret goes where it goes at once.
    moveFocus(m_email.isEmpty() ? Field::email : Field::password);
}

void AuthViewModel::verifyConfirmationCode()
{
    if (!canVerifyCode() || !m_confirmationEmail)
        return;
    setErrorMessage(std::nullopt);
    setConfirmationNotice(std::nullopt);
    runVerify(QPointer(this), m_auth, *m_confirmationEmail, m_confirmationCode);
}

void AuthViewModel::resendConfirmationCode()
{
    if (!m_confirmationEmail || m_resendAvailableAt > m_clock.now() || isWorking())
        return;
    setErrorMessage(std::nullopt);
    setConfirmationNotice(std::nullopt);
    runResend(QPointer(this), m_auth, *m_confirmationEmail);
}

void AuthViewModel::changeEmail()
{
    setConfirmationEmail(std::nullopt);
    storeConfirmationCode(QString());
    setConfirmationNotice(std::nullopt);
    setErrorMessage(std::nullopt);
    moveFocus(Field::email);
}

void AuthViewModel::toggleConsent()
{
    animated(toggleMilliseconds, [this] {
        setAcceptedTerms(!m_acceptedTerms);
        setErrorMessage(std::nullopt);
    });
}

void AuthViewModel::chooseLanguage(const QString &code)
{
    // Choosing the language already shown stores it again, as the buttons do.
    if (const auto language = uiLanguageFromRaw(code.toLower()))
        m_state.setUiLanguage(*language);
}

void AuthViewModel::returnPressed(const QString &field)
{
    if (field == u"email")
        moveFocus(Field::password);
    else if (field == u"password")
        submit();
    else if (field == u"code")
        verifyConfirmationCode();
}

bool AuthViewModel::openLink(const QString &url)
{
    const QUrl candidate(url, QUrl::StrictMode);
    if (!candidate.isValid())
        return false;
    // Only the app's own legal pages are handed on, and as the app's own address objects, so a
    // crafted link text can never choose what the browser is asked to open.
    for (const QUrl *page : {&AppLinks::privacyURL(), &AppLinks::termsURL()}) {
        if (candidate == *page)
            return m_opener.open(*page);
    }
    return false;
}

// ---- account operations --------------------------------------------------------------------------

void AuthViewModel::fail(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        setErrorMessage(humanized(error, isRussian()));
    } catch (...) {
        setErrorMessage(connectionText(isRussian()));
    }
}

void AuthViewModel::enterConfirmation(const QString &address)
{
    storeConfirmationCode(QString());
    setConfirmationNotice(std::nullopt);
    // The cooldown before the step appears, so the step's first countdown already reads 60.
    setResendAvailableAt(m_clock.now().addSecs(resendCooldownSeconds));
    setConfirmationEmail(address);
    moveFocus(Field::code);
}

void AuthViewModel::resendSucceeded()
{
    storeConfirmationCode(QString());
    setResendAvailableAt(m_clock.now().addSecs(resendCooldownSeconds));
    setConfirmationNotice(kAuthTexts.newCodeSent.in(isRussian()));
    moveFocus(Field::code);
}

// Each task below runs detached: its frame lives until the manager's operation has ended, and it
// touches the model only when the model still exists.

QCoro::Task<> AuthViewModel::runSignIn(
    QPointer<AuthViewModel> self, SupabaseAuthManager &auth, QString email, QString password)
{
    std::exception_ptr failure;
    try {
        co_await auth.signIn(std::move(email), std::move(password));
    } catch (...) {
        failure = std::current_exception();
    }
    // A success needs nothing here: the published user makes the root show the dashboard.
    if (self && failure)
        self->fail(failure);
}

QCoro::Task<> AuthViewModel::runSignUp(
    QPointer<AuthViewModel> self, SupabaseAuthManager &auth, QString email, QString password)
{
    std::exception_ptr failure;
    SignUpOutcome outcome;
    try {
        outcome = co_await auth.signUp(std::move(email), std::move(password));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        self->fail(failure);
    else if (outcome.kind == SignUpOutcome::Kind::needsConfirmation)
        self->enterConfirmation(outcome.email);
}

QCoro::Task<> AuthViewModel::runVerify(
    QPointer<AuthViewModel> self, SupabaseAuthManager &auth, QString email, QString code)
{
    std::exception_ptr failure;
    try {
        co_await auth.verifySignupOTP(std::move(email), std::move(code));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        self->fail(failure);
}

QCoro::Task<> AuthViewModel::runResend(QPointer<AuthViewModel> self, SupabaseAuthManager &auth, QString email)
{
    std::exception_ptr failure;
    try {
        co_await auth.resendSignupOTP(std::move(email));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        self->fail(failure);
    else
        self->resendSucceeded();
}
