#include "account/AuthErrorWording.h"

#include "account/AuthKeychain.h"
#include "account/SupabaseAuthError.h"

#include <QLatin1String>
#include <QStringView>

#include <array>
#include <vector>

namespace {

// One text of the wording, Russian then English.
struct Wording {
    QStringView ru;
    QStringView en;

    [[nodiscard]] QString in(bool russian) const { return (russian ? ru : en).toString(); }
};

constexpr Wording connectionWording {u"Не удалось подключиться к аккаунту. Проверьте данные и интернет.",
    u"Could not connect to your account. Check your details and connection."};
constexpr Wording noKeyringWording {
    u"Не удалось сохранить вход: нет доступного хранилища паролей (GNOME Keyring или KWallet).",
    u"Could not save the sign-in: no keyring (GNOME Keyring or KWallet) is available."};
constexpr Wording keyringLockedWording {u"Не удалось сохранить вход: хранилище паролей осталось заблокированным.",
    u"Could not save the sign-in: the keyring stayed locked."};

struct ErrorRule {
    std::vector<const char *> anyOf;
    // Set for the one rule that needs a second word beside one of anyOf.
    std::vector<const char *> alsoAnyOf;
    Wording text;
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

} // namespace

QString AuthErrorWording::humanized(const std::exception &error, bool russian)
{
    // The backend took the sign-in, but the Secret Service could not keep it: what the user can do
    // is have a keyring, in the interface's language (the library's own code is in the log).
    if (const auto *keychain = dynamic_cast<const KeychainError *>(&error))
        return (keychain->locked() ? keyringLockedWording : noKeyringWording).in(russian);
    const QString description = SupabaseAuthError::describe(error);
    const QString lowered = description.toLower();
    for (const ErrorRule &rule : errorRules()) {
        if (containsAny(lowered, rule.anyOf) && (rule.alsoAnyOf.empty() || containsAny(lowered, rule.alsoAnyOf)))
            return rule.text.in(russian);
    }
    if (dynamic_cast<const SupabaseAuthError *>(&error))
        return connectionFailed(russian);
    return description;
}

QString AuthErrorWording::connectionFailed(bool russian)
{
    return connectionWording.in(russian);
}
