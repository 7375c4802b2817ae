#include "engine/UsageHistory.h"

#include "engine/EngineLogging.h"
#include "engine/EngineSettings.h"
#include "engine/StoredPreferences.h"
#include "engine/UsageUploader.h"

#include "platform/core/MainScheduler.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QPointer>
#include <QSet>
#include <QSettings>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {
constexpr qsizetype historyLimit = 500;
// How long a recorded session waits for another process's write of the history.
constexpr auto historyLockWait = 5s;
} // namespace

UsageHistory::UsageHistory(const EngineSettings &stored, StoredPreferences &preferences, UsageUploader &uploader,
    MainScheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_uploader(uploader)
    , m_scheduler(scheduler)
    , m_completedSessionCount(stored.completedSessionCount)
    , m_totalTranslationSeconds(stored.totalTranslationSeconds)
    , m_lastSessionAt(stored.lastSessionAt)
    , m_sessionHistory(stored.sessionHistory)
{ }

void UsageHistory::record(const TranslationSessionRecord &record)
{
    // Another process of the same user (the program started twice, a tool beside it) may have
    // recorded sessions since this model read the file. What the file holds now is read, changed
    // and written as one step under a lock of the history's own (QSettings takes its own lock for
    // each write, so this one must be another), and the histories are merged by record id.
    QSettings &settings = m_preferences.settings();
    // A first session may come before the settings folder exists; a folder that cannot be
    // written leaves the lock out, as the write that follows fails anyway.
    QDir().mkpath(QFileInfo(settings.fileName()).absolutePath());
    QLockFile lock(settings.fileName() + QStringLiteral(".history-lock"));
    if (!lock.tryLock(int(std::chrono::milliseconds(historyLockWait).count()))
        && lock.error() == QLockFile::LockFailedError) {
        qCWarning(lcEngine).noquote() << QStringLiteral(
            "settings: %1 still locked after %2 s; the session is recorded without the lock")
                                             .arg(lock.fileName())
                                             .arg(std::chrono::seconds(historyLockWait).count());
    }
    settings.sync();
    const EngineSettings onDisk = EngineSettings::fromStored(EngineSettings::storedValues(settings));

    // The larger of the two counts: the file's has what the other process added, this model's
    // what an earlier write that failed could not put there.
    m_totalTranslationSeconds = std::max(m_totalTranslationSeconds, onDisk.totalTranslationSeconds) + record.duration;
    Q_EMIT totalTranslationSecondsChanged();
    m_completedSessionCount = std::max(m_completedSessionCount, onDisk.completedSessionCount) + 1;
    Q_EMIT completedSessionCountChanged();
    m_lastSessionAt = record.endedAt;
    Q_EMIT lastSessionAtChanged();

    QList<TranslationSessionRecord> earlier = m_sessionHistory;
    QSet<QUuid> known;
    for (const TranslationSessionRecord &kept : earlier)
        known.insert(kept.id);
    for (const TranslationSessionRecord &stored : onDisk.sessionHistory) {
        if (!known.contains(stored.id) && stored.id != record.id)
            earlier.append(stored);
    }
    std::stable_sort(earlier.begin(), earlier.end(),
        [](const TranslationSessionRecord &a, const TranslationSessionRecord &b) { return a.endedAt > b.endedAt; });
    earlier.prepend(record);
    if (earlier.size() > historyLimit)
        earlier.remove(historyLimit, earlier.size() - historyLimit);
    m_sessionHistory = std::move(earlier);
    Q_EMIT sessionHistoryChanged();

    settings.setValue(EngineSettings::totalTranslationSecondsKey, m_totalTranslationSeconds);
    settings.setValue(EngineSettings::completedSessionCountKey, m_completedSessionCount);
    settings.setValue(EngineSettings::lastSessionAtKey, record.endedAt);
    settings.setValue(EngineSettings::sessionHistoryKey, TranslationSessionRecord::encodeHistory(m_sessionHistory));
    m_preferences.save();
    lock.unlock();

    syncWithAccount();
}

void UsageHistory::syncWithAccount()
{
    if (m_sessionHistory.isEmpty() || m_isSyncing)
        return;
    const QList<TranslationSessionRecord> records = m_sessionHistory;
    m_isSyncing = true;
    QPointer<UsageHistory> self(this);
    m_scheduler.async([self, records] {
        if (!self)
            return;
        self->m_uploader.uploadTranslationSessions(records, [self](const std::optional<QString> &failure) {
            if (!self)
                return;
            if (failure)
                qCWarning(lcEngine).noquote() << QStringLiteral("usage sync failed: ") + *failure;
            self->m_isSyncing = false;
        });
    });
}
