/*
 * Keeps the sign-in screen's state, works out from it which buttons may be used, and starts the
 * account calls. Setters that feed a rule or a text call updateDerived or updateTexts afterwards,
 * which announce what changed. The actions that call the account manager test their own
 * preconditions, clear the error row and start a coroutine that knows the model only through a
 * QPointer. Its outcome comes back through fail, enterConfirmation or resendSucceeded. The code
 * step is on exactly while m_confirmationEmail holds a value, so entering or leaving it means
 * setting or resetting that optional.
 */
#include "mainwindow/auth/AuthViewModel.h"

#include "account/AppLinks.h"
#include "account/AuthErrorWording.h"
#include "account/SupabaseAuthManager.h"
#include "account/SupabaseAuthRecords.h"
#include "engine/InterfaceLanguage.h"
#include "platform/core/PropertyChange.h"
#include "platform/core/UrlOpener.h"
#include "theme/LanguageButtons.h"

#include <QTextBoundaryFinder>
#include <QUrl>

AuthViewModel::AuthViewModel(InterfaceLanguage &language, SupabaseAuthManager &auth, const Clock &clock,
    MainScheduler &scheduler, UrlOpener &opener, QObject *parent)
    : QObject(parent)
    , m_language(language)
    , m_auth(auth)
    , m_opener(opener)
    , m_countdown(clock, scheduler)
{
    // Assigned directly, since nobody can be connected to the model yet. From here on updateTexts
    // compares against this value.
    m_texts = AuthScreenTexts::of({isRussian(), isSignup(), isWorking(), confirmationEmail()});
    // The resend title is not part of m_texts, so a language switch has to announce it separately.
    connect(&m_language, &InterfaceLanguage::changed, this, [this] {
        updateTexts();
        Q_EMIT resendChanged();
    });
    // The busy state is read live from the manager and never stored here, so everything built on
    // it is refreshed by hand: the property itself, the button titles in the texts, and the three
    // rules.
    connect(&m_auth, &SupabaseAuthManager::isWorkingChanged, this, [this] {
        Q_EMIT isWorkingChanged();
        updateTexts();
        Q_EMIT resendChanged();
        updateDerived();
    });
    connect(&m_countdown, &ResendCountdown::availableAtChanged, this, &AuthViewModel::resendAvailableAtChanged);
    // Going from 12 to 11 seconds changes the title but no rule, so the signal is sent outright.
    // updateDerived alone would announce only the flip of the enabled state, as from 1 to 0.
    connect(&m_countdown, &ResendCountdown::remainingSecondsChanged, this, [this] {
        Q_EMIT resendChanged();
        updateDerived();
    });
    // A stored sign-in that the backend refused at the start: the screen says why it shows.
    const auto sayIfSessionEnded = [this] {
        if (!m_auth.isCheckingSession() && m_auth.restoreEndedSession() && !m_auth.isAuthenticated())
            setErrorMessage(AuthScreenTexts::sessionEnded(isRussian()));
    };
    connect(&m_auth, &SupabaseAuthManager::isCheckingSessionChanged, this, sayIfSessionEnded);
    // Also called once directly: the session check may have ended before this model was made, and
    // then no signal would come.
    sayIfSessionEnded();
    // Seeds the last announced values. They default to false, while resending is already allowed
    // in a fresh, idle model, so without this the first updateDerived would announce a change that
    // never happened.
    m_canSubmit = canSubmit();
    m_canVerifyCode = canVerifyCode();
    m_resendEnabled = resendEnabled();
}

AuthViewModel::~AuthViewModel() = default;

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
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // that checks switches can point out a field added later.
    return {};
}

bool AuthViewModel::isRussian() const
{
    return m_language.isRussian();
}

bool AuthViewModel::isWorking() const
{
    return m_auth.isWorking();
}

bool AuthViewModel::canSubmit() const
{
    // Computed from the current state, not from m_canSubmit, so submit gets the right answer even
    // before updateDerived has run. Consent counts in sign-up only; in login mode the first half
    // of the "or" settles it.
    return m_email.contains(u'@') && characterCount(m_password) >= minimumPasswordLength
        && (m_mode == AuthMode::login || m_acceptedTerms) && !m_auth.isWorking();
}

