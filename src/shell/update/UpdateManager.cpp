#include "shell/update/UpdateManager.h"

#include "BuildInfo.h"
#include "platform/core/Config.h"
#include "platform/core/MainScheduler.h"
#include "platform/core/QtMainScheduler.h"
#include "platform/core/SystemClock.h"
#include "platform/desktop/DesktopUrlOpener.h"
#include "platform/update/NetworkUpdateFeedSource.h"
#include "shell/update/MessageBoxUpdateUserDriver.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>

namespace {

struct SharedUpdateServices {
    NetworkUpdateFeedSource feedSource;
    MessageBoxUpdateUserDriver userDriver;
    DesktopUrlOpener urlOpener;
    QSettings settings;
};

} // namespace

UpdateManager::UpdateManager(UpdaterController::Services services, UpdaterController::Options options, QObject *parent)
    : UpdateManager(std::move(services), std::move(options), nullptr, parent)
{ }

UpdateManager::UpdateManager(UpdaterController::Services services, UpdaterController::Options options,
    std::shared_ptr<void> ownedServices, QObject *parent)
    : QObject(parent)
    , m_ownedServices(std::move(ownedServices))
    , m_scheduler(services.scheduler)
    , m_updaterController(std::make_unique<UpdaterController>(
          std::move(services), std::move(options), static_cast<UpdaterDelegate *>(this)))
{ }

UpdateManager::~UpdateManager() = default;

UpdateManager &UpdateManager::shared()
{
    static QPointer<UpdateManager> instance;
    if (!instance) {
        auto owned = std::make_shared<SharedUpdateServices>();
        UpdaterController::Services services;
        services.feedSource = &owned->feedSource;
        services.userDriver = &owned->userDriver;
        services.urlOpener = &owned->urlOpener;
        services.clock = &SystemClock::shared();
        services.scheduler = &QtMainScheduler::shared();
        services.settings = &owned->settings;

        UpdaterController::Options options;
        options.feedURL = QUrl(Config::shared().updateFeedURL);
        options.runningVersion = QCoreApplication::applicationVersion();
        if (options.runningVersion.isEmpty())
            options.runningVersion = QString::fromLatin1(quenlith::buildinfo::version);

        // Parented to the application object, so it goes (with its network and dialogs) before the
        // application does.
        instance = new UpdateManager(
            std::move(services), std::move(options), std::move(owned), QCoreApplication::instance());
    }
    return *instance;
}

void UpdateManager::setAvailableVersion(const QString &version)
{
    if (version.isNull() == m_availableVersion.isNull() && version == m_availableVersion)
        return;
    m_availableVersion = version;
    Q_EMIT availableVersionChanged();
}

void UpdateManager::startUpdater()
{
    if (m_hasStarted)
        return;
    m_hasStarted = true;
    Q_EMIT hasStartedChanged();
    m_updaterController->start();
}

void UpdateManager::checkForUpdatesFromMenu()
{
    setAvailableVersion(QString());
    m_updaterController->checkForUpdates();
}

bool UpdateManager::supportsGentleScheduledUpdateReminders() const
{
    return true;
}

bool UpdateManager::shouldHandleShowingScheduledUpdate(const UpdateFeed::Item &) const
{
    return false;
}

void UpdateManager::willHandleShowingUpdate(bool handled, const UpdateFeed::Item &update, CheckState state)
{
    if (!handled && !state.userInitiated)
        setAvailableVersionOnMainQueue(update.displayVersion);
}

void UpdateManager::didReceiveUserAttention(const UpdateFeed::Item &)
{
    setAvailableVersionOnMainQueue(QString());
}

void UpdateManager::willFinishUpdateSession()
{
    setAvailableVersionOnMainQueue(QString());
}

void UpdateManager::setAvailableVersionOnMainQueue(const QString &version)
{
    m_scheduler->async([self = QPointer(this), version] {
        if (self)
            self->setAvailableVersion(version);
    });
}
