/*
 * Runs the sync callback when the view appears signed in and when a different user id arrives
 * later. The id stored by appeared() is what userChanged() compares against.
 */
#include "account/AccountSyncTrigger.h"

#include "account/SupabaseAuthManager.h"

AccountSyncTrigger::AccountSyncTrigger(SupabaseAuthManager &auth, Sync sync, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_sync(std::move(sync))
{
    connect(&m_auth, &SupabaseAuthManager::userChanged, this, &AccountSyncTrigger::userChanged);
}

void AccountSyncTrigger::appeared()
{
    if (m_appeared)
        return;
    m_appeared = true;
    m_userID = currentUserID();
    if (m_auth.isAuthenticated())
        m_sync();
}

void AccountSyncTrigger::userChanged()
{
    if (!m_appeared)
        return;
    const std::optional<QString> id = currentUserID();
    if (id == m_userID)
        return;
    // Stored even when empty, so signing out and back in as the same user syncs again.
    m_userID = id;
    if (id)
        m_sync();
}

std::optional<QString> AccountSyncTrigger::currentUserID() const
{
    if (const auto &user = m_auth.user())
        return user->id;
    return std::nullopt;
}
