#pragma once

#include "platform/update/UpdaterController.h"
#include "platform/update/UpdaterDelegate.h"

#include <QObject>
#include <QString>

#include <memory>

/**
 * @brief The program's one contact with its updater: owns the `UpdaterController`, answers its
 * delegate questions so that a scheduled update is announced in the main window (through
 * `availableVersion`) instead of by a dialog, and offers the check-now action of the menu and the
 * update banner.
 *
 * GUI thread only; `availableVersion` changes only on the main queue. `shared()` is made on first
 * use with the real services and lives until the application object goes; tests build their own
 * instance from services of their own, which must outlive it.
 */
class UpdateManager final : public QObject, private UpdaterDelegate
{
    Q_OBJECT
    /** @brief The version of a scheduled update left for the program to show; a null text when none. */
    Q_PROPERTY(QString availableVersion READ availableVersion WRITE setAvailableVersion NOTIFY availableVersionChanged)
    Q_PROPERTY(bool hasStarted READ hasStarted NOTIFY hasStartedChanged)

public:
    /** @brief A manager over the given services; the updater is made, not started. */
    UpdateManager(UpdaterController::Services services, UpdaterController::Options options, QObject *parent = nullptr);
    ~UpdateManager() override;

    /**
     * @brief The process-wide manager, made on the first call (a QApplication must exist): the feed
     * address of `Config::shared()`, the application's version, the network, the system clock, the
     * Qt main queue, the program's QSettings, message-box dialogs, the desktop's browser and the
     * diagnostic log.
     */
    static UpdateManager &shared();

    [[nodiscard]] QString availableVersion() const { return m_availableVersion; }
    /** @brief Sets the shown version; the banner's "later" passes a null text. */
    void setAvailableVersion(const QString &version);

    [[nodiscard]] bool hasStarted() const { return m_hasStarted; }

    /** @brief Starts the updater's schedule once; later calls do nothing. */
    void startUpdater();

    /** @brief Clears a shown version, then checks now as a check the user started. */
    Q_INVOKABLE void checkForUpdatesFromMenu();

    /** @brief The updater (for wiring and tests). */
    [[nodiscard]] UpdaterController &updater() { return *m_updaterController; }

Q_SIGNALS:
    void availableVersionChanged();
    void hasStartedChanged();

private:
    UpdateManager(UpdaterController::Services services, UpdaterController::Options options,
        std::shared_ptr<void> ownedServices, QObject *parent);

    [[nodiscard]] bool supportsGentleScheduledUpdateReminders() const override;
    [[nodiscard]] bool shouldHandleShowingScheduledUpdate(const UpdateFeed::Item &update) const override;
    void willHandleShowingUpdate(bool handled, const UpdateFeed::Item &update, CheckState state) override;
    void didReceiveUserAttention(const UpdateFeed::Item &update) override;
    void willFinishUpdateSession() override;

    void setAvailableVersionOnMainQueue(const QString &version);

    QString m_availableVersion;
    // Declared before the controller so that the shared instance's services outlive it.
    std::shared_ptr<void> m_ownedServices;
    MainScheduler *m_scheduler;
    std::unique_ptr<UpdaterController> m_updaterController;
    bool m_hasStarted = false;
};
