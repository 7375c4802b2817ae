#pragma once

#include "platform/core/WorkItem.h"
#include "platform/update/UpdateDialogTexts.h"
#include "platform/update/UpdateFeed.h"
#include "platform/update/UpdateFeedSource.h"
#include "platform/update/UpdaterDelegate.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QUrl>

#include <chrono>

class Clock;
class MainScheduler;
class QSettings;
class UpdateUserDriver;
class UrlOpener;

/**
 * @brief The program's updater: checks the version feed on a schedule and on demand, asks its
 * delegate how a found update is to be shown, and for a check the user started shows the result in
 * its own dialog. It never downloads or runs anything: accepting an update opens its release page
 * in the browser.
 *
 * Scheduled checks: the first `firstCheckDelay` after `start()`, then every `checkInterval`; the
 * time of the last scheduled check is kept in the settings under `lastCheckTimeKey`, so a restart
 * waits out the rest of the interval (but never less than `firstCheckDelay`). A failed check is
 * logged with one line ("quenlith.update"; never anything secret) and waits for the next interval
 * like any other.
 *
 * GUI thread only. The services are not owned and must outlive the controller; the delegate may be
 * null and is not owned either.
 */
class UpdaterController final : public QObject
{
    Q_OBJECT

public:
    struct Services {
        UpdateFeedSource *feedSource = nullptr;
        UpdateUserDriver *userDriver = nullptr;
        UrlOpener *urlOpener = nullptr;
        const Clock *clock = nullptr;
        MainScheduler *scheduler = nullptr;
        QSettings *settings = nullptr;
    };

    struct Options {
        QUrl feedURL;
        /** @brief The running program's version, as shown to the user. */
        QString runningVersion;
        /** @brief Chooses the language of the dialogs. */
        QLocale locale = QLocale::system();
        std::chrono::milliseconds firstCheckDelay = std::chrono::minutes(1);
        std::chrono::milliseconds checkInterval = std::chrono::hours(24);
    };

    /** @brief The settings key of the last scheduled check's time (a QDateTime, UTC). */
    static constexpr const char *lastCheckTimeKey = "updateLastCheckTime";

    UpdaterController(Services services, Options options, UpdaterDelegate *delegate, QObject *parent = nullptr);
    ~UpdaterController() override;

    /** @brief Starts the schedule; later calls do nothing. */
    void start();
    [[nodiscard]] bool isStarted() const { return m_started; }

    /**
     * @brief Checks now as a check the user started: the result is shown in the updater's dialog.
     * While a check is already under way, that check's result is shown instead.
     */
    void checkForUpdates();

    [[nodiscard]] bool isChecking() const { return m_checking; }
    /** @brief When the next scheduled check is due; invalid before `start()`. */
    [[nodiscard]] QDateTime nextScheduledCheck() const { return m_nextCheckAt; }

private:
    void schedule(std::chrono::milliseconds delay);
    void runScheduledCheck();
    void begin(bool userInitiated);
    void finish(const UpdateFeedSource::Result &result);
    void fail(const QString &reason, bool userInitiated);
    void present(const UpdateFeed::Item &update, bool userInitiated);
    void showThenFinishSession(const UpdateUserDriver::Dialog &dialog, QUrl pageOnAccept);
    [[nodiscard]] QDateTime lastCheckTime() const;

    Services m_services;
    Options m_options;
    UpdaterDelegate *m_delegate;
    UpdateDialogTexts m_texts;
    bool m_started = false;
    bool m_checking = false;
    bool m_checkUserInitiated = false;
    WorkItem m_nextCheck;
    QDateTime m_nextCheckAt;
};
