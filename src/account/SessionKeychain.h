#pragma once

#include <QByteArray>

#include <optional>

/**
 * @brief The one secret item that holds the signed-in session: save, load and delete.
 *
 * The account manager calls it on the GUI thread only. `AuthKeychain` is the Secret Service
 * implementation; tests use an in-memory one. Failures are thrown as `KeychainError`
 * (declared in AuthKeychain.h as `AuthKeychain::KeychainError`).
 */
class SessionKeychain
{
public:
    virtual ~SessionKeychain() = default;
    /** @brief Replaces the item's data, or adds the item when there is none. */
    virtual void save(const QByteArray &data) = 0;
    /** @brief The item's data; none when there is no item. */
    [[nodiscard]] virtual std::optional<QByteArray> load() = 0;
    /** @brief Deletes the item; a missing item is no failure. */
    virtual void remove() = 0;
};
