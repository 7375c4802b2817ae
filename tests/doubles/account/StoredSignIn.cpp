/*
 * Has the double issue real tokens for the user and encodes them with the program's own session
 * record, so that the double accepts what a restored session sends; each call adds a new token
 * pair.
 */
#include "StoredSignIn.h"

#include "BackendDouble.h"

#include "account/SupabaseAuthRecords.h"

std::optional<QByteArray> storedSignIn(BackendDouble &backend, const QString &email)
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
