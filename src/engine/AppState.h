#pragma once

#include "engine/AppInfo.h"
#include "engine/AudioMeterState.h"
#include "engine/AudioOutputSettings.h"
#include "engine/BrowserTab.h"
#include "engine/CaptureSource.h"
#include "engine/ConnectionLock.h"
#include "engine/EngineStatus.h"
#include "engine/LateCaptureFilter.h"
#include "engine/Localization.h"
#include "platform/records/TranslationMode.h"
#include "platform/records/TranslationSessionRecord.h"

#include "platform/core/SettingsSaver.h"
#include "platform/core/WorkItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

class Clock;
class ClientSecretProvider;
class MainScheduler;
class QSettings;
class RunningApplicationSource;
class SerialQueue;
class SessionCapturer;
class SessionComponentFactory;
class SessionOverlay;
class SessionPlayer;
class TabLister;
class TranslatorClient;
class UsageUploader;

/**
 * @brief The central model of the translation engine: one session from start to stop, its status,
 * levels, standby and wake, usage accounting and history, the stored settings and the interface
 * language.
 *
 * Thread affinity: created, used and destroyed on the GUI thread; every notifying property changes
 * there. The chunk intake runs on the serial queue "quenlith.realtime-input" (dispatched: while it
 * is idle, on the capturer's thread) and the translated-audio step on the realtime client's thread;
 * both share only the connection state guarded by the
 * connection lock (running, suspended and ready flags, resume buffer, client, player, telemetry
 * pair). The connection lock is taken before the player's lock, and nothing that may wait, call back
 * or log (client `connect`/`disconnect`, player `stop`, overlay, capturers, account, log) runs under
 * it. Every callback, hop and delayed work item the model hands out holds it weakly.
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
    [[nodiscard]] QList<AppInfo> runningApps() const { return m_runningApps; }
    [[nodiscard]] qint64 completedSessionCount() const { return m_completedSessionCount; }
    [[nodiscard]] double totalTranslationSeconds() const { return m_totalTranslationSeconds; }
    [[nodiscard]] QDateTime lastSessionAt() const { return m_lastSessionAt; }
    [[nodiscard]] QDateTime currentSessionStartedAt() const { return m_currentSessionStartedAt; }
    [[nodiscard]] double currentSessionActiveSeconds() const { return m_currentSessionActiveSeconds; }
    [[nodiscard]] const QList<TranslationSessionRecord> &sessionHistory() const { return m_sessionHistory; }
    [[nodiscard]] QString selectedSourceID() const { return m_selectedSourceID; }
    [[nodiscard]] QList<BrowserTab> browserTabs() const { return m_browserTabs; }
    [[nodiscard]] QString selectedTabID() const { return m_selectedTabID; }
    [[nodiscard]] QString targetLanguage() const { return m_targetLanguage; }
    [[nodiscard]] QString sourceLanguage() const { return m_sourceLanguage; }
    [[nodiscard]] QString voice() const { return m_voice; }
    [[nodiscard]] UILanguage uiLanguage() const { return m_uiLanguage; }
    [[nodiscard]] TranslationMode mode() const { return m_mode; }
    [[nodiscard]] bool dimmingEnabled() const { return m_dimmingEnabled; }
    [[nodiscard]] bool sourceAudioMuted() const { return m_sourceAudioMuted; }
    [[nodiscard]] bool overlayCollapsed() const { return m_overlayCollapsed; }
    [[nodiscard]] AudioMeterState *meter() const { return m_meter; }
    [[nodiscard]] AudioOutputSettings *outputSettings() const { return m_outputSettings; }

    /** @brief Start of the open active-time segment; invalid while none is open. No property. */
    [[nodiscard]] QDateTime activeUsageSegmentStartedAt() const { return m_activeUsageSegmentStartedAt; }

    // Derived values.
    [[nodiscard]] const Strings &loc() const { return Strings::forLanguage(m_uiLanguage); }
    [[nodiscard]] QString statusLabel() const { return loc().statusText(m_status); }
    /** @brief The microphone, the system audio, then one source per running application. */
    [[nodiscard]] QList<CaptureSource> availableSources() const;
    /** @brief The available source whose id is `selectedSourceID`; the microphone when none is. */
    [[nodiscard]] CaptureSource selectedSource() const;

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
     * @brief Writes the settings to disk now: the model's and whatever else changed in the same
     * settings object. The first write that fails is logged, with why it may have failed, the next
     * ones not until one succeeds again; what was not written stays in memory and is tried again
     * every minute (and with every save) until it is written.
     */
    void saveSettings();

    /** @brief Replaces the overlay (the shell's, before any session); none: show nothing. Not owned. */
    void setOverlay(SessionOverlay *overlay);

    // Inspection for tests and the session probe.
    /** @brief True when the calling thread holds the connection lock. */
    [[nodiscard]] bool isConnectionLockHeldByCurrentThread() const
    {
        return m_connection->lock.isHeldByCurrentThread();
    }
    /** @brief Returns once every chunk handed to the intake so far has been handled. Not on the intake queue. */
    void waitUntilIntakeIdle() const;
    /** @brief Chunks waiting for the connection. */
    [[nodiscard]] int resumeBufferCount() const;
    [[nodiscard]] bool isSyncingUsage() const { return m_isSyncingUsage; }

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
    /** The state the intake and the translated-audio step share with the GUI thread. */
    struct Connection {
        ConnectionLock lock;
        bool isRunning = false;
        // Written under the lock; the level gate reads it without, on the thread that measures.
        std::atomic<bool> suspended {false};
        bool clientReady = false;
        std::deque<QByteArray> resumeBuffer;
        std::shared_ptr<TranslatorClient> client;
        std::shared_ptr<SessionPlayer> player;
        QDateTime lastInputTelemetryAt;
        qint64 sentAudioBytesSinceTelemetry = 0;
        LateCaptureFilter lateCapture;
        // A flush asked of the player that its queue may not have done yet, and the translated
        // sound handed to it since: until then that is the backlog, not what the player reports.
        bool flushPending = false;
        double enqueuedSinceFlushSeconds = 0;

        // Fixed at creation, usable from any thread without the lock.
        const Clock *clock = nullptr;
        std::shared_ptr<AudioMeterState::Levels> levels;
        // When a level above the sound gate was last measured (ms since the epoch), by the capture
        // and by the player: together the silence that sends a session to standby. Each is written
        // by the thread that measures its kind; the capture's time is stored before `suspended` is
        // read there, and read again after the main thread has set it, so that a sound heard while
        // the session goes to standby wakes it from one side or the other.
        std::atomic<qint64> lastHeardMs {0};
        std::atomic<qint64> lastPlayedMs {0};
        // The level throttle's last forwarded times (ms since the epoch), each touched only by the
        // thread that reports its kind of level; atomic because that thread may change between sessions.
        std::atomic<qint64> lastInputLevelPushMs {std::numeric_limits<qint64>::min() / 2};
        std::atomic<qint64> lastOutputLevelPushMs {std::numeric_limits<qint64>::min() / 2};
        // The translating mark: when the last translated audio came (ms since the epoch, written by
        // the client's thread), and whether the main thread shows the mark and keeps it until the
        // hold after that time. While it does, a chunk only moves the time and wakes no thread;
        // the main thread clears it first, then reads the time, before it takes the mark down.
        std::atomic<qint64> lastTranslatedAudioMs {std::numeric_limits<qint64>::min() / 2};
        std::atomic<bool> translatingShown {false};
    };
    /** One client-secret request; cancelling it makes whatever it returns ignored. */
    struct TokenTask {
        bool cancelled = false;
        bool finished = false;
    };

    void start();
    void fail(const QString &message);
    void startCapture();
    void scheduleBacklogLog();
    void backlogLogFired();
    void scheduleRunCheck();
    /**
     * When the main thread last ran longer ago than the stall limit, the program did not run in
     * between: that time is taken out of the silence and out of the active time.
     */
    void noticeStall();

    void requestClientAndConnect();
    void connectClient(const QString &secret);
    void connected();
    void appendTranscript(const QString &text);
    void serverInputActivity();
    void segmentStarted();
    static void handleChunk(Connection &connection, const QByteArray &chunk);
    static void handleTranslatedAudio(Connection &connection, const QByteArray &chunk);

    void markTranslating();
    void scheduleTranslatingRevert(std::chrono::milliseconds delay);
    static bool passesThrottle(const Connection &connection, std::atomic<qint64> &lastPushMs);
    static bool silenceExceeds(const Connection &connection, qint64 nowMs, qint64 heardMs);
    static bool gateNeedsMainThread(Connection &connection, float level);
    void soundGate(float level);
    void standby();
    void wake();

    void beginActiveUsageSegment();
    /** @brief Ends the running usage segment at @p endedAt (now when invalid), not before its start. */
    void pauseActiveUsageSegment(const QDateTime &endedAt = {});
    void recordSession();

    /**
     * Puts @p value into @p field and writes @p stored under @p key, also when the value is the
     * same, as every setting is written on each set; true when the value changed.
     */
    template<typename T> bool storeSetting(T &field, const T &value, const char *key, const QVariant &stored);
    void applyVolume(float volume);
    void setBrowserTabs(const QList<BrowserTab> &tabs);
    [[nodiscard]] std::optional<AppInfo> selectedApp() const;
    void setStatus(EngineStatus status);
    void setTranscript(const QString &transcript);
    void setErrorMessage(const QString &message);
    void setRunning(bool running);
    void setCurrentSessionStartedAt(const QDateTime &at);
    void setCurrentSessionActiveSeconds(double seconds);
    void cancelTokenTask();
    /** Writes one line through @p category; never under the connection lock. */
    void log(const QLoggingCategory &category, QtMsgType type, const QString &message) const;

    Services m_services;
    SettingsSaver m_settingsSaver {m_services.settings};
    std::shared_ptr<Connection> m_connection;
    std::shared_ptr<SerialQueue> m_inputQueue;
    SessionOverlay *m_overlay = nullptr;
    std::unique_ptr<SessionOverlay> m_nullOverlay;

    bool m_isRunning = false;
    EngineStatus m_status = EngineStatus::idle;
    QString m_transcript;
    QString m_errorMessage;
    QList<AppInfo> m_runningApps;
    qint64 m_completedSessionCount = 0;
    double m_totalTranslationSeconds = 0;
    QDateTime m_lastSessionAt;
    QDateTime m_currentSessionStartedAt;
    double m_currentSessionActiveSeconds = 0;
    QList<TranslationSessionRecord> m_sessionHistory;
    QString m_selectedSourceID;
    QList<BrowserTab> m_browserTabs;
    QString m_selectedTabID;
    QString m_targetLanguage;
    QString m_sourceLanguage;
    QString m_voice;
    UILanguage m_uiLanguage = UILanguage::ru;
    TranslationMode m_mode = TranslationMode::sync;
    bool m_dimmingEnabled = true;
    bool m_sourceAudioMuted = false;
    bool m_overlayCollapsed = false;
    AudioMeterState *m_meter = nullptr;
    AudioOutputSettings *m_outputSettings = nullptr;

    WorkItem m_backlogLogTimer;
    WorkItem m_runCheckTimer;
    // When the main thread was last seen running during the session (its run check, a level).
    QDateTime m_lastRanAt;
    WorkItem m_settingsRetry;
    std::shared_ptr<TokenTask> m_tokenTask;
    std::optional<float> m_lastVolumeSeen;
    static constexpr float soundGateLevel = 0.04f;
    static constexpr double standbyAfterSilence = 8;
    std::unique_ptr<SessionCapturer> m_micCapturer;
    std::unique_ptr<SessionCapturer> m_appCapturer;
    QDateTime m_lastServerInputLogAt;
    QDateTime m_activeUsageSegmentStartedAt;
    // Set while `fail` stops the session.
    bool m_stoppingForFailure = false;
    bool m_currentSessionBecameActive = false;
    QString m_currentSessionSourceID = QStringLiteral("mic");
    QString m_currentSessionSourceName = QStringLiteral("MICROPHONE");
    QString m_currentSessionSourceLanguage = QStringLiteral("Auto");
    QString m_currentSessionTargetLanguage = QStringLiteral("English");
    bool m_isSyncingUsage = false;
    bool m_lifecycleTransitionInProgress = false;
    // One pending return to listening at a time: translated chunks only move its due time on, so
    // a steady translation does not leave a timer behind for every chunk.
    WorkItem m_translatingRevert;
};