bool AuthViewModel::canVerifyCode() const
{
    return characterCount(m_confirmationCode) == codeLength && !m_auth.isWorking();
}

QString AuthViewModel::animatedChangeName() const
{
    return m_animatedChange == AnimatedChange::modeSwitch ? QStringLiteral("modeSwitch") : QStringLiteral("consentBox");
}

void AuthViewModel::setEmail(const QString &email)
{
    if (changeProperty(this, m_email, email, &AuthViewModel::emailChanged))
        updateDerived();
}

void AuthViewModel::setPassword(const QString &password)
{
    if (changeProperty(this, m_password, password, &AuthViewModel::passwordChanged))
        updateDerived();
}

void AuthViewModel::setConfirmationCode(const QString &text)
{
    const QString code = filteredCode(text);
    // changeProperty would stay silent for an equal value. With "12" stored and "12a" typed, the
    // filter yields "12" again; the signal still goes out so the field drops the "a", while the
    // rules need no update.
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
    changeProperty(this, m_focusedField, field, &AuthViewModel::focusedFieldChanged);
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
    // Ticking needs both the screen shown and the code step on. setConfirmationEmail evaluates the
    // same condition when the other half changes, so the two places must stay alike.
    if (changeProperty(this, m_shown, shown, &AuthViewModel::shownChanged))
        m_countdown.setTicking(m_shown && isConfirming());
}

void AuthViewModel::setMode(AuthMode mode)
{
    if (!changeProperty(this, m_mode, mode, &AuthViewModel::modeChanged))
        return;
    updateTexts();
    updateDerived();
}

void AuthViewModel::setAcceptedTerms(bool accepted)
{
    if (changeProperty(this, m_acceptedTerms, accepted, &AuthViewModel::acceptedTermsChanged))
        updateDerived();
}

void AuthViewModel::setErrorMessage(std::optional<QString> message)
{
    changeProperty(this, m_errorMessage, std::move(message), &AuthViewModel::errorMessageChanged);
}

void AuthViewModel::setConfirmationEmail(std::optional<QString> address)
{
    // The rules in updateDerived do not read the address, so only the texts and the ticking follow
    // from it.
    if (!changeProperty(this, m_confirmationEmail, std::move(address), &AuthViewModel::confirmationEmailChanged))
        return;
    updateTexts();
    m_countdown.setTicking(m_shown && isConfirming());
}

void AuthViewModel::storeConfirmationCode(const QString &code)
{
    // The model's own way to set the code: no filter, and the error row and notice stay, whereas
    // setConfirmationCode clears both.
    if (changeProperty(this, m_confirmationCode, code, &AuthViewModel::confirmationCodeChanged))
        updateDerived();
}

void AuthViewModel::setConfirmationNotice(std::optional<QString> notice)
{
    changeProperty(this, m_confirmationNotice, std::move(notice), &AuthViewModel::confirmationNoticeChanged);
}

void AuthViewModel::moveFocus(std::optional<Field> field)
{
    m_focusedField = field;
    Q_EMIT focusedFieldChanged();
}

void AuthViewModel::updateDerived()
{
    // Must run after any input of the rules changes: e-mail, password, mode, consent, code, busy
    // state or countdown. The getters compute live, so the stored copies serve only to detect a
    // change.
    changeProperty(this, m_canSubmit, canSubmit(), &AuthViewModel::canSubmitChanged);
    changeProperty(this, m_canVerifyCode, canVerifyCode(), &AuthViewModel::canVerifyCodeChanged);
    changeProperty(this, m_resendEnabled, resendEnabled(), &AuthViewModel::resendChanged);
}

void AuthViewModel::updateTexts()
{
    // One signal covers all the texts. The isRussian and selectedLanguageCode properties notify
    // through it too, so they rely on a language switch altering at least one text.
    changeProperty(this, m_texts, AuthScreenTexts::of({isRussian(), isSignup(), isWorking(), confirmationEmail()}),
        &AuthViewModel::textsChanged);
}

