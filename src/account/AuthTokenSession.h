#pragma once

#include "account/SupabaseAuthRecords.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <utility>

class Clock;
class SessionKeychain;
class SupabaseHttpExchange;

/**
 * @brief The signed-in session's tokens: the one held in memory, its keychain item, and their
 * renewal, which concurrent callers share.
 *
 * A refresh of a refresh token that is already being renewed joins that request instead of sending
 * another (the backend spends a refresh token on first use and refuses it after); its result or its
 * failure reaches every caller. A caller that read the session before a refresh replaced it and
 * then asks to renew the spent token gets that refresh's result.
 *
 * The epoch counts sessions: it moves on with every new sign-in and every clear, so that work begun
 * on an earlier session can tell that what it obtained is no longer the current session's.
 *
 * It publishes nothing and decides nothing about when to refresh or what a failure means; the
 * account manager does, and tells the user through its own properties.
 *
 * Ownership: the account manager owns it. The exchange, the keychain and the clock are not owned
 * and must outlive it.
 *
 * Thread affinity: the GUI thread, like the exchange. A caller waiting on a shared refresh is
 * resumed from this object's event queue; none is resumed once it is destroyed.
 *
 * Tokens go to the exchange's request headers and the keychain item only; it writes no log.
 */
class AuthTokenSession : public QObject
{
    Q_OBJECT

public:
    AuthTokenSession(
        SupabaseHttpExchange *exchange, SessionKeychain *keychain, const Clock *clock, QObject *parent = nullptr);
    ~AuthTokenSession() override;

    [[nodiscard]] const std::optional<StoredAuthSession> &current() const { return m_session; }
    [[nodiscard]] quint64 epoch() const { return m_epoch; }
    /** @brief Whether @p session's access token expires within the refresh margin (60 s). */
    [[nodiscard]] bool expiresSoon(const StoredAuthSession &session) const;
    /** @brief The session a token answer gives; `invalidResponse` when it lacks a token or the user. */
    [[nodiscard]] StoredAuthSession sessionFrom(const SupabaseAuthEnvelope &envelope) const;

    /** @brief The keychain item read back; none when there is none or it does not decode. A keyring
     * that would not give the item throws `AuthKeychain::KeychainError`. */
    [[nodiscard]] std::optional<StoredAuthSession> readStored();
    /** @brief Writes @p session to the keychain, then holds it. A failed write (thrown) holds nothing new. */
    void store(const StoredAuthSession &session);
    /** @brief A new sign-in is about to be stored: the epoch moves on and no earlier refresh is reused. */
    void beginNew();
    /** @brief Drops the held session (the epoch moves on); the keychain item stays until `eraseStored()`. */
    void clear();
    /** @brief Deletes the keychain item; a keyring that refuses leaves it, without a failure. */
    void eraseStored();

    /** @brief @p refreshToken renewed, shared with every caller renewing the same token meanwhile.
     * Throws what the refresh request threw. Stores nothing. */
    QCoro::Task<StoredAuthSession> refresh(QString refreshToken);

private:
    struct Flight;

    QCoro::Task<void> run(std::shared_ptr<Flight> flight);
    QCoro::Task<StoredAuthSession> perform(QString refreshToken);

    SupabaseHttpExchange *m_exchange;
    SessionKeychain *m_keychain;
    const Clock *m_clock;
    std::optional<StoredAuthSession> m_session;
    quint64 m_epoch = 0;
    std::shared_ptr<Flight> m_flight;
    // The last refresh of this epoch: the spent refresh token and what it gave.
    std::optional<std::pair<QString, StoredAuthSession>> m_lastRefresh;
};
