#pragma once

#include "engine/AccountEngineServices.h"
#include "engine/AppState.h"
#include "engine/SystemSessionComponents.h"

#include <QSettings>

#include <functional>

/**
 * @brief Everything the program's model talks to: the account manager, the realtime service and
 * the sound server from `Config::shared()`, the program's QSettings, the desktop session's
 * applications and browser tabs, the system clock and the GUI thread's main queue.
 *
 * Make it on the GUI thread after the application object exists; it outlives the model it serves.
 */
class SystemEngineServices
{
public:
    SystemEngineServices();

    /** @brief The services for one model; @p log empty: the diagnostic log file. */
    [[nodiscard]] AppState::Services services(std::function<void(const QString &)> log = {});

private:
    AccountEngineServices m_account;
    SystemSessionComponents m_components;
    QSettings m_settings;
};
