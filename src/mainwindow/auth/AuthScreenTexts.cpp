/*
 * Supplies the sign-in screen's words in Russian or English from one constant table. A caller
 * describes the screen in a Situation and gets back a complete set of texts, so a change of
 * language, mode, progress or address means asking for a new set. The resend caption and the three
 * notices are separate functions that take the language directly. Nothing is kept between calls.
 */
#include "mainwindow/auth/AuthScreenTexts.h"

#include "account/AppLinks.h"
#include "engine/LocalizedText.h"

#include <QUrl>
#include <QVariantMap>

namespace {

// The sign-in screen's texts, Russian then English; the backend's errors have theirs beside the
// account layer's errors.
constexpr struct Table {
    // The spaces at the ends of the joining pieces matter: the sentence is put together by plain
    // concatenation, which adds none.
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
    // Starts with the full stop because the email address goes directly before it.
    LocalizedText enterAfterConfirmation {u". После подтверждения вы сразу войдёте в Quenlith.",
        u". You will enter Quenlith immediately after confirmation."};
    LocalizedText codeCaption {u"КОД ИЗ ПИСЬМА", u"CODE FROM EMAIL"};
    LocalizedText verifying {u"ПРОВЕРКА", u"VERIFYING"};
    LocalizedText confirmAndEnter {u"ПОДТВЕРДИТЬ И ВОЙТИ", u"CONFIRM AND ENTER"};
    LocalizedText resendQuestion {u"Не пришёл код?", u"Didn't receive the code?"};
    LocalizedText sendAgain {u"Отправить снова", u"Send again"};
    // %1 takes the seconds left and has to be present in both languages.
    LocalizedText resendIn {u"Повторить через %1 с", u"Resend in %1s"};
    LocalizedText changeEmailTitle {u"ИЗМЕНИТЬ EMAIL", u"CHANGE EMAIL"};
    LocalizedText acceptTermsFirst {u"Примите политику конфиденциальности и условия использования.",
        u"Accept the privacy policy and terms of use."};
    LocalizedText sessionEnded {u"Сессия истекла, войдите снова.", u"Your session has ended. Please sign in again."};
    LocalizedText newCodeSent {u"Новый код отправлен. Проверьте входящие и папку «Спам».",
        u"A new code was sent. Check your inbox and spam folder."};
} kTexts {};

// Builds one link for rich text. The address is percent-encoded and then HTML-escaped, so an
// ampersand or a quote in it cannot break the href attribute; the words are escaped too.
QString linkHtml(const QUrl &url, const QString &words)
{
    return QStringLiteral("<a href=\"") + url.toString(QUrl::FullyEncoded).toHtmlEscaped() + QStringLiteral("\">")
        + words.toHtmlEscaped() + QStringLiteral("</a>");
}

// Describes one link as a map with the keys title and url. The title stays plain text, and the url
// is the encoded address without HTML escaping.
QVariantMap linkEntry(const QString &title, const QUrl &url)
{
    return {{QStringLiteral("title"), title}, {QStringLiteral("url"), url.toString(QUrl::FullyEncoded)}};
}

} // namespace

// Fills a fresh set of texts for both steps, the credentials form and the code confirmation,
// whichever is on screen. Each choice picks the table entry first and the language second.
AuthScreenTexts AuthScreenTexts::of(const Situation &situation)
{
    const bool ru = situation.russian;
    const bool signup = situation.signup;
    AuthScreenTexts texts;
    texts.titleText = (signup ? kTexts.signupTitle : kTexts.loginTitle).in(ru);
    texts.subtitleText = (signup ? kTexts.signupSubtitle : kTexts.loginSubtitle).in(ru);
    texts.emailCaption = QStringLiteral("EMAIL");
    texts.emailPlaceholder = QStringLiteral("name@example.com");
    texts.passwordCaption = kTexts.passwordCaption.in(ru);
    texts.passwordPlaceholder = kTexts.passwordPlaceholder.in(ru);
    // While a request runs, the button's caption is the same for signing up and logging in.
    if (situation.working)
        texts.submitTitle = kTexts.connecting.in(ru);
    else
        texts.submitTitle = (signup ? kTexts.createAccount : kTexts.logIn).in(ru);
    // The question and its link offer the other mode: with signup set, the English texts are
    // "Already have an account?" and "Log in".
    texts.modeQuestion = (signup ? kTexts.haveAccount : kTexts.noAccount).in(ru);
    texts.modeLink = (signup ? kTexts.toLogin : kTexts.toSignup).in(ru);

    // The consent sentence in its five pieces, so that the marked-up and the plain forms agree.
    const QString opening = kTexts.consentAccept.in(ru);
    const QString privacy = kTexts.consentPrivacy.in(ru);
    const QString joint = kTexts.consentAnd.in(ru);
    const QString terms = kTexts.consentTerms.in(ru);
    const QString closing = QStringLiteral(".");
    // Each piece is escaped on its own, since escaping the joined sentence would turn the link
    // tags into visible text.
    texts.consentText = opening.toHtmlEscaped() + linkHtml(AppLinks::privacyURL(), privacy) + joint.toHtmlEscaped()
        + linkHtml(AppLinks::termsURL(), terms) + closing.toHtmlEscaped();
    texts.consentPlainText = opening + privacy + joint + terms + closing;
    texts.consentLinks = {linkEntry(privacy, AppLinks::privacyURL()), linkEntry(terms, AppLinks::termsURL())};

    texts.confirmationTitle = kTexts.confirmationTitle.in(ru);
    texts.stepLabel = kTexts.stepLabel.in(ru);
    // The address is joined in rather than substituted with arg(), so a percent sign in it stays
    // as typed. It is not escaped either, which makes this plain text, unlike consentText.
    texts.instructionText
        = kTexts.codeSentTo.in(ru) + situation.confirmationEmail + kTexts.enterAfterConfirmation.in(ru);
    texts.codeCaption = kTexts.codeCaption.in(ru);
    texts.codePlaceholder = QStringLiteral("000000");
    // Follows the same working flag as submitTitle, so both buttons change caption together.
    texts.confirmTitle = (situation.working ? kTexts.verifying : kTexts.confirmAndEnter).in(ru);
    texts.resendQuestion = kTexts.resendQuestion.in(ru);
    texts.changeEmailTitle = kTexts.changeEmailTitle.in(ru);
    return texts;
}

// Gives the resend button's caption for the seconds left: 30 gives "Resend in 30s" in English,
// while zero or a negative count gives "Send again". The caller does the counting and asks again
// for each new value.
QString AuthScreenTexts::resendTitle(bool russian, int remainingSeconds)
{
    if (remainingSeconds <= 0)
        return kTexts.sendAgain.in(russian);
    // Plain decimal digits without grouping, whatever the locale.
    return kTexts.resendIn.in(russian).arg(QString::number(remainingSeconds));
}

QString AuthScreenTexts::acceptTermsFirst(bool russian)
{
    return kTexts.acceptTermsFirst.in(russian);
}

QString AuthScreenTexts::sessionEnded(bool russian)
{
    return kTexts.sessionEnded.in(russian);
}

QString AuthScreenTexts::newCodeSent(bool russian)
{
    return kTexts.newCodeSent.in(russian);
}
