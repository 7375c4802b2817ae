#pragma once

#include "mainwindow/auth/AuthScreenTexts.h"
#include "mainwindow/auth/ResendCountdown.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>
#include <QtQmlIntegration/qqmlintegration.h>

#include <exception>
#include <optional>

class Clock;
class InterfaceLanguage;
class MainScheduler;
class SupabaseAuthManager;
class UrlOpener;

/**
 * @brief The sign-in screen of the main window without its layout: the form's two modes, the
 * e-mail code step, the rules that enable its buttons, the actions its controls trigger, the
 * account operations they start and the failures in the user's words.
 *
 * The view (AuthView.qml) binds to the properties and calls the invokables; it keeps no state of
 * its own beyond what it writes back (`email`, `password`, `confirmationCode`, `focusedField`,
 * `shown`). Its texts come as one value (`texts`, an `AuthScreenTexts`), the resend cooldown from a
 * `ResendCountdown`, and the failures' words from `AuthErrorWording`. A new model is made whenever
 * the screen is shown again, so its state starts empty.
 *
 * Ownership: owns its countdown and nothing it is given; the interface language, the account
 * manager, the clock, the scheduler and the URL opener must outlive it. An account operation it
 * started may end after the model is gone: its result is then dropped.
 *
 * Thread affinity: the GUI thread only.
 */
class AuthViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(bool isSignup READ isSignup NOTIFY modeChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool acceptedTerms READ acceptedTerms NOTIFY acceptedTermsChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
    Q_PROPERTY(QString confirmationEmail READ confirmationEmail NOTIFY confirmationEmailChanged)
    Q_PROPERTY(bool isConfirming READ isConfirming NOTIFY confirmationEmailChanged)
    /** @brief Written by the code field; the write is the code filter (see setConfirmationCode). */
    Q_PROPERTY(QString confirmationCode READ confirmationCode WRITE setConfirmationCode NOTIFY confirmationCodeChanged)
    Q_PROPERTY(QString confirmationNotice READ confirmationNotice NOTIFY confirmationNoticeChanged)
    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY confirmationNoticeChanged)
    Q_PROPERTY(QDateTime resendAvailableAt READ resendAvailableAt NOTIFY resendAvailableAtChanged)
    /** @brief "", "email", "password" or "code". */
    Q_PROPERTY(QString focusedField READ focusedFieldName WRITE setFocusedFieldName NOTIFY focusedFieldChanged)
    Q_PROPERTY(bool isRussian READ isRussian NOTIFY textsChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    Q_PROPERTY(bool canVerifyCode READ canVerifyCode NOTIFY canVerifyCodeChanged)
    /** @brief Whether the screen is on a shown window; the resend countdown ticks only then. */
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(int resendRemainingSeconds READ resendRemainingSeconds NOTIFY resendChanged)

    /** @brief Every text of the screen in the current language, mode, busy state and awaited address. */
    Q_PROPERTY(AuthScreenTexts texts READ texts NOTIFY textsChanged)
    /**
     * @brief The language switch, RU then EN: maps with "code" ("RU", "EN", for chooseLanguage),
     * "tooltip" (fixed) and "language" (a UILanguage); the same list throughout, so the buttons stay
     * across a switch and ease into their new look.
     */
    Q_PROPERTY(QVariantList languageButtons READ languageButtons CONSTANT)
    /** @brief The code of the chosen language's button: "RU" or "EN". */
    Q_PROPERTY(QString selectedLanguageCode READ selectedLanguageCode NOTIFY textsChanged)
    Q_PROPERTY(QString resendTitle READ resendTitle NOTIFY resendChanged)
    Q_PROPERTY(bool resendEnabled READ resendEnabled NOTIFY resendChanged)
    /**
     * @brief The countdown is over: the resend button looks like a link (`Theme.text`, underlined),
     * also while an account call keeps it disabled.
     */
    Q_PROPERTY(bool resendOffered READ resendOffered NOTIFY resendChanged)
    /**
     * @brief True while an action that the screen shows with an ease-out animation changes the
     * state (the mode switch, the consent box): what changes meanwhile animates as `animatedChange`
     * says; any other change shows at once. Announced before the changes it covers. (The language
     * buttons animate their own look; the texts change at once.)
     */
    Q_PROPERTY(bool changeAnimated READ changeAnimated NOTIFY changeAnimatedChanged)
    /**
     * @brief The last animated action: "modeSwitch" or "consentBox" (the view gives each its
     * length and easing).
     */
    Q_PROPERTY(QString animatedChange READ animatedChangeName NOTIFY changeAnimatedChanged)

public:
    /** @brief Which form is shown. */
    enum class AuthMode {
        login,
        signup,
    };
    Q_ENUM(AuthMode)

    /** @brief The screen's focusable text fields. */
    enum class Field {
        email,
        password,
        code,
    };
    Q_ENUM(Field)

    /** @brief The actions the screen shows with an animation. */
    enum class AnimatedChange {
        modeSwitch,
        consentBox,
    };
    Q_ENUM(AnimatedChange)

    /** @brief Length of the e-mail code. */
    static constexpr int codeLength = 6;
    /** @brief Fewest user-perceived characters of a password. */
    static constexpr int minimumPasswordLength = 8;

    AuthViewModel(InterfaceLanguage &language, SupabaseAuthManager &auth, const Clock &clock, MainScheduler &scheduler,
        UrlOpener &opener, QObject *parent = nullptr);
    ~AuthViewModel() override;

    [[nodiscard]] AuthMode mode() const { return m_mode; }
    [[nodiscard]] bool isSignup() const { return m_mode == AuthMode::signup; }
    [[nodiscard]] QString email() const { return m_email; }
    [[nodiscard]] QString password() const { return m_password; }
    [[nodiscard]] bool acceptedTerms() const { return m_acceptedTerms; }
    /** @brief The error row's text; empty without one. */
    [[nodiscard]] QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    [[nodiscard]] bool hasError() const { return m_errorMessage.has_value(); }
    /** @brief The address that awaits its code; empty while the form is shown. */
    [[nodiscard]] QString confirmationEmail() const { return m_confirmationEmail.value_or(QString()); }
    [[nodiscard]] bool isConfirming() const { return m_confirmationEmail.has_value(); }
    [[nodiscard]] QString confirmationCode() const { return m_confirmationCode; }
    [[nodiscard]] QString confirmationNotice() const { return m_confirmationNotice.value_or(QString()); }
    [[nodiscard]] bool hasNotice() const { return m_confirmationNotice.has_value(); }
    /** @brief The earliest moment a new code may be asked for; far in the past at first. */
    [[nodiscard]] QDateTime resendAvailableAt() const { return m_countdown.availableAt(); }
    [[nodiscard]] std::optional<Field> focusedField() const { return m_focusedField; }
    [[nodiscard]] QString focusedFieldName() const;
    [[nodiscard]] bool isRussian() const;
    [[nodiscard]] bool isWorking() const;
    /** @brief An "@" in the e-mail, a long enough password, consent in sign-up, and no work running. */
    [[nodiscard]] bool canSubmit() const;
    /** @brief Six code characters and no work running. */
    [[nodiscard]] bool canVerifyCode() const;
    [[nodiscard]] bool shown() const { return m_shown; }
    /** @brief Whole seconds (rounded up) until a new code may be asked for; 0 once it may. */
    [[nodiscard]] int resendRemainingSeconds() const { return m_countdown.remainingSeconds(); }
    [[nodiscard]] bool changeAnimated() const { return m_changeAnimated; }
    [[nodiscard]] AnimatedChange animatedChange() const { return m_animatedChange; }
    [[nodiscard]] QString animatedChangeName() const;

    void setEmail(const QString &email);
    void setPassword(const QString &password);
    /**
     * @brief The code filter: keeps, in order, the characters of @p text that are numbers by their
     * Unicode category (Nd, Nl, No; also beyond the Basic Multilingual Plane), at most six; then
     * clears the error row and the notice, also when the kept code is the one already stored. Every
     * write notifies, so a field that shows the unfiltered text takes the filtered one back.
     */
    void setConfirmationCode(const QString &text);
    /** @brief Records where the view's focus is (the view writes it whenever focus moves). */
    void setFocusedField(std::optional<Field> field);
    /** @brief As setFocusedField; an unknown name counts as no field. */
    void setFocusedFieldName(const QString &name);
    void setShown(bool shown);

    [[nodiscard]] const AuthScreenTexts &texts() const { return m_texts; }
    [[nodiscard]] static QVariantList languageButtons();
    [[nodiscard]] QString selectedLanguageCode() const;
    [[nodiscard]] QString resendTitle() const;
    /** @brief No cooldown left and no work running. */
    [[nodiscard]] bool resendEnabled() const;
    [[nodiscard]] bool resendOffered() const { return m_countdown.remainingSeconds() == 0; }

    /** @brief The user-perceived characters (grapheme clusters) of @p text. */
    [[nodiscard]] static int characterCount(const QString &text);
    /** @brief The code filter's rule on its own: numbers of any kind and script, at most six. */
    [[nodiscard]] static QString filteredCode(const QString &text);

    /** @brief Starts the sign-in or sign-up when the form allows it; else explains a missing consent. */
    Q_INVOKABLE void submit();
    /** @brief The other mode, with everything but the e-mail reset; focus on the next field to fill. */
    Q_INVOKABLE void switchMode();
    /** @brief Checks the typed code for `confirmationEmail`. */
    Q_INVOKABLE void verifyConfirmationCode();
    /** @brief Asks for a new code once the cooldown has passed. */
    Q_INVOKABLE void resendConfirmationCode();
    /** @brief Back to the sign-up form, the cooldown kept; focus on the e-mail field. */
    Q_INVOKABLE void changeEmail();
    /** @brief Ticks or unticks the consent box and clears the error row. */
    Q_INVOKABLE void toggleConsent();
    /** @brief Sets and stores the interface language, "ru" or "en"; any other code does nothing. */
    Q_INVOKABLE void chooseLanguage(const QString &code);
    /** @brief The Return key in the field named @p field ("email", "password" or "code"). */
    Q_INVOKABLE void returnPressed(const QString &field);
    /** @brief Opens @p url in the browser when it is one of the two legal pages; false otherwise. */
    Q_INVOKABLE bool openLink(const QString &url);

Q_SIGNALS:
    void modeChanged();
    void emailChanged();
    void passwordChanged();
    void acceptedTermsChanged();
    void errorMessageChanged();
    void confirmationEmailChanged();
    void confirmationCodeChanged();
    void confirmationNoticeChanged();
    void resendAvailableAtChanged();
    /** @brief Also emitted when the model moves the focus to the field that already has it. */
    void focusedFieldChanged();
    void isWorkingChanged();
    void canSubmitChanged();
    void canVerifyCodeChanged();
    void shownChanged();
    /** @brief The countdown, the resend button's title or its enabled state changed. */
    void resendChanged();
    /** @brief The language, the mode, the busy state or the awaited address changed the texts. */
    void textsChanged();
    void changeAnimatedChanged();

private:
    static QCoro::Task<> runSignIn(
        QPointer<AuthViewModel> self, SupabaseAuthManager &auth, QString email, QString password);
    static QCoro::Task<> runSignUp(
        QPointer<AuthViewModel> self, SupabaseAuthManager &auth, QString email, QString password);
    static QCoro::Task<> runVerify(
        QPointer<AuthViewModel> self, SupabaseAuthManager &auth, QString email, QString code);
    static QCoro::Task<> runResend(QPointer<AuthViewModel> self, SupabaseAuthManager &auth, QString email);

    void fail(const std::exception_ptr &failure);
    void enterConfirmation(const QString &address);
    void resendSucceeded();

    void setMode(AuthMode mode);
    void setAcceptedTerms(bool accepted);
    void setErrorMessage(std::optional<QString> message);
    void setConfirmationEmail(std::optional<QString> address);
    void storeConfirmationCode(const QString &code);
    void setConfirmationNotice(std::optional<QString> notice);
    // A move the model makes: always announced, so the view gives the field focus again.
    void moveFocus(std::optional<Field> field);
    void updateDerived();
    // Builds the texts anew; announces them when any of them changed.
    void updateTexts();
    // Runs @p change as one animated action of kind @p kind (see `changeAnimated`).
    template<typename Change> void animated(AnimatedChange kind, Change &&change);

    InterfaceLanguage &m_language;
    SupabaseAuthManager &m_auth;
    UrlOpener &m_opener;
    ResendCountdown m_countdown;

    AuthMode m_mode = AuthMode::login;
    QString m_email;
    QString m_password;
    bool m_acceptedTerms = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_confirmationEmail;
    QString m_confirmationCode;
    std::optional<QString> m_confirmationNotice;
    std::optional<Field> m_focusedField;
    bool m_shown = false;
    bool m_changeAnimated = false;
    AnimatedChange m_animatedChange = AnimatedChange::consentBox;
    AuthScreenTexts m_texts;

    // Last announced values of the derived rules, so that they notify only on a change.
    bool m_canSubmit = false;
    bool m_canVerifyCode = false;
    bool m_resendEnabled = false;
};
