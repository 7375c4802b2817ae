#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

/**
 * @brief Every text of the sign-in screen for one moment of it: the language, the form's mode,
 * whether an account call runs, and the address that awaits its code. The view binds to them as
 * one value (`model.texts.titleText`).
 *
 * Also the screen's messages that the model writes into its error row and notice (`acceptTermsFirst`,
 * `sessionEnded`, `newCodeSent`) and the resend button's countdown title. The account layer's
 * failures have their words in `AuthErrorWording`.
 *
 * A plain value, usable on any thread; equal when every text is.
 */
struct AuthScreenTexts {
    Q_GADGET
    QML_VALUE_TYPE(authScreenTexts)
    QML_UNCREATABLE("made by the sign-in screen's model")
    Q_PROPERTY(QString titleText MEMBER titleText CONSTANT)
    Q_PROPERTY(QString subtitleText MEMBER subtitleText CONSTANT)
    Q_PROPERTY(QString emailCaption MEMBER emailCaption CONSTANT)
    Q_PROPERTY(QString emailPlaceholder MEMBER emailPlaceholder CONSTANT)
    Q_PROPERTY(QString passwordCaption MEMBER passwordCaption CONSTANT)
    Q_PROPERTY(QString passwordPlaceholder MEMBER passwordPlaceholder CONSTANT)
    Q_PROPERTY(QString submitTitle MEMBER submitTitle CONSTANT)
    Q_PROPERTY(QString modeQuestion MEMBER modeQuestion CONSTANT)
    Q_PROPERTY(QString modeLink MEMBER modeLink CONSTANT)
    /** @brief Qt StyledText: the consent sentence with its two legal links. */
    Q_PROPERTY(QString consentText MEMBER consentText CONSTANT)
    /** @brief The consent sentence without markup (its accessible name). */
    Q_PROPERTY(QString consentPlainText MEMBER consentPlainText CONSTANT)
    /** @brief The sentence's two links in order: maps with "title" and "url" (for openLink). */
    Q_PROPERTY(QVariantList consentLinks MEMBER consentLinks CONSTANT)
    Q_PROPERTY(QString confirmationTitle MEMBER confirmationTitle CONSTANT)
    Q_PROPERTY(QString stepLabel MEMBER stepLabel CONSTANT)
    /** @brief Plain text, the address unchanged: the view shows it as PlainText. */
    Q_PROPERTY(QString instructionText MEMBER instructionText CONSTANT)
    Q_PROPERTY(QString codeCaption MEMBER codeCaption CONSTANT)
    Q_PROPERTY(QString codePlaceholder MEMBER codePlaceholder CONSTANT)
    Q_PROPERTY(QString confirmTitle MEMBER confirmTitle CONSTANT)
    Q_PROPERTY(QString resendQuestion MEMBER resendQuestion CONSTANT)
    Q_PROPERTY(QString changeEmailTitle MEMBER changeEmailTitle CONSTANT)

public:
    /** @brief What the screen's texts depend on. */
    struct Situation {
        bool russian = true;
        bool signup = false;
        /** @brief An account call runs: the buttons say CONNECTING and VERIFYING. */
        bool working = false;
        /** @brief The address that awaits its code; empty while the form is shown. */
        QString confirmationEmail;
    };

    QString titleText;
    QString subtitleText;
    QString emailCaption;
    QString emailPlaceholder;
    QString passwordCaption;
    QString passwordPlaceholder;
    QString submitTitle;
    QString modeQuestion;
    QString modeLink;
    QString consentText;
    QString consentPlainText;
    QVariantList consentLinks;
    QString confirmationTitle;
    QString stepLabel;
    QString instructionText;
    QString codeCaption;
    QString codePlaceholder;
    QString confirmTitle;
    QString resendQuestion;
    QString changeEmailTitle;

    friend bool operator==(const AuthScreenTexts &, const AuthScreenTexts &) = default;

    /**
     * @brief The texts for @p situation. In the consent sentence the plain words are HTML-escaped,
     * and the links' addresses are only the two legal pages', escaped too.
     */
    [[nodiscard]] static AuthScreenTexts of(const Situation &situation);

    /** @brief The resend button: its countdown while @p remainingSeconds is above 0, else "send again". */
    [[nodiscard]] static QString resendTitle(bool russian, int remainingSeconds);
    /** @brief The error row when a sign-up is asked for without the consent box ticked. */
    [[nodiscard]] static QString acceptTermsFirst(bool russian);
    /** @brief The error row when the backend refused the stored sign-in at the start. */
    [[nodiscard]] static QString sessionEnded(bool russian);
    /** @brief The notice after a new code was sent. */
    [[nodiscard]] static QString newCodeSent(bool russian);
};

Q_DECLARE_METATYPE(AuthScreenTexts)
