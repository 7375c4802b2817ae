/*
 * Gathers the services a model runs on: the account, session parts and settings held here as
 * members, the others taken from shared instances.
 */
#include "engine/SystemEngineServices.h"

#include "account/SupabaseAuthManager.h"
#include "engine/TabLister.h"

#include "platform/Config.h"
#include "platform/QtMainScheduler.h"
#include "platform/SystemClock.h"
#include "platform/SystemRunningApplications.h"

SystemEngineServices::SystemEngineServices()
    : m_account(SupabaseAuthManager::shared())
    , m_components(Config::shared().realtimeServiceHost, QtMainScheduler::shared())
    , m_settings(QStringLiteral("Quenlith"), QStringLiteral("Quenlith"))
{ }

AppState::Services SystemEngineServices::services(std::function<void(const QString &)> log)
{
    // The values are matched by position, so their order must follow the fields of
    // AppState::Services; m_account fills the first two.
    return AppState::Services {m_account, m_account, m_components, SystemClock::shared(), QtMainScheduler::shared(),
        m_settings, SystemRunningApplications::shared(), TabLister::shared(), nullptr, std::move(log)};
}
