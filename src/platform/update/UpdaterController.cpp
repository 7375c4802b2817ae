#include "platform/update/UpdaterController.h"

#include "platform/core/Clock.h"
#include "platform/core/MainScheduler.h"
#include "platform/core/PlatformLogging.h"
#include "platform/core/UrlOpener.h"
#include "platform/update/UpdateUserDriver.h"

#include <QMetaType>
#include <QPointer>
#include <QSettings>

#include <algorithm>

UpdaterController::UpdaterController(Services services, Options options, UpdaterDelegate *delegate, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_options(std::move(options))
    , m_delegate(delegate)
    , m_texts(m_options.locale)
{ }

UpdaterController::~UpdaterController()
{
    m_nextCheck.cancel();
}

void UpdaterController::start()
{
    if (m_started)
        return;
    m_started = true;

    std::chrono::milliseconds delay = m_options.firstCheckDelay;
    const QDateTime now = m_services.clock->now();
    const QDateTime last = lastCheckTime();
    // A last check "in the future" means the clock was set back; trusting it could postpone every
    // check until the clock catches up, so it is treated as no check at all.
    if (last.isValid() && last <= now) {
        const std::chrono::milliseconds untilDue(now.msecsTo(last.addMSecs(m_options.checkInterval.count())));
        delay = std::max(delay, untilDue);
    }
    schedule(delay);
}

void UpdaterController::checkForUpdates()
{
    if (m_checking) {
        m_checkUserInitiated = true;
        return;
    }
    begin(true);
}

void UpdaterController::schedule(std::chrono::milliseconds delay)
{
    m_nextCheck.cancel();
    m_nextCheckAt = m_services.clock->now().addMSecs(delay.count());
    m_nextCheck = m_services.scheduler->asyncAfter(delay, [self = QPointer(this)] {
        if (self)
            self->runScheduledCheck();
    });
}

void UpdaterController::runScheduledCheck()
{
    // The attempt is recorded, not the success: a feed that keeps failing is tried once an
    // interval, never in a loop, and a crash during a check does not bring the next one forward.
    m_services.settings->setValue(QLatin1String(lastCheckTimeKey), m_services.clock->now());
    schedule(m_options.checkInterval);
    if (!m_checking)
        begin(false);
}

void UpdaterController::begin(bool userInitiated)
{
    m_checking = true;
    m_checkUserInitiated = userInitiated;
    m_services.feedSource->fetch(m_options.feedURL, [self = QPointer(this)](UpdateFeedSource::Result result) {
        if (self)
            self->finish(result);
    });
}

void UpdaterController::finish(const UpdateFeedSource::Result &result)
{
    m_checking = false;
    const bool userInitiated = m_checkUserInitiated;
    if (!result.body) {
        fail(result.error, userInitiated);
        return;
    }
    QString error;
    const std::optional<UpdateFeed> feed = UpdateFeed::parse(*result.body, &error);
    if (!feed) {
        fail(error, userInitiated);
        return;
    }
    const std::optional<AppVersion> running = AppVersion::parse(m_options.runningVersion);
    if (!running) {
        fail(QStringLiteral("the running version \"%1\" is not a dotted numeric version").arg(m_options.runningVersion),
            userInitiated);
        return;
    }
    if (const std::optional<UpdateFeed::Item> update = feed->newestAbove(*running))
        present(*update, userInitiated);
    else if (userInitiated)
        showThenFinishSession(m_texts.upToDate(m_options.runningVersion), QUrl());
}

void UpdaterController::fail(const QString &reason, bool userInitiated)
{
    qCWarning(lcUpdate).noquote() << QStringLiteral("update check failed: ") + reason;
    if (userInitiated)
        showThenFinishSession(m_texts.checkFailed(), QUrl());
}

void UpdaterController::present(const UpdateFeed::Item &update, bool userInitiated)
{
    // A check the user started always answers in the dialog; a scheduled find goes to the program
    // when it can announce it gently and does not ask for the dialog.
    bool handled = true;
    if (!userInitiated && m_delegate && m_delegate->supportsGentleScheduledUpdateReminders())
        handled = m_delegate->shouldHandleShowingScheduledUpdate(update);
    if (m_delegate)
        m_delegate->willHandleShowingUpdate(handled, update, UpdaterDelegate::CheckState {userInitiated});
    if (!handled)
        return;
    if (m_delegate)
        m_delegate->didReceiveUserAttention(update);
    showThenFinishSession(m_texts.updateFound(update.displayVersion, m_options.runningVersion), update.link);
}

void UpdaterController::showThenFinishSession(const UpdateUserDriver::Dialog &dialog, QUrl pageOnAccept)
{
    m_services.userDriver->show(dialog, [self = QPointer(this), pageOnAccept](bool accepted) {
        if (!self)
            return;
        if (accepted && !pageOnAccept.isEmpty() && !self->m_services.urlOpener->open(pageOnAccept))
            qCWarning(lcUpdate).noquote() << QStringLiteral("update: the desktop could not open the release page");
        if (self->m_delegate)
            self->m_delegate->willFinishUpdateSession();
    });
}

QDateTime UpdaterController::lastCheckTime() const
{
    const QVariant value = m_services.settings->value(QLatin1String(lastCheckTimeKey));
    if (value.metaType() != QMetaType::fromType<QDateTime>())
        return {};
    return value.toDateTime();
}
