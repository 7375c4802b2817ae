#pragma once

// A sign-in stored by an earlier run of the program, as the account manager keeps it, for a user
// of the backend double: what a test's next account manager then restores at start.

#include "BackendDouble.h"
#include "account/SupabaseAuthRecords.h"

#include <QByteArray>
#include <QString>

#include <optional>

/** The keychain item of @p email's fresh sign-in; none when the double has no such user. */
inline std::optional<QByteArray> storedSignIn(BackendDouble &backend, const QString &email)
{
    const std::optional<QString> id = backend.userIDForEmail(email);
    if (!id)
        return std::nullopt;
    const BackendDouble::Tokens tokens = backend.issueTokens(*id);
    const auto user = SupabaseUser::fromJson(backend.userJson(*id));
    if (!user)
        return std::nullopt;
    StoredAuthSession session;
    session.accessToken = tokens.accessToken;
    session.refreshToken = tokens.refreshToken;
    session.expiresAt = tokens.expiresAt;
    session.user = *user;
    return session.encode();
}
