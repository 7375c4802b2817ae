/*
 * Builds the account manager and the settings at construction, the model and the language on first
 * request. language() calls model(), which calls engineServices(), so asking for the language
 * alone also creates the model. installShared() publishes the account manager and model and sets
 * the flag by which the destructor knows to withdraw them.
 */
#include "app/ProgramServices.h"

#include "engine/TabLister.h"

#include "platform/core/Config.h"
#include "platform/core/QtMainScheduler.h"
#include "platform/core/SettingsFileGuard.h"
#include "platform/core/SystemClock.h"
#include "platform/desktop/SystemRunningApplications.h"

// Members are initialised in the header's order, so the network and keychain exist before the
// account manager takes their addresses, and the account manager before it is dereferenced.
ProgramServices::ProgramServices()
    : m_account(std::make_unique<SupabaseAuthManager>(
        &m_network, &m_keychain, &SystemClock::shared(), SupabaseAuthManager::Settings::fromConfig(Config::shared())))
    , m_accountServices(std::make_unique<AccountEngineServices>(*m_account))
    , m_components(Config::shared().realtimeServiceHost, QtMainScheduler::shared())
{
    const QString organization = QStringLiteral("Quenlith");
    const QString application = QStringLiteral("Quenlith");
    // A file of many megabytes would cost seconds at every start and after every session.
    SettingsFileGuard::moveAsideIfOversized(SettingsFileGuard::nativeUserFile(organization, application));
    m_settings = std::make_unique<QSettings>(organization, application);
}

ProgramServices::~ProgramServices()
{
    // An object that was never installed leaves the shared pointers as they are.
    if (m_installed) {
        AppState::setShared(nullptr);
        SupabaseAuthManager::setShared(nullptr);
    }
    // The model ends its session (and hands its record to the uploader) before the account goes.
    m_language.reset();
    m_model.reset();
}

AppState::Services ProgramServices::engineServices()
{
    return AppState::Services {*m_accountServices, *m_accountServices, m_components, SystemClock::shared(),
        QtMainScheduler::shared(), *m_settings, SystemRunningApplications::shared(), TabLister::shared(), nullptr};
}

AppState &ProgramServices::model()
{
    if (!m_model)
        m_model = std::make_unique<AppState>(engineServices());
    return *m_model;
}

InterfaceLanguage &ProgramServices::language()
{
    if (!m_language)
        m_language = InterfaceLanguage::following(model());
    return *m_language;
}

void ProgramServices::installShared()
{
    SupabaseAuthManager::setShared(m_account.get());
    // model() may build the model here, with the shared account manager already set.
    AppState::setShared(&model());
    m_installed = true;
}
