#pragma once

#include "platform/records/TranslationSessionRecord.h"

#include <QDateTime>
#include <QList>
#include <QObject>

class MainScheduler;
struct EngineSettings;
class StoredPreferences;
class UsageUploader;

/**
 * @brief What the user has translated: the count of sessions, their total active time, when the
 * last one ended and the newest 500 records; the recording of a finished session into the settings
 * file (shared with other processes of the same user, under a lock of its own) and the upload of
 * the history to the account.
 *
 * Ownership: owned by `AppState`; borrows the preferences (whose settings it writes and saves), the
 * uploader and the scheduler, which outlive it. Thread affinity: the GUI thread only; the upload's
 * answer comes back there.
 */
class UsageHistory : public QObject
{
    Q_OBJECT

public:
    /** @brief Starts from the history in @p stored, as read from @p preferences' settings. */
    UsageHistory(const EngineSettings &stored, StoredPreferences &preferences, UsageUploader &uploader,
        MainScheduler &scheduler, QObject *parent = nullptr);

    [[nodiscard]] qint64 completedSessionCount() const { return m_completedSessionCount; }
    [[nodiscard]] double totalTranslationSeconds() const { return m_totalTranslationSeconds; }
    [[nodiscard]] QDateTime lastSessionAt() const { return m_lastSessionAt; }
    [[nodiscard]] const QList<TranslationSessionRecord> &sessionHistory() const { return m_sessionHistory; }
    [[nodiscard]] bool isSyncing() const { return m_isSyncing; }

    /**
     * @brief Adds one finished session: merged with what the file holds now (another process may
     * have recorded sessions since), written, saved, then uploaded.
     */
    void record(const TranslationSessionRecord &record);
    /** @brief Uploads the whole history in the background unless it is empty or an upload runs. */
    void syncWithAccount();

Q_SIGNALS:
    void completedSessionCountChanged();
    void totalTranslationSecondsChanged();
    void lastSessionAtChanged();
    void sessionHistoryChanged();

private:
    StoredPreferences &m_preferences;
    UsageUploader &m_uploader;
    MainScheduler &m_scheduler;

    qint64 m_completedSessionCount = 0;
    double m_totalTranslationSeconds = 0;
    QDateTime m_lastSessionAt;
    QList<TranslationSessionRecord> m_sessionHistory;
    bool m_isSyncing = false;
};
