#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class SupabaseAuthManager;

/**
 * @brief When a view showing the account's figures asks for the local session history to be
 * uploaded: once when it appears signed in, then once at every change of the signed-in user to
 * another present user. A sign-out uploads nothing.
 *
 * The user at appearance is the baseline, so a restore that publishes its user after the view
 * appeared counts as a change. GUI thread only; the account manager is not owned and outlives the
 * trigger.
 */
class AccountSyncTrigger : public QObject
{
    Q_OBJECT

public:
    /** @brief Starts one upload; the caller's upload keeps its failures to itself. */
    using Sync = std::function<void()>;

    AccountSyncTrigger(SupabaseAuthManager &auth, Sync sync, QObject *parent = nullptr);

    /** @brief The view has appeared; a second call does nothing. */
    void appeared();

private:
    void userChanged();
    [[nodiscard]] std::optional<QString> currentUserID() const;

    SupabaseAuthManager &m_auth;
    Sync m_sync;
    bool m_appeared = false;
    std::optional<QString> m_userID;
};
