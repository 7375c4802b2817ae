#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class BackendDouble;

/**
 * @brief The keychain item of @p email's fresh sign-in on @p backend, as the account manager keeps
 * it: what an earlier run of the program left, for a test's next account manager to restore at
 * start. None when the double has no such user. On the double's thread.
 */
std::optional<QByteArray> storedSignIn(BackendDouble &backend, const QString &email);
