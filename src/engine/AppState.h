#pragma once

#include "engine/AppInfo.h"
#include "engine/AudioMeterState.h"
#include "engine/AudioOutputSettings.h"
#include "engine/BrowserTab.h"
#include "engine/CaptureSource.h"
#include "engine/ConnectionLock.h"
#include "engine/EngineStatus.h"
#include "engine/Localization.h"
#include "engine/SourceCatalogue.h"
#include "engine/StoredPreferences.h"
#include "engine/TranslationSession.h"
#include "engine/UsageHistory.h"
#include "platform/records/TranslationMode.h"
#include "platform/records/TranslationSessionRecord.h"

#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class Clock;
class ClientSecretProvider;
class MainScheduler;
class QSettings;
class RunningApplicationSource;
class SerialQueue;
class SessionComponentFactory;
class SessionOverlay;
class TabLister;
class TranslationSession;
class UsageUploader;

/**
 * @brief The central model of the translation engine, as the views and the other models see it:
 * the session's status, transcript and times, the levels, the usage figures and history, the
 * sources, the stored settings and the interface language.
 *
 * A thin façade: each running session is a `TranslationSession` of its own, made by `start()` and
 * destroyed by `stop()`; what lives for the whole process sits in `StoredPreferences`,
 * `UsageHistory` and `SourceCatalogue`, which the model owns and whose signals it passes on as its
 * own.
 *
 * Thread affinity: created, used and destroyed on the GUI thread; every notifying property changes
 * there. The model owns the chunk intake's serial queue "quenlith.realtime-input" and the
 * connection lock, both shared with each session (see `SessionDataPath` for what runs on the other
 * threads and under the lock). Every callback, hop and delayed work item the model hands out holds
 * it weakly.
 *
 * Null strings and invalid dates stand for "none" (`errorMessage`, `selectedTabID`,
 * `lastSessionAt`, `currentSessionStartedAt`, `activeUsageSegmentStartedAt`).
 */
