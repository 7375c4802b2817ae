#pragma once

#include "engine/AudioMeterState.h"
#include "engine/BrowserTab.h"
#include "engine/CaptureSource.h"
#include "engine/EngineStatus.h"
#include "platform/records/TranslationMode.h"
#include "platform/records/TranslationSessionRecord.h"

#include "platform/core/WorkItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClientSecretProvider;
class ConnectionLock;
class MainScheduler;
class SerialQueue;
class SessionCapturer;
class SessionComponentFactory;
class SessionDataPath;
class SessionPlayer;
class TabLister;

/**
 * @brief One translation session, from the start to the stop: its capturer, its connection to
 * the service (the secret request, the client, the resume buffer), its player, the translating
 * mark and the return to listening, standby and wake, the diagnostic timer, the check that the
 * program ran, and its active time. It ends with the record of what it translated.
 *
 * Ownership: `AppState` makes one in `start()` and destroys it in `stop()`; the destructor stops
 * the capturer, closes the connection and stops the player. It borrows the services (which outlive
 * it) and holds the model's connection lock, intake queue and meter levels shared. Every callback,
 * hop and delayed work item it hands out holds it weakly (a `QPointer`, or a `std::weak_ptr` to its
 * `SessionDataPath`), so that once it is gone a late callback reaches nothing.
 *
 * Thread affinity: made, used and destroyed on the GUI thread; its signals are emitted there. The
 * work on other threads is its `SessionDataPath`'s.
 */
class TranslationSession : public QObject
{
    Q_OBJECT

public:
    /** @brief What the session talks to; every reference outlives it. */
    struct Services {
        ClientSecretProvider &secrets;
        SessionComponentFactory &components;
        const Clock &clock;
        MainScheduler &scheduler;
        const TabLister &tabs;
        std::shared_ptr<ConnectionLock> lock;
        /** @brief The chunk intake, "quenlith.realtime-input". */
        std::shared_ptr<SerialQueue> intake;
        std::shared_ptr<AudioMeterState::Levels> levels;
    };
    /** @brief What each connection asks the service for, read when the connection is made. */
    struct ClientChoice {
        TranslationMode mode = TranslationMode::sync;
        QString targetLanguage;
        QString targetLanguageCode;
        QString voice;
    };
    /** @brief What the session translates, fixed at its start. */
    struct Plan {
        CaptureSource source = CaptureSource::microphone();
        /** @brief The browser tab to bring forward before capture begins; none: none. */
        std::optional<BrowserTab> tab;
        QString sourceLanguage;
        QString targetLanguage;
        bool sourceAudioMuted = false;
        float volume = 0.2f;
        /** @brief The model's choice at the time of each connection (sessions reconnect after standby). */
        std::function<ClientChoice()> clientChoice;
    };

    TranslationSession(Services services, Plan plan, QObject *parent = nullptr);
    ~TranslationSession() override;

    /** @brief Opens the player, asks for a secret and starts the capture: CONNECTING. */
    void start();
    /**
     * @brief Ends the session's time: the secret request is cancelled and the active time closed.
     * Returns its record when it was ever connected (it then has active time to account for). The
     * destructor does the rest.
     */
    [[nodiscard]] std::optional<TranslationSessionRecord> end();

    [[nodiscard]] EngineStatus status() const { return m_status; }
    [[nodiscard]] QString transcript() const { return m_transcript; }
    [[nodiscard]] QDateTime startedAt() const { return m_startedAt; }
    [[nodiscard]] double activeSeconds() const { return m_activeSeconds; }
    /** @brief Start of the open active-time segment; invalid while none is open. */
    [[nodiscard]] QDateTime activeSegmentStartedAt() const { return m_activeSegmentStartedAt; }

    /** @brief Switches the muting of the captured processes; nothing for the microphone. */
    void setSourceAudioMuted(bool muted);
    /** @brief The player's volume, from now on. */
    void setVolume(float volume);

    // Inspection for tests.
    [[nodiscard]] int resumeBufferCount() const;

Q_SIGNALS:
    void statusChanged(EngineStatus status);
    void transcriptChanged(const QString &transcript);
    void activeSecondsChanged(double seconds);
    /** @brief The session cannot go on: @p message says why, in English. The receiver stops it. */
    void failed(const QString &message);

private:
    /** One client-secret request; cancelling it makes whatever it returns ignored. */
    struct TokenTask {
        bool cancelled = false;
    };

    void startPlayer();
    void startCapture();
    void requestClientAndConnect();
    void connectClient(const QString &secret);
    void connected();
    void cancelTokenTask();
    /** Tells the receiver of `failed`, which destroys the session: nothing may follow it. */
    void fail(const QString &message);

    void appendTranscript(const QString &text);
    void serverInputActivity();
    void segmentStarted();
    void markTranslating();
    void scheduleTranslatingRevert(std::chrono::milliseconds delay);
    void soundGate(float level);
    void standby();
    void wake();

    void scheduleBacklogLog();
    void scheduleRunCheck();
    /**
     * When the main thread last ran longer ago than the stall limit, the program did not run in
     * between: that time is taken out of the silence and out of the active time.
     */
    void noticeStall();
    void beginActiveSegment();
    /** @brief Ends the open active-time segment at @p endedAt (now when invalid), not before its start. */
    void pauseActiveSegment(const QDateTime &endedAt = {});

    void setStatus(EngineStatus status);
    void setTranscript(const QString &transcript);
    /** A callback for another thread that posts @p work, with its arguments, to this session. */
    template<typename... Args, typename Work> std::function<void(Args...)> hopper(Work work);
    /** Runs @p work on this session after @p delay, unless the session is gone by then. */
    template<typename Work> WorkItem after(std::chrono::milliseconds delay, Work work);

    const Services m_services;
    const Plan m_plan;
    std::shared_ptr<SessionPlayer> m_player;
    std::shared_ptr<SessionDataPath> m_dataPath;
    std::unique_ptr<SessionCapturer> m_capturer;
    std::shared_ptr<TokenTask> m_tokenTask;

    EngineStatus m_status = EngineStatus::connecting;
    QString m_transcript;
    const QDateTime m_startedAt;
    double m_activeSeconds = 0;
    QDateTime m_activeSegmentStartedAt;
    bool m_becameActive = false;
    // When the main thread was last seen running (its run check, a level).
    QDateTime m_lastRanAt;
    QDateTime m_lastServerInputLogAt;

    WorkItem m_backlogLogTimer;
    WorkItem m_runCheckTimer;
    // One pending return to listening at a time: translated chunks only move its due time on, so
    // a steady translation does not leave a timer behind for every chunk.
    WorkItem m_translatingRevert;
};