// ---- texts ---------------------------------------------------------------------------------------

QVariantList AuthViewModel::languageButtons()
{
    return LanguageButtons::buttons();
}

QString AuthViewModel::selectedLanguageCode() const
{
    return LanguageButtons::code(m_language.current());
}

QString AuthViewModel::resendTitle() const
{
    return AuthScreenTexts::resendTitle(isRussian(), m_countdown.remainingSeconds());
}

bool AuthViewModel::resendEnabled() const
{
    return m_countdown.remainingSeconds() == 0 && !isWorking();
}

// ---- rules ---------------------------------------------------------------------------------------

int AuthViewModel::characterCount(const QString &text)
{
    // The finder starts at 0 and each step lands on the end of one cluster, then gives -1. "ab"
    // stops at 1 and 2 and counts 2; an "e" followed by a combining accent counts 1; an empty text
    // counts 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString AuthViewModel::filteredCode(const QString &text)
{
    QString code;
    // Counted apart from the length of the result, because a kept pair adds two code units but one
    // character. For "12-34 567" the dash and the space are skipped, the count reaches 6 at the
    // "6", and the "7" is never looked at.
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
        // Steps over the low half whether or not the pair was kept, so the next pass starts at a
        // new code point.
        if (pair)
            ++i;
    }
    return code;
}

// ---- actions -------------------------------------------------------------------------------------

void AuthViewModel::submit()
{
    if (canSubmit()) {
        // Cleared before the task starts: a QCoro task runs at once up to its first suspension, so
        // it could already report a failure, which clearing afterwards would wipe out.
        setErrorMessage(std::nullopt);
        const QPointer self(this);
        if (m_mode == AuthMode::login)
            runSignIn(self, m_auth, m_email, m_password);
        else
            runSignUp(self, m_auth, m_email, m_password);
        return;
    }
    // Missing consent is the one obstacle put into words, whatever else is lacking. A short
    // password or an address without "@" leaves the error row as it was.
    if (m_mode == AuthMode::signup && !m_acceptedTerms)
        setErrorMessage(AuthScreenTexts::acceptTermsFirst(isRussian()));
}

template<typename Change> void AuthViewModel::animated(AnimatedChange kind, Change &&change)
{
    // Set before the signal because animatedChange shares it. The change then runs synchronously,
    // so every signal it emits is seen with the flag still true.
    m_animatedChange = kind;
    m_changeAnimated = true;
    Q_EMIT changeAnimatedChanged();
    change();
    m_changeAnimated = false;
    Q_EMIT changeAnimatedChanged();
}

void AuthViewModel::switchMode()
{
    animated(AnimatedChange::modeSwitch, [this] {
        setMode(m_mode == AuthMode::login ? AuthMode::signup : AuthMode::login);
        setPassword(QString());
        setAcceptedTerms(false);
        setErrorMessage(std::nullopt);
        setConfirmationEmail(std::nullopt);
        storeConfirmationCode(QString());
        setConfirmationNotice(std::nullopt);
        m_countdown.clear();
    });
    // Outside the animation: the caret goes where it goes at once.
    moveFocus(m_email.isEmpty() ? Field::email : Field::password);
}

void AuthViewModel::verifyConfirmationCode()
{
    // canVerifyCode says nothing about the step being on, so the address is tested as well; it is
    // dereferenced below.
    if (!canVerifyCode() || !m_confirmationEmail)
        return;
    setErrorMessage(std::nullopt);
    setConfirmationNotice(std::nullopt);
    // Address and code are copied into the task's parameters, so resetting either while the call
    // runs does not affect it.
    runVerify(QPointer(this), m_auth, *m_confirmationEmail, m_confirmationCode);
}

void AuthViewModel::resendConfirmationCode()
{
    if (!m_confirmationEmail || !m_countdown.isAvailable() || isWorking())
        return;
    setErrorMessage(std::nullopt);
    setConfirmationNotice(std::nullopt);
    runResend(QPointer(this), m_auth, *m_confirmationEmail);
}

