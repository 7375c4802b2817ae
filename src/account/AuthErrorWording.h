#pragma once

#include <QString>

#include <exception>

/**
 * @brief Which failure of an account operation the user reads as which text, in Russian or
 * English: the backend's messages the sign-in screen knows by their words, a keyring that could not
 * keep the sign-in, the connection text for any other backend failure, and any other failure's own
 * words unchanged.
 *
 * The rules read `SupabaseAuthError::describe`, so they hold for the errors the account manager
 * throws and for the backend's texts that reach the screen inside other exceptions. Stateless; any
 * thread.
 */
class AuthErrorWording
{
public:
    AuthErrorWording() = delete;

    /**
     * @brief The error row's text for @p error, Russian when @p russian. The first rule that holds
     * wins, so an "invalid otp" about a short password reads as the code's text, not the password's.
     */
    [[nodiscard]] static QString humanized(const std::exception &error, bool russian);
    /** @brief The text for a failure with nothing better to say: the account could not be reached. */
    [[nodiscard]] static QString connectionFailed(bool russian);
};
