#pragma once

#include "account/AuthKeychain.h"
#include "account/SupabaseAuthManager.h"
#include "app/AccountEngineServices.h"
#include "engine/AppState.h"
#include "engine/InterfaceLanguage.h"
#include "engine/SystemSessionComponents.h"

#include <QNetworkAccessManager>
#include <QSettings>

#include <memory>

/**
 * @brief The program's composition: the real services (network access, the Secret Service, the
 * realtime service and the sound server from `Config::shared()`, the program's QSettings, the
 * desktop session's applications and browser tabs, the system clock and the GUI thread's main
 * queue) and the account manager and model built on them.
 *
 * Make one on the GUI thread after the application object exists and before anything asks for
 * `SupabaseAuthManager::shared()` or `AppState::shared()`; `installShared()` makes its account
 * manager and model those process-wide instances. It owns everything it makes and outlives the
 * views that use them. No other QSettings object may have read the program's settings file before:
 * a file above `SettingsFileGuard::maximumSize` is moved aside before the settings are read.
 */
class ProgramServices
{
public:
    ProgramServices();
    ~ProgramServices();

    /** @brief The account manager, made at construction (its start-up restore begins with the event loop). */
    [[nodiscard]] SupabaseAuthManager &account() { return *m_account; }

    /** @brief The services for one model. Tools build their own model with these; the program uses `model()`. */
    [[nodiscard]] AppState::Services engineServices();

    /** @brief The program's settings (~/.config/Quenlith/Quenlith.conf). */
    [[nodiscard]] QSettings &settings() { return *m_settings; }

    /** @brief The program's model, made on first use with `engineServices()`. */
    [[nodiscard]] AppState &model();

    /** @brief The interface language the windows' models speak: made on first use, following `model()`. */
    [[nodiscard]] InterfaceLanguage &language();

    /** @brief Makes this object's account manager and model the process-wide instances. */
    void installShared();

private:
    QNetworkAccessManager m_network;
    AuthKeychain m_keychain;
    std::unique_ptr<SupabaseAuthManager> m_account;
    std::unique_ptr<AccountEngineServices> m_accountServices;
    SystemSessionComponents m_components;
    /** @brief Made in the constructor's body, after the file's size is checked: QSettings reads it when made. */
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<AppState> m_model;
    std::unique_ptr<InterfaceLanguage> m_language;
    bool m_installed = false;
};