void AuthViewModel::changeEmail()
{
    // The mode, the password and the consent are left alone, so the form comes back as it was
    // filled in.
    setConfirmationEmail(std::nullopt);
    storeConfirmationCode(QString());
    setConfirmationNotice(std::nullopt);
    setErrorMessage(std::nullopt);
    moveFocus(Field::email);
}

void AuthViewModel::toggleConsent()
{
    animated(AnimatedChange::consentBox, [this] {
        setAcceptedTerms(!m_acceptedTerms);
        setErrorMessage(std::nullopt);
    });
}

void AuthViewModel::chooseLanguage(const QString &code)
{
    // Choosing the language already shown stores it again, as the buttons do.
    if (const auto language = uiLanguageFromRaw(code.toLower()))
        m_language.choose(*language);
}

void AuthViewModel::returnPressed(const QString &field)
{
    // Return bypasses the buttons' enabled state, which works because submit and
    // verifyConfirmationCode repeat those tests themselves.
    if (field == u"email")
        moveFocus(Field::password);
    else if (field == u"password")
        submit();
    else if (field == u"code")
        verifyConfirmationCode();
}

bool AuthViewModel::openLink(const QString &url)
{
    // Strict parsing rejects a malformed address, where the default tolerant mode would try to
    // repair it.
    const QUrl candidate(url, QUrl::StrictMode);
    if (!candidate.isValid())
        return false;
    // Only the app's own legal pages are handed on, and as the app's own address objects, so a
    // crafted link text can never choose what the browser is asked to open.
    for (const QUrl *page : {&AppLinks::privacyURL(), &AppLinks::termsURL()}) {
        // The whole address is compared, so a legal page with a query or fragment added does not
        // match. On a match the opener's own result is returned.
        if (candidate == *page)
            return m_opener.open(*page);
    }
    return false;
}

// ---- account operations --------------------------------------------------------------------------

void AuthViewModel::fail(const std::exception_ptr &failure)
{
    // An exception_ptr can be examined only by rethrowing it. Anything not derived from
    // std::exception gets the general connection message.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        setErrorMessage(AuthErrorWording::humanized(error, isRussian()));
    } catch (...) {
        setErrorMessage(AuthErrorWording::connectionFailed(isRussian()));
    }
}

void AuthViewModel::enterConfirmation(const QString &address)
{
    storeConfirmationCode(QString());
    setConfirmationNotice(std::nullopt);
    // The cooldown before the step appears, so the step's first countdown already reads 60.
    m_countdown.startCooldown();
    setConfirmationEmail(address);
    // Comes last, once the step has been announced, so that the code field can be on view when it
    // is given the focus.
    moveFocus(Field::code);
}

void AuthViewModel::resendSucceeded()
{
    // Emptied before the notice is set: the field may write the empty text back in response, and
    // setConfirmationCode clears the notice on every write.
    storeConfirmationCode(QString());
    m_countdown.startCooldown();
    setConfirmationNotice(AuthScreenTexts::newCodeSent(isRussian()));
    moveFocus(Field::code);
}

// Each task below runs detached: its frame lives until the manager's operation has ended, and it
// touches the model only when the model still exists.

QCoro::Task<> AuthViewModel::runSignIn(
    QPointer<AuthViewModel> self, SupabaseAuthManager &auth, QString email, QString password)
{
    // Kept for after the try block. The task is detached, so an exception leaving it would reach
    // nobody who awaits it.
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
        // Assigned only on success, so it is read below only once a failure is ruled out. The step
        // then uses the address from the outcome, not the form's, and later verify and resend
        // calls send that one.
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
    // Neither result touches the typed code, so after a failure the user can correct it in place.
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
    // Both outcomes have work to do on the model here, so its existence is tested once ahead of
    // the two branches.
    if (!self)
        co_return;
    if (failure)
        self->fail(failure);
    else
        self->resendSucceeded();
}
