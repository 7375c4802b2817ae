#pragma once

#include "account/SessionKeychain.h"

#include <QByteArray>
#include <QString>

#include <exception>

/**
 * @brief The session's keychain item on the Secret Service (libsecret): one item in the default
 * collection with the attributes service "com.drelmov.quenlith.supabase-auth" and account
 * "session", holding the stored session JSON.
 *
 * Calls are synchronous and made on the GUI thread. Items are found by those two attributes alone,
 * whoever created them. A failure throws `KeychainError` carrying the library's error code.
 *
 * A locked keyring is unlocked first, through the Secret Service's own prompt (the call waits for
 * the user's answer): the default collection before an item is written there, a locked item before
 * it is read. When the user dismisses the prompt, the call fails with `lockedStatus`.
 */
class AuthKeychain final : public SessionKeychain
{
public:
    /** @brief A Secret Service failure: `status` is the GError code (or -1 without one). No text of its own. */
    struct KeychainError : std::exception {
        explicit KeychainError(qint32 code);
        qint32 status;
        [[nodiscard]] bool locked() const { return status == lockedStatus; }
        [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

    private:
        QByteArray m_what;
    };

    /** @brief The status of a failure because the keyring stayed locked (the user dismissed its prompt). */
    static constexpr qint32 lockedStatus = -2;

    static constexpr const char *defaultService = "com.drelmov.quenlith.supabase-auth";
    static constexpr const char *defaultAccount = "session";

    /** @brief The item with these attributes; tests pass other ones to keep to themselves. */
    explicit AuthKeychain(
        QString service = QString::fromLatin1(defaultService), QString account = QString::fromLatin1(defaultAccount));

    void save(const QByteArray &data) override;
    [[nodiscard]] std::optional<QByteArray> load() override;
    void remove() override;

private:
    QByteArray m_service;
    QByteArray m_account;
};

using KeychainError = AuthKeychain::KeychainError;