class AppState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(EngineStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY statusLabelChanged)
    Q_PROPERTY(QString transcript READ transcript NOTIFY transcriptChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QList<AppInfo> runningApps READ runningApps NOTIFY runningAppsChanged)
    Q_PROPERTY(qint64 completedSessionCount READ completedSessionCount NOTIFY completedSessionCountChanged)
    Q_PROPERTY(double totalTranslationSeconds READ totalTranslationSeconds NOTIFY totalTranslationSecondsChanged)
    Q_PROPERTY(QDateTime lastSessionAt READ lastSessionAt NOTIFY lastSessionAtChanged)
    Q_PROPERTY(QDateTime currentSessionStartedAt READ currentSessionStartedAt NOTIFY currentSessionStartedAtChanged)
    Q_PROPERTY(
        double currentSessionActiveSeconds READ currentSessionActiveSeconds NOTIFY currentSessionActiveSecondsChanged)
    Q_PROPERTY(QList<TranslationSessionRecord> sessionHistory READ sessionHistory NOTIFY sessionHistoryChanged)
    Q_PROPERTY(QString selectedSourceID READ selectedSourceID WRITE setSelectedSourceID NOTIFY selectedSourceIDChanged)
    Q_PROPERTY(QList<BrowserTab> browserTabs READ browserTabs NOTIFY browserTabsChanged)
    Q_PROPERTY(QString selectedTabID READ selectedTabID WRITE setSelectedTabID NOTIFY selectedTabIDChanged)
    Q_PROPERTY(QString targetLanguage READ targetLanguage WRITE setTargetLanguage NOTIFY targetLanguageChanged)
    Q_PROPERTY(QString sourceLanguage READ sourceLanguage WRITE setSourceLanguage NOTIFY sourceLanguageChanged)
    Q_PROPERTY(QString voice READ voice WRITE setVoice NOTIFY voiceChanged)
    Q_PROPERTY(UILanguage uiLanguage READ uiLanguage WRITE setUiLanguage NOTIFY uiLanguageChanged)
    Q_PROPERTY(TranslationMode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(bool dimmingEnabled READ dimmingEnabled WRITE setDimmingEnabled NOTIFY dimmingEnabledChanged)
    Q_PROPERTY(bool sourceAudioMuted READ sourceAudioMuted WRITE setSourceAudioMuted NOTIFY sourceAudioMutedChanged)
    Q_PROPERTY(bool overlayCollapsed READ overlayCollapsed WRITE setOverlayCollapsed NOTIFY overlayCollapsedChanged)
    Q_PROPERTY(AudioMeterState *meter READ meter CONSTANT)
    Q_PROPERTY(AudioOutputSettings *outputSettings READ outputSettings CONSTANT)

public:
    /**
     * @brief What the model talks to. Every referenced object outlives the model; the scheduler is
     * the GUI thread's main queue (or a manual one in tests, which then also owns "the GUI thread").
     */
    struct Services {
        ClientSecretProvider &secrets;
        UsageUploader &usage;
        SessionComponentFactory &components;
        const Clock &clock;
        MainScheduler &scheduler;
        QSettings &settings;
        /** @brief The desktop session's running applications. */
        RunningApplicationSource &applications;
        /** @brief Lists and brings forward browser tabs; its completions run on @p scheduler's queue. */
        const TabLister &tabs;
        /** @brief None: an overlay that shows nothing. */
        SessionOverlay *overlay = nullptr;
    };

    /** @brief Builds the model and loads its settings from @p services.settings. */
    explicit AppState(Services services, QObject *parent = nullptr);
    ~AppState() override;

    /** @brief The process-wide model, which the program's composition installs at start. GUI thread. */
    static AppState &shared();
    /** @brief Installs the process-wide model (not owned; none uninstalls it). GUI thread. */
    static void setShared(AppState *state);

    /**
     * @brief Appends one line to the diagnostic log, through the engine's logging category
     * ("quenlith.engine"). Any thread; never fails.
     */
    static void logToFile(const QString &message);

    /** @brief The 15 English language names, "Auto" first. */
    [[nodiscard]] static const QStringList &languages();
    /** @brief The code of an English language name; "en" for any name without one, "Auto" included. */
    [[nodiscard]] static QString languageCode(const QString &languageName);

    // Commands (GUI thread).
    /** @brief Starts or stops a session; ignored within 0.65 s after the previous accepted toggle. */
    Q_INVOKABLE void toggle();
    /** @brief Ends the running session; nothing when none runs. */
    Q_INVOKABLE void stop();
    /** @brief Uploads the whole history in the background unless it is empty or an upload runs. */
    Q_INVOKABLE void syncUsageWithAccount();
    /** @brief Rebuilds `runningApps` from the desktop session, then refreshes the browser tabs. */
    Q_INVOKABLE void refreshApps();
    /** @brief Lists the tabs of the selected browser in the background, or empties `browserTabs`. */
    Q_INVOKABLE void refreshTabs();

    // Properties with change signals.
    [[nodiscard]] bool isRunning() const { return m_isRunning; }
    [[nodiscard]] EngineStatus status() const { return m_status; }
    [[nodiscard]] QString transcript() const { return m_transcript; }
    [[nodiscard]] QString errorMessage() const { return m_errorMessage; }
    [[nodiscard]] QList<AppInfo> runningApps() const { return m_sources->runningApps(); }
    [[nodiscard]] qint64 completedSessionCount() const { return m_usage->completedSessionCount(); }
    [[nodiscard]] double totalTranslationSeconds() const { return m_usage->totalTranslationSeconds(); }
    [[nodiscard]] QDateTime lastSessionAt() const { return m_usage->lastSessionAt(); }
    [[nodiscard]] QDateTime currentSessionStartedAt() const { return m_currentSessionStartedAt; }
    [[nodiscard]] double currentSessionActiveSeconds() const { return m_currentSessionActiveSeconds; }
    [[nodiscard]] const QList<TranslationSessionRecord> &sessionHistory() const { return m_usage->sessionHistory(); }
    [[nodiscard]] QString selectedSourceID() const { return m_preferences->sourceID(); }
    [[nodiscard]] QList<BrowserTab> browserTabs() const { return m_sources->browserTabs(); }
    [[nodiscard]] QString selectedTabID() const { return m_sources->selectedTabID(); }
    [[nodiscard]] QString targetLanguage() const { return m_preferences->targetLanguage(); }
    [[nodiscard]] QString sourceLanguage() const { return m_preferences->sourceLanguage(); }
    [[nodiscard]] QString voice() const { return m_preferences->voice(); }
    [[nodiscard]] UILanguage uiLanguage() const { return m_preferences->uiLanguage(); }
    [[nodiscard]] TranslationMode mode() const { return m_mode; }
    [[nodiscard]] bool dimmingEnabled() const { return m_preferences->dimmingEnabled(); }
    [[nodiscard]] bool sourceAudioMuted() const { return m_preferences->sourceAudioMuted(); }
    [[nodiscard]] bool overlayCollapsed() const { return m_overlayCollapsed; }
    [[nodiscard]] AudioMeterState *meter() const { return m_meter; }
    [[nodiscard]] AudioOutputSettings *outputSettings() const { return m_preferences->outputSettings(); }

    /** @brief Start of the open active-time segment; invalid while none is open. No property. */
    [[nodiscard]] QDateTime activeUsageSegmentStartedAt() const;

    // Derived values.
    [[nodiscard]] const Strings &loc() const { return Strings::forLanguage(uiLanguage()); }
    [[nodiscard]] QString statusLabel() const { return loc().statusText(m_status); }
    /** @brief The microphone, the system audio, then one source per running application. */
    [[nodiscard]] QList<CaptureSource> availableSources() const { return m_sources->availableSources(); }
    /** @brief The available source whose id is `selectedSourceID`; the microphone when none is. */
    [[nodiscard]] CaptureSource selectedSource() const { return m_sources->selectedSource(); }

    // Settings and choices written by the views (GUI thread); each stores itself where it is stored.
    void setSelectedSourceID(const QString &id);
    void setSelectedTabID(const QString &id);
    void setTargetLanguage(const QString &language);
    void setSourceLanguage(const QString &language);
    void setVoice(const QString &voice);
    void setUiLanguage(UILanguage language);
    void setDimmingEnabled(bool enabled);
    void setSourceAudioMuted(bool muted);
    void setOverlayCollapsed(bool collapsed);
    /** @brief No screen changes the mode; every model starts in sync mode. */
    void setMode(TranslationMode mode);

    /**
     * @brief Writes the settings to disk now, the model's and whatever else changed in the same
     * settings object; what the disk refuses is tried again every minute (`StoredPreferences::save`).
     */
    void saveSettings();

    /** @brief Replaces the overlay (the shell's, before any session); none: show nothing. Not owned. */
    void setOverlay(SessionOverlay *overlay);

    // Inspection for tests and the session probe.
    /** @brief True when the calling thread holds the connection lock. */
    [[nodiscard]] bool isConnectionLockHeldByCurrentThread() const { return m_connectionLock->isHeldByCurrentThread(); }
    /** @brief Returns once every chunk handed to the intake so far has been handled. Not on the intake queue. */
    void waitUntilIntakeIdle() const;
    /** @brief Chunks waiting for the connection. */
    [[nodiscard]] int resumeBufferCount() const;
    [[nodiscard]] bool isSyncingUsage() const { return m_usage->isSyncing(); }

Q_SIGNALS:
    void isRunningChanged();
    void statusChanged();
    void statusLabelChanged();
    void transcriptChanged();
    void errorMessageChanged();
    void runningAppsChanged();
    void completedSessionCountChanged();
    void totalTranslationSecondsChanged();
    void lastSessionAtChanged();
    void currentSessionStartedAtChanged();
    void currentSessionActiveSecondsChanged();
    void sessionHistoryChanged();
    void selectedSourceIDChanged();
    void browserTabsChanged();
    void selectedTabIDChanged();
    void targetLanguageChanged();
    void sourceLanguageChanged();
    void voiceChanged();
    void uiLanguageChanged();
    void modeChanged();
    void dimmingEnabledChanged();
    void sourceAudioMutedChanged();
    void overlayCollapsedChanged();

private:
    void start();
    void fail(const QString &message);
    /** @brief The session's choice of connection, as the model's settings are now. */
    [[nodiscard]] TranslationSession::ClientChoice clientChoice() const;
    void applyVolume(float volume);
    void setStatus(EngineStatus status);
    void setTranscript(const QString &transcript);
    void setErrorMessage(const QString &message);
    void setRunning(bool running);
    void setCurrentSessionStartedAt(const QDateTime &at);
    void setCurrentSessionActiveSeconds(double seconds);
    /** Writes one line through @p category; never under the connection lock. */
    void log(const QLoggingCategory &category, QtMsgType type, const QString &message) const;

    Services m_services;
    const std::shared_ptr<ConnectionLock> m_connectionLock;
    std::shared_ptr<SerialQueue> m_inputQueue;
    SessionOverlay *m_overlay = nullptr;
    std::unique_ptr<SessionOverlay> m_nullOverlay;
    std::unique_ptr<StoredPreferences> m_preferences;
    std::unique_ptr<UsageHistory> m_usage;
    std::unique_ptr<SourceCatalogue> m_sources;
    // The running session; none between sessions.
    std::unique_ptr<TranslationSession> m_session;

    bool m_isRunning = false;
    EngineStatus m_status = EngineStatus::idle;
    QString m_transcript;
    QString m_errorMessage;
    QDateTime m_currentSessionStartedAt;
    double m_currentSessionActiveSeconds = 0;
    TranslationMode m_mode = TranslationMode::sync;
    bool m_overlayCollapsed = false;
    AudioMeterState *m_meter = nullptr;

    // Set while `fail` stops the session.
    bool m_stoppingForFailure = false;
    bool m_lifecycleTransitionInProgress = false;
};
