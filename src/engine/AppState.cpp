#include "engine/AppState.h"

#include "engine/BrowserTabRules.h"

#include "engine/ClientSecretProvider.h"
#include "engine/EngineErrorText.h"
#include "engine/EngineLogging.h"
#include "engine/EngineSettings.h"
#include "engine/NullSessionOverlay.h"
#include "engine/PcmFormat.h"
#include "engine/RunningAppList.h"
#include "engine/SessionCapturer.h"
#include "engine/SessionComponentFactory.h"
#include "engine/SessionOverlay.h"
#include "engine/SessionPlayer.h"
#include "engine/TabLister.h"
#include "engine/TranslatorClient.h"
#include "engine/UsageUploader.h"

#include "platform/core/Clock.h"
#include "platform/core/MainScheduler.h"
#include "platform/core/RunningApplicationSource.h"
#include "platform/core/SerialQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QTextBoundaryFinder>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <mutex>

using namespace std::chrono_literals;

namespace {
constexpr auto toggleGuard = 650ms;
constexpr auto backlogLogInterval = 5s;
constexpr auto translatingHold = 1500ms;
constexpr auto settingsRetryInterval = 60s;
// While a session runs, the main thread looks at the clock this often; when it finds more than
// `stallLimit` gone since it last ran, the program was stopped (SIGSTOP, a debugger, a suspend).
constexpr auto runCheckInterval = 1s;
constexpr auto stallLimit = runCheckInterval + 1s;
constexpr qint64 levelPushIntervalMs = 33;
constexpr qint64 telemetryIntervalMs = 5000;
constexpr qint64 serverInputLogIntervalMs = 5000;
constexpr int transcriptLimit = 160;
constexpr std::size_t resumeBufferLimit = 300;
constexpr qsizetype historyLimit = 500;
// How long a recorded session waits for another process's write of the history.
constexpr auto historyLockWait = 5s;
constexpr double backlogFlushSeconds = 10;
constexpr double segmentFlushSeconds = 6;
// How far above what was handed to the player since a flush its report may be and the flush
// still count as done: far below the backlog that made it flush (more than 10 s).
constexpr double flushSettledMargin = 0.5;

const QString syncModel = QStringLiteral("gpt-realtime-translate");
const QString voiceModel = QStringLiteral("gpt-realtime-2.1-mini");

/** How long @p pcm16 (the data path's format) sounds, in seconds. */
double secondsOf(const QByteArray &pcm16)
{
    const PcmFormat format = PcmFormat::chunkFormat();
    return double(pcm16.size()) / (format.sampleRate * format.bytesPerFrame());
}

/** Moves the time in @p at later by @p byMs, but never past @p nowMs. */
void moveLater(std::atomic<qint64> &at, qint64 byMs, qint64 nowMs)
{
    qint64 seen = at.load();
    while (!at.compare_exchange_weak(seen, std::min(seen + byMs, std::max(seen, nowMs)))) { }
}

/** The last @p limit user-perceived characters (grapheme clusters) of @p text. */
QString lastCharacters(const QString &text, int limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    int count = 0;
    qsizetype position = text.size();
    while (count < limit) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous < 0)
            return text;
        position = previous;
        ++count;
    }
    return text.mid(position);
}
} // namespace

AppState::AppState(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_connection(std::make_shared<Connection>())
    , m_inputQueue(std::make_shared<SerialQueue>("quenlith.realtime-input"))
{
    m_connection->clock = &m_services.clock;
    m_nullOverlay = std::make_unique<NullSessionOverlay>();
    m_overlay = m_services.overlay ? m_services.overlay : m_nullOverlay.get();
    m_meter = new AudioMeterState(this);
    m_connection->levels = m_meter->levels();
    m_connection->lastHeardMs = m_connection->lastPlayedMs = m_services.clock.now().toMSecsSinceEpoch();
    m_lastServerInputLogAt = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2, QTimeZone::utc());
    m_connection->lastInputTelemetryAt = m_lastServerInputLogAt;

    const EngineSettings stored = EngineSettings::load(m_services.settings);
    m_selectedSourceID = stored.sourceID;
    m_targetLanguage = stored.targetLanguage;
    m_sourceLanguage = stored.sourceLanguage;
    m_voice = stored.voice;
    m_uiLanguage = stored.uiLanguage;
    m_dimmingEnabled = stored.dimmingEnabled;
    m_sourceAudioMuted = stored.sourceAudioMuted;
    m_outputSettings = new AudioOutputSettings(stored.volume, this);
    m_completedSessionCount = stored.completedSessionCount;
    m_totalTranslationSeconds = stored.totalTranslationSeconds;
    m_lastSessionAt = stored.lastSessionAt;
    m_sessionHistory = stored.sessionHistory;
    m_mode = TranslationMode::sync;

    // Every new volume through volumeChanged, repeats removed, starting with the current one.
    connect(m_outputSettings, &AudioOutputSettings::volumeChanged, this, &AppState::applyVolume);
    applyVolume(m_outputSettings->volume());
}

AppState::~AppState()
{
    stop();
    m_translatingRevert.cancel();
    m_backlogLogTimer.cancel();
    m_runCheckTimer.cancel();
    m_settingsRetry.cancel();
    cancelTokenTask();
    // Work still queued for the intake finds the connection state gone and does nothing.
    m_connection.reset();
    m_inputQueue.reset();
}

namespace {
AppState *sharedState = nullptr;
} // namespace

AppState &AppState::shared()
{
    Q_ASSERT_X(sharedState, "AppState::shared", "the program's composition installs the model first");
    return *sharedState;
}

void AppState::setShared(AppState *state)
{
    sharedState = state;
}

void AppState::logToFile(const QString &message)
{
    qCInfo(lcEngine).noquote() << message;
}

void AppState::log(const QLoggingCategory &category, QtMsgType type, const QString &message) const
{
    // A message handler may write a file or wait for a lock of its own.
    Q_ASSERT(!m_connection->lock.isHeldByCurrentThread());
    if (type == QtWarningMsg)
        qCWarning(category).noquote() << message;
    else
        qCInfo(category).noquote() << message;
}

const QStringList &AppState::languages()
{
    static const QStringList names {
        QStringLiteral("Auto"),
        QStringLiteral("Russian"),
        QStringLiteral("English"),
        QStringLiteral("Spanish"),
        QStringLiteral("German"),
        QStringLiteral("French"),
        QStringLiteral("Italian"),
        QStringLiteral("Portuguese"),
        QStringLiteral("Chinese"),
        QStringLiteral("Japanese"),
        QStringLiteral("Korean"),
        QStringLiteral("Ukrainian"),
        QStringLiteral("Turkish"),
        QStringLiteral("Arabic"),
        QStringLiteral("Hindi"),
    };
    return names;
}

QString AppState::languageCode(const QString &languageName)
{
    static const QHash<QString, QString> languageCodes {
        {QStringLiteral("Russian"), QStringLiteral("ru")},
        {QStringLiteral("English"), QStringLiteral("en")},
        {QStringLiteral("Spanish"), QStringLiteral("es")},
        {QStringLiteral("German"), QStringLiteral("de")},
        {QStringLiteral("French"), QStringLiteral("fr")},
        {QStringLiteral("Italian"), QStringLiteral("it")},
        {QStringLiteral("Portuguese"), QStringLiteral("pt")},
        {QStringLiteral("Chinese"), QStringLiteral("zh")},
        {QStringLiteral("Japanese"), QStringLiteral("ja")},
        {QStringLiteral("Korean"), QStringLiteral("ko")},
        {QStringLiteral("Ukrainian"), QStringLiteral("uk")},
        {QStringLiteral("Turkish"), QStringLiteral("tr")},
        {QStringLiteral("Arabic"), QStringLiteral("ar")},
        {QStringLiteral("Hindi"), QStringLiteral("hi")},
    };
    return languageCodes.value(languageName, QStringLiteral("en"));
}

// ---- Sources ------------------------------------------------------------------------------------

QList<CaptureSource> AppState::availableSources() const
{
    QList<CaptureSource> sources {CaptureSource::microphone(), CaptureSource::systemAudio()};
    for (const AppInfo &app : m_runningApps)
        sources.append(CaptureSource::app(app));
    return sources;
}

CaptureSource AppState::selectedSource() const
{
    for (const CaptureSource &source : availableSources()) {
        if (source.id() == m_selectedSourceID)
            return source;
    }
    return CaptureSource::microphone();
}

std::optional<AppInfo> AppState::selectedApp() const
{
    const CaptureSource source = selectedSource();
    return source.isApp() ? std::optional(source.appInfo()) : std::nullopt;
}

void AppState::refreshApps()
{
    m_runningApps = RunningAppList::select(
        m_services.applications.runningApplications(), qint32(QCoreApplication::applicationPid()));
    Q_EMIT runningAppsChanged();
    refreshTabs();
}

void AppState::refreshTabs()
{
    const std::optional<AppInfo> browser = BrowserTabRules::browserToList(selectedApp());
    if (!browser) {
        setBrowserTabs({});
        return;
    }
    QPointer<AppState> self(this);
    const qint32 pid = browser->pid;
    m_services.tabs.listTabs(*browser, [self, pid](const QList<BrowserTab> &tabs) {
        // The selection may have moved on while the browser answered.
        if (!self || BrowserTabRules::isStaleAnswer(self->selectedApp(), pid))
            return;
        self->setBrowserTabs(tabs);
        const auto chosen = self->m_selectedTabID.isNull() ? std::nullopt : std::optional(self->m_selectedTabID);
        if (chosen && !BrowserTabRules::selectedTabAfterAnswer(chosen, tabs))
            self->setSelectedTabID(QString());
    });
}

void AppState::setBrowserTabs(const QList<BrowserTab> &tabs)
{
    if (m_browserTabs == tabs)
        return;
    m_browserTabs = tabs;
    Q_EMIT browserTabsChanged();
}

// ---- Lifecycle ----------------------------------------------------------------------------------

void AppState::toggle()
{
    if (m_lifecycleTransitionInProgress)
        return;
    m_lifecycleTransitionInProgress = true;
    if (m_isRunning)
        stop();
    else
        start();
    QPointer<AppState> self(this);
    m_services.scheduler.asyncAfter(toggleGuard, [self] {
        if (self)
            self->m_lifecycleTransitionInProgress = false;
    });
}

void AppState::start()
{
    if (m_isRunning)
        return;
    setErrorMessage(QString());
    setTranscript(QString());
    setRunning(true);

    const QDateTime now = m_services.clock.now();
    setCurrentSessionStartedAt(now);
    setCurrentSessionActiveSeconds(0);
    m_activeUsageSegmentStartedAt = QDateTime();
    m_currentSessionBecameActive = false;

    const CaptureSource source = selectedSource();
    m_currentSessionSourceID = source.id();
    m_currentSessionSourceName = source.sessionName();
    m_currentSessionSourceLanguage = m_sourceLanguage;
    m_currentSessionTargetLanguage = m_targetLanguage;

    m_connection->lastHeardMs = m_connection->lastPlayedMs = now.toMSecsSinceEpoch();
    m_lastServerInputLogAt = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2, QTimeZone::utc());
    {
        std::lock_guard lock(m_connection->lock);
        m_connection->suspended = false;
        m_connection->lastInputTelemetryAt = now;
        m_connection->sentAudioBytesSinceTelemetry = 0;
        // The last session's capture, however it ended, is no pause before this one's.
        m_connection->lateCapture = LateCaptureFilter();
    }
    setOverlayCollapsed(false);
    setStatus(EngineStatus::connecting);
    m_overlay->show(*this);

    std::shared_ptr<SessionPlayer> player = m_services.components.makePlayer();
    {
        // Played translation keeps the session awake but never wakes it: nothing for the main
        // thread to do, the island reads the level when it draws.
        std::weak_ptr<Connection> connection = m_connection;
        player->setOnLevel([connection](float level) {
            const auto shared = connection.lock();
            if (!shared || !passesThrottle(*shared, shared->lastOutputLevelPushMs))
                return;
            shared->levels->output.store(level, std::memory_order_relaxed);
            if (level > soundGateLevel)
                shared->lastPlayedMs = shared->clock->now().toMSecsSinceEpoch();
        });
    }
    {
        // A player that cannot start ends the session like any other failure; one left from an
        // earlier session, still trying with its last chunks, does not touch this one.
        std::weak_ptr<SessionPlayer> failing = player;
        QPointer<AppState> self(this);
        MainScheduler *scheduler = &m_services.scheduler;
        player->setOnFailure([failing, self, scheduler](const QString &message) {
            scheduler->async([failing, self, message] {
                const auto shared = failing.lock();
                if (self && shared && shared == self->m_connection->player)
                    self->fail(message);
            });
        });
    }
    player->setVolume(m_outputSettings->volume());
    {
        std::lock_guard lock(m_connection->lock);
        m_connection->player = player;
        m_connection->flushPending = false;
    }

    requestClientAndConnect();
    scheduleBacklogLog();
    m_lastRanAt = now;
    scheduleRunCheck();
    startCapture();
}

void AppState::scheduleRunCheck()
{
    QPointer<AppState> self(this);
    m_runCheckTimer = m_services.scheduler.asyncAfter(runCheckInterval, [self] {
        if (!self)
            return;
        self->scheduleRunCheck();
        self->noticeStall();
    });
}

void AppState::noticeStall()
{
    if (!m_isRunning)
        return;
    const QDateTime now = m_services.clock.now();
    const QDateTime ranAt = std::exchange(m_lastRanAt, now);
    const qint64 stalledMs = ranAt.msecsTo(now);
    if (stalledMs <= std::chrono::milliseconds(stallLimit).count())
        return;
    // Nothing was heard or played meanwhile: the silence goes on from where it was.
    const qint64 nowMs = now.toMSecsSinceEpoch();
    moveLater(m_connection->lastHeardMs, stalledMs, nowMs);
    moveLater(m_connection->lastPlayedMs, stalledMs, nowMs);
    // Nothing went to the service or came from it: the active time ends where the program last
    // ran and goes on from now.
    if (m_activeUsageSegmentStartedAt.isValid()) {
        pauseActiveUsageSegment(ranAt);
        beginActiveUsageSegment();
    }
    log(lcEngine(), QtInfoMsg,
        QStringLiteral("session: the program did not run for ") + QString::number(double(stalledMs) / 1000.0, 'f', 1)
            + QStringLiteral("s — neither silence nor translation"));
}

void AppState::scheduleBacklogLog()
{
    QPointer<AppState> self(this);
    m_backlogLogTimer = m_services.scheduler.asyncAfter(backlogLogInterval, [self] {
        if (self)
            self->backlogLogFired();
    });
}

void AppState::backlogLogFired()
{
    // A repeating timer: the next firing is due one interval after this one.
    scheduleBacklogLog();
    const std::shared_ptr<SessionPlayer> player = m_connection->player;
    if (!m_isRunning || !player)
        return;
    log(lcAudio(), QtInfoMsg,
        QStringLiteral("backlog: ") + QString::number(player->pendingSeconds(), 'f', 2) + QStringLiteral("s status: ")
            + rawValue(m_status));
}

void AppState::startCapture()
{
    const CaptureSource source = selectedSource();
    if (source.isApp() && !m_selectedTabID.isNull()) {
        for (const BrowserTab &tab : m_browserTabs) {
            if (tab.id() == m_selectedTabID) {
                m_services.tabs.activate(tab, source.appInfo());
                break;
            }
        }
    }

    std::weak_ptr<Connection> connection = m_connection;
    std::weak_ptr<SerialQueue> queue = m_inputQueue;
    QPointer<AppState> self(this);
    MainScheduler *scheduler = &m_services.scheduler;
    auto onChunk = [connection, queue](const QByteArray &chunk) {
        const auto intake = queue.lock();
        if (!intake || connection.expired())
            return;
        // The intake is idle but for a moment per chunk: the capturer's thread takes its turn at
        // once and the chunk goes on to the connection's thread, one hand-over in all.
        intake->dispatch([connection, chunk] {
            if (const auto shared = connection.lock())
                handleChunk(*shared, chunk);
        });
    };
    auto onLevel = [connection, self, scheduler](float level) {
        const auto shared = connection.lock();
        if (!shared || !passesThrottle(*shared, shared->lastInputLevelPushMs))
            return;
        shared->levels->input.store(level, std::memory_order_relaxed);
        // The main thread hears of a level only when it may wake the session or send it to standby.
        if (!gateNeedsMainThread(*shared, level))
            return;
        scheduler->async([self, level] {
            if (self)
                self->soundGate(level);
        });
    };
    auto onFailure = [self, scheduler](const QString &message) {
        scheduler->async([self, message] {
            if (self)
                self->fail(message);
        });
    };

    // The capturer is stored before it starts, so that a stop arriving while its start is still
    // pending stops it.
    switch (source.kind()) {
    case CaptureSource::Kind::microphone:
        m_micCapturer = m_services.components.makeMicCapturer();
        m_micCapturer->start(onChunk, onLevel, onFailure);
        break;
    case CaptureSource::Kind::systemAudio:
        m_appCapturer = m_services.components.makeAppCapturer(std::nullopt, m_sourceAudioMuted);
        m_appCapturer->start(onChunk, onLevel, onFailure);
        break;
    case CaptureSource::Kind::app:
        m_appCapturer = m_services.components.makeAppCapturer(source.appInfo(), m_sourceAudioMuted);
        m_appCapturer->start(onChunk, onLevel, onFailure);
        break;
    }
}

void AppState::stop()
{
    if (!m_isRunning)
        return;
    noticeStall();
    cancelTokenTask();
    pauseActiveUsageSegment();
    if (m_currentSessionStartedAt.isValid() && m_currentSessionBecameActive)
        recordSession();
    setCurrentSessionStartedAt(QDateTime());
    setCurrentSessionActiveSeconds(0);
    m_activeUsageSegmentStartedAt = QDateTime();
    m_currentSessionBecameActive = false;
    setRunning(false);
    setStatus(m_stoppingForFailure ? EngineStatus::error : EngineStatus::idle);
    m_translatingRevert.cancel();
    m_translatingRevert = WorkItem();
    m_backlogLogTimer.cancel();
    m_backlogLogTimer = WorkItem();
    m_runCheckTimer.cancel();
    m_runCheckTimer = WorkItem();

    if (auto capturer = std::move(m_micCapturer))
        capturer->stop();
    if (auto capturer = std::move(m_appCapturer))
        capturer->stop();

    std::shared_ptr<TranslatorClient> client;
    {
        std::lock_guard lock(m_connection->lock);
        client = std::move(m_connection->client);
        m_connection->client.reset();
    }
    if (client)
        client->disconnect();

    std::shared_ptr<SessionPlayer> player;
    {
        std::lock_guard lock(m_connection->lock);
        player = std::move(m_connection->player);
        m_connection->player.reset();
    }
    if (player)
        player->stop();

    {
        std::lock_guard lock(m_connection->lock);
        m_connection->suspended = false;
        m_connection->clientReady = false;
        m_connection->resumeBuffer.clear();
    }
    m_meter->setInput(0);
    m_meter->setOutput(0);
    m_overlay->hide();
}

void AppState::fail(const QString &message)
{
    if (!m_isRunning)
        return;
    setErrorMessage(message);
    log(lcEngine(), QtWarningMsg, QStringLiteral("ERROR: ") + message);
    setStatus(EngineStatus::error);
    // The stop leaves the error standing: the status goes to error once, not through idle.
    m_stoppingForFailure = true;
    stop();
    m_stoppingForFailure = false;
}

// ---- Connection and data path -------------------------------------------------------------------

void AppState::cancelTokenTask()
{
    if (m_tokenTask)
        m_tokenTask->cancelled = true;
    m_tokenTask.reset();
}

void AppState::requestClientAndConnect()
{
    {
        std::lock_guard lock(m_connection->lock);
        m_connection->clientReady = false;
    }
    cancelTokenTask();
    auto task = std::make_shared<TokenTask>();
    m_tokenTask = task;

    // Posted to the GUI thread's queue: the request begins once the work now running there is done.
    QPointer<AppState> self(this);
    m_services.scheduler.async([self, task] {
        if (!self || task->cancelled)
            return;
        const TranslationMode mode = self->m_mode;
        const QString code = languageCode(self->m_targetLanguage);
        const QString voice = self->m_voice;
        self->m_services.secrets.requestClientSecret(
            mode, code, voice, [self, task](const ClientSecretOutcome &outcome) {
                task->finished = true;
                if (!self || task->cancelled)
                    return;
                if (outcome.secret) {
                    bool suspended = false;
                    {
                        std::lock_guard lock(self->m_connection->lock);
                        suspended = self->m_connection->suspended;
                    }
                    if (self->m_isRunning && !suspended)
                        self->connectClient(*outcome.secret);
                } else {
                    self->fail(EngineErrorText::secretFailureLead.toString() + outcome.failure);
                }
            });
    });
}

void AppState::connectClient(const QString &secret)
{
    {
        std::lock_guard lock(m_connection->lock);
        m_connection->clientReady = false;
    }
    std::shared_ptr<TranslatorClient> client = m_mode == TranslationMode::sync
        ? m_services.components.makeSyncClient(secret, syncModel, languageCode(m_targetLanguage))
        : m_services.components.makeVoiceClient(secret, voiceModel, m_voice, m_targetLanguage);
    if (!client)
        return;

    std::weak_ptr<Connection> connection = m_connection;
    QPointer<AppState> self(this);
    MainScheduler *scheduler = &m_services.scheduler;
    client->onAudio = [connection, self, scheduler](const QByteArray &chunk) {
        const auto shared = connection.lock();
        if (!shared)
            return;
        handleTranslatedAudio(*shared, chunk);
        shared->lastTranslatedAudioMs.store(shared->clock->now().toMSecsSinceEpoch());
        if (shared->translatingShown.exchange(true))
            return;
        scheduler->async([self] {
            if (self)
                self->markTranslating();
        });
    };
    client->onTranscriptDelta = [self, scheduler](const QString &text) {
        scheduler->async([self, text] {
            if (self)
                self->appendTranscript(text);
        });
    };
    client->onInputActivity = [self, scheduler] {
        scheduler->async([self] {
            if (self)
                self->serverInputActivity();
        });
    };
    client->onSegmentStart = [self, scheduler] {
        scheduler->async([self] {
            if (self)
                self->segmentStarted();
        });
    };
    client->onConnected = [self, scheduler] {
        scheduler->async([self] {
            if (self)
                self->connected();
        });
    };
    client->onError = [self, scheduler](const QString &message) {
        scheduler->async([self, message] {
            if (self)
                self->fail(message);
        });
    };
    // Nobody heard the time after the service's last frame: the session's time ends there.
    client->onSilent = [self, scheduler](const QDateTime &lastFrameAt) {
        scheduler->async([self, lastFrameAt] {
            if (self && self->m_isRunning)
                self->pauseActiveUsageSegment(lastFrameAt);
        });
    };
    {
        std::lock_guard lock(m_connection->lock);
        m_connection->client = client;
    }
    client->connect();
}

void AppState::connected()
{
    if (!m_isRunning)
        return;
    {
        std::lock_guard lock(m_connection->lock);
        if (m_connection->suspended)
            return;
        // Held until the whole buffer has gone out: no chunk of the intake can overtake it.
        m_connection->clientReady = true;
        beginActiveUsageSegment();
        if (const auto &client = m_connection->client) {
            for (const QByteArray &chunk : m_connection->resumeBuffer)
                client->sendAudio(chunk);
        }
        m_connection->resumeBuffer.clear();
    }
    setStatus(EngineStatus::listening);
}

void AppState::handleChunk(Connection &connection, const QByteArray &chunk)
{
    QString lateLine;
    QString telemetryLine;
    // Under the connection lock: holds the chunk back until the client is ready, or sends it.
    const auto take = [&connection, &chunk, &telemetryLine] {
        if (!connection.clientReady) {
            connection.resumeBuffer.push_back(chunk);
            if (connection.resumeBuffer.size() > resumeBufferLimit)
                connection.resumeBuffer.pop_front();
            return;
        }
        if (connection.client)
            connection.client->sendAudio(chunk);
        connection.sentAudioBytesSinceTelemetry += chunk.size();
        const QDateTime now = connection.clock->now();
        if (connection.lastInputTelemetryAt.msecsTo(now) >= telemetryIntervalMs) {
            telemetryLine = QStringLiteral("input: sent ")
                + QString::number(connection.sentAudioBytesSinceTelemetry / 1024)
                + QStringLiteral(" KB PCM16 in the last 5s");
            connection.sentAudioBytesSinceTelemetry = 0;
            connection.lastInputTelemetryAt = now;
        }
    };
    {
        std::lock_guard lock(connection.lock);
        if (!connection.isRunning)
            return;
        // Sound that piled up while the program was stopped is not sent, only what is recent.
        const auto late = connection.lateCapture.take(secondsOf(chunk), connection.clock->now());
        if (late.pauseSeconds) {
            lateLine = QStringLiteral("input: ") + QString::number(*late.pauseSeconds, 'f', 1)
                + QStringLiteral("s of capture arrived at once after a pause — what is older than ")
                + QString::number(LateCaptureFilter::lateLimit.count()) + QStringLiteral("s dropped");
        }
        if (late.keep && !connection.suspended)
            take();
    }
    // Logged once the lock is released.
    if (!lateLine.isEmpty())
        qCInfo(lcAudio).noquote() << lateLine;
    if (!telemetryLine.isEmpty())
        qCInfo(lcRealtime).noquote() << telemetryLine;
}

void AppState::handleTranslatedAudio(Connection &connection, const QByteArray &chunk)
{
    QString line;
    {
        std::lock_guard lock(connection.lock);
        if (const auto &player = connection.player) {
            // The player flushes on its own queue: until it has, it still reports the backlog it
            // had, and flushing again would throw away what came after the first flush.
            const double reported = player->pendingSeconds();
            if (connection.flushPending && reported <= connection.enqueuedSinceFlushSeconds + flushSettledMargin)
                connection.flushPending = false;
            const double pending = connection.flushPending ? connection.enqueuedSinceFlushSeconds : reported;
            if (pending > backlogFlushSeconds) {
                line = QStringLiteral("backlog ") + QString::number(pending, 'f', 1)
                    + QStringLiteral("s > 10s — flushed");
                player->flush();
                connection.flushPending = true;
                connection.enqueuedSinceFlushSeconds = 0;
            }
            player->enqueue(chunk);
            if (connection.flushPending)
                connection.enqueuedSinceFlushSeconds += secondsOf(chunk);
        }
    }
    if (!line.isEmpty())
        qCInfo(lcAudio).noquote() << line;
}

void AppState::appendTranscript(const QString &text)
{
    setTranscript(lastCharacters(m_transcript + text, transcriptLimit));
}

void AppState::serverInputActivity()
{
    const QDateTime now = m_services.clock.now();
    if (m_lastServerInputLogAt.msecsTo(now) <= serverInputLogIntervalMs)
        return;
    m_lastServerInputLogAt = now;
    log(lcRealtime(), QtInfoMsg, QStringLiteral("realtime: server is receiving source speech"));
}

void AppState::segmentStarted()
{
    if (const auto player = m_connection->player; player && player->pendingSeconds() > segmentFlushSeconds)
        player->flush();
    setTranscript(QString());
}

// ---- Status, levels, standby and wake -----------------------------------------------------------

void AppState::markTranslating()
{
    if (!m_isRunning) {
        // Audio that came after the stop marks nothing; the next session's first chunk does.
        m_connection->translatingShown.store(false);
        return;
    }
    setStatus(EngineStatus::translating);
    if (!m_translatingRevert.isValid() || m_translatingRevert.isCancelled())
        scheduleTranslatingRevert(translatingHold);
}

void AppState::scheduleTranslatingRevert(std::chrono::milliseconds delay)
{
    QPointer<AppState> self(this);
    m_translatingRevert = m_services.scheduler.asyncAfter(delay, [self] {
        if (!self)
            return;
        self->m_translatingRevert = WorkItem();
        // The mark holds until 1.5 s after the last translated chunk, whose time the chunks move.
        const qint64 now = self->m_services.clock.now().toMSecsSinceEpoch();
        Connection &connection = *self->m_connection;
        const auto remainingMs
            = [&connection, now] { return connection.lastTranslatedAudioMs.load() + translatingHold.count() - now; };
        qint64 remaining = remainingMs();
        if (remaining <= 0 && self->m_status == EngineStatus::translating) {
            // The flag first, then the time: a chunk from here on marks the session anew itself,
            // and one that came before is read here.
            connection.translatingShown.store(false);
            remaining = remainingMs();
            if (remaining > 0 && connection.translatingShown.exchange(true))
                return;
        }
        if (remaining > 0) {
            self->scheduleTranslatingRevert(std::chrono::milliseconds(remaining));
            return;
        }
        if (self->m_isRunning && self->m_status == EngineStatus::translating)
            self->setStatus(EngineStatus::listening);
    });
}

bool AppState::passesThrottle(const Connection &connection, std::atomic<qint64> &lastPushMs)
{
    const qint64 now = connection.clock->now().toMSecsSinceEpoch();
    if (now - lastPushMs.load(std::memory_order_relaxed) <= levelPushIntervalMs)
        return false;
    lastPushMs.store(now, std::memory_order_relaxed);
    return true;
}

bool AppState::silenceExceeds(const Connection &connection, qint64 nowMs, qint64 heardMs)
{
    const qint64 lastSoundMs = std::max(heardMs, connection.lastPlayedMs.load());
    return double(nowMs - lastSoundMs) / 1000.0 > standbyAfterSilence;
}

bool AppState::gateNeedsMainThread(Connection &connection, float level)
{
    const qint64 now = connection.clock->now().toMSecsSinceEpoch();
    if (level > soundGateLevel) {
        connection.lastHeardMs = now;
        return connection.suspended;
    }
    return !connection.suspended && silenceExceeds(connection, now, connection.lastHeardMs);
}

void AppState::soundGate(float level)
{
    if (!m_isRunning)
        return;
    // A level that comes right after the program was stopped finds the silence as it was.
    noticeStall();
    const bool suspended = m_connection->suspended;
    if (level > soundGateLevel) {
        if (suspended)
            wake();
        return;
    }
    if (suspended || m_status == EngineStatus::translating)
        return;
    const qint64 heard = m_connection->lastHeardMs;
    if (!silenceExceeds(*m_connection, m_services.clock.now().toMSecsSinceEpoch(), heard))
        return;
    standby();
    // A sound measured while the session went to standby may have found it still awake: its time
    // tells, now that the session is suspended.
    if (m_connection->lastHeardMs != heard)
        wake();
}

void AppState::standby()
{
    std::shared_ptr<TranslatorClient> client;
    {
        std::lock_guard lock(m_connection->lock);
        if (!m_isRunning || m_connection->suspended)
            return;
    }
    pauseActiveUsageSegment();
    cancelTokenTask();
    {
        std::lock_guard lock(m_connection->lock);
        m_connection->suspended = true;
        m_connection->clientReady = false;
        client = std::move(m_connection->client);
        m_connection->client.reset();
        m_connection->resumeBuffer.clear();
    }
    if (client)
        client->disconnect();
    setStatus(EngineStatus::standby);
    log(lcEngine(), QtInfoMsg,
        QStringLiteral("standby: ") + QString::number(qint64(standbyAfterSilence))
            + QStringLiteral("s of silence — connection closed"));
}

void AppState::wake()
{
    {
        std::lock_guard lock(m_connection->lock);
        if (!m_isRunning || !m_connection->suspended)
            return;
        m_connection->suspended = false;
    }
    setStatus(EngineStatus::connecting);
    log(lcEngine(), QtInfoMsg, QStringLiteral("wake: sound detected — reconnecting"));
    requestClientAndConnect();
}

// ---- Usage accounting ---------------------------------------------------------------------------

void AppState::beginActiveUsageSegment()
{
    // Runs under the connection lock: it only sets two plain GUI-thread fields.
    if (!m_isRunning || m_activeUsageSegmentStartedAt.isValid())
        return;
    m_currentSessionBecameActive = true;
    m_activeUsageSegmentStartedAt = m_services.clock.now();
}

void AppState::pauseActiveUsageSegment(const QDateTime &endedAt)
{
    if (!m_activeUsageSegmentStartedAt.isValid())
        return;
    const QDateTime now = m_services.clock.now();
    const QDateTime end = endedAt.isValid() && endedAt < now ? endedAt : now;
    const double seconds = double(m_activeUsageSegmentStartedAt.msecsTo(end)) / 1000.0;
    m_activeUsageSegmentStartedAt = QDateTime();
    setCurrentSessionActiveSeconds(m_currentSessionActiveSeconds + std::max(seconds, 0.0));
}

void AppState::recordSession()
{
    const QDateTime now = m_services.clock.now();
    const double duration = m_currentSessionActiveSeconds > 0 ? m_currentSessionActiveSeconds : 0.0;
    const TranslationSessionRecord record {QUuid::createUuid(), m_currentSessionStartedAt, now, duration,
        m_currentSessionSourceID, m_currentSessionSourceName, m_currentSessionSourceLanguage,
        m_currentSessionTargetLanguage};

    // Another process of the same user (the program started twice, a tool beside it) may have
    // recorded sessions since this model read the file. What the file holds now is read, changed
    // and written as one step under a lock of the history's own (QSettings takes its own lock for
    // each write, so this one must be another), and the histories are merged by record id.
    QSettings &settings = m_services.settings;
    // A first session may come before the settings folder exists; a folder that cannot be
    // written leaves the lock out, as the write that follows fails anyway.
    QDir().mkpath(QFileInfo(settings.fileName()).absolutePath());
    QLockFile lock(settings.fileName() + QStringLiteral(".history-lock"));
    if (!lock.tryLock(int(std::chrono::milliseconds(historyLockWait).count()))
        && lock.error() == QLockFile::LockFailedError) {
        log(lcEngine(), QtWarningMsg,
            QStringLiteral("settings: %1 still locked after %2 s; the session is recorded without the lock")
                .arg(lock.fileName())
                .arg(std::chrono::seconds(historyLockWait).count()));
    }
    settings.sync();
    const EngineSettings onDisk = EngineSettings::fromStored(EngineSettings::storedValues(settings));

    // The larger of the two counts: the file's has what the other process added, this model's
    // what an earlier write that failed could not put there.
    m_totalTranslationSeconds = std::max(m_totalTranslationSeconds, onDisk.totalTranslationSeconds) + duration;
    Q_EMIT totalTranslationSecondsChanged();
    m_completedSessionCount = std::max(m_completedSessionCount, onDisk.completedSessionCount) + 1;
    Q_EMIT completedSessionCountChanged();
    m_lastSessionAt = now;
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
    settings.setValue(EngineSettings::lastSessionAtKey, now);
    settings.setValue(EngineSettings::sessionHistoryKey, TranslationSessionRecord::encodeHistory(m_sessionHistory));
    saveSettings();
    lock.unlock();

    syncUsageWithAccount();
}

void AppState::syncUsageWithAccount()
{
    if (m_sessionHistory.isEmpty() || m_isSyncingUsage)
        return;
    const QList<TranslationSessionRecord> records = m_sessionHistory;
    m_isSyncingUsage = true;
    QPointer<AppState> self(this);
    m_services.scheduler.async([self, records] {
        if (!self)
            return;
        self->m_services.usage.uploadTranslationSessions(records, [self](const std::optional<QString> &failure) {
            if (!self)
                return;
            if (failure)
                self->log(lcEngine(), QtWarningMsg, QStringLiteral("usage sync failed: ") + *failure);
            self->m_isSyncingUsage = false;
        });
    });
}

// ---- Settings -----------------------------------------------------------------------------------

void AppState::saveSettings()
{
    m_settingsRetry.cancel();
    m_settingsRetry = WorkItem();
    switch (m_settingsSaver.save()) {
    case SettingsSaver::Outcome::written:
        return;
    case SettingsSaver::Outcome::writtenAgain:
        log(lcEngine(), QtInfoMsg, QStringLiteral("settings: written to %1 again").arg(m_services.settings.fileName()));
        return;
    case SettingsSaver::Outcome::failed:
        log(lcEngine(), QtWarningMsg,
            QStringLiteral("settings: could not write %1 (%2): kept in memory and tried again every minute")
                .arg(m_services.settings.fileName(), m_settingsSaver.failureReason()));
        break;
    case SettingsSaver::Outcome::stillFailing:
        break;
    }
    // A recorded session waits in memory only until the disk takes it, not until the next session.
    QPointer<AppState> self(this);
    m_settingsRetry = m_services.scheduler.asyncAfter(settingsRetryInterval, [self] {
        if (self)
            self->saveSettings();
    });
}

void AppState::applyVolume(float volume)
{
    // The same volume twice in a row is stored and applied once; not-a-number never equals itself.
    if (m_lastVolumeSeen && *m_lastVolumeSeen == volume)
        return;
    m_lastVolumeSeen = volume;
    const float clamped = EngineSettings::clampVolume(volume);
    m_services.settings.setValue(EngineSettings::volumeKey, clamped);
    if (const auto player = m_connection->player)
        player->setVolume(clamped);
}

void AppState::setSelectedSourceID(const QString &id)
{
    const QString previous = m_selectedSourceID;
    m_selectedSourceID = id;
    m_services.settings.setValue(EngineSettings::sourceIDKey, id);
    if (!BrowserTabRules::sourceChangeClearsTab(previous, id))
        return;
    Q_EMIT selectedSourceIDChanged();
    setSelectedTabID(QString());
    refreshTabs();
}

void AppState::setSelectedTabID(const QString &id)
{
    if (m_selectedTabID == id && m_selectedTabID.isNull() == id.isNull())
        return;
    m_selectedTabID = id;
    Q_EMIT selectedTabIDChanged();
}

template<typename T> bool AppState::storeSetting(T &field, const T &value, const char *key, const QVariant &stored)
{
    const bool changed = field != value;
    field = value;
    m_services.settings.setValue(key, stored);
    return changed;
}

void AppState::setTargetLanguage(const QString &language)
{
    if (storeSetting(m_targetLanguage, language, EngineSettings::targetLanguageKey, language))
        Q_EMIT targetLanguageChanged();
}

void AppState::setSourceLanguage(const QString &language)
{
    if (storeSetting(m_sourceLanguage, language, EngineSettings::sourceLanguageKey, language))
        Q_EMIT sourceLanguageChanged();
}

void AppState::setVoice(const QString &voice)
{
    if (storeSetting(m_voice, voice, EngineSettings::voiceKey, voice))
        Q_EMIT voiceChanged();
}

void AppState::setUiLanguage(UILanguage language)
{
    if (storeSetting(m_uiLanguage, language, EngineSettings::uiLanguageKey, rawValue(language))) {
        Q_EMIT uiLanguageChanged();
        Q_EMIT statusLabelChanged();
    }
}

void AppState::setDimmingEnabled(bool enabled)
{
    if (storeSetting(m_dimmingEnabled, enabled, EngineSettings::dimmingEnabledKey, enabled))
        Q_EMIT dimmingEnabledChanged();
}

void AppState::setSourceAudioMuted(bool muted)
{
    const bool changed = storeSetting(m_sourceAudioMuted, muted, EngineSettings::sourceAudioMutedKey, muted);
    if (m_appCapturer)
        m_appCapturer->setSourceMuted(muted);
    if (changed)
        Q_EMIT sourceAudioMutedChanged();
}

void AppState::setOverlayCollapsed(bool collapsed)
{
    if (m_overlayCollapsed == collapsed)
        return;
    m_overlayCollapsed = collapsed;
    Q_EMIT overlayCollapsedChanged();
}

void AppState::setMode(TranslationMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

void AppState::setOverlay(SessionOverlay *overlay)
{
    m_overlay = overlay ? overlay : m_nullOverlay.get();
}

// ---- Property setters ----------------------------------------------------------------------------

void AppState::setStatus(EngineStatus status)
{
    // Away from the mark, the next translated chunk puts it back.
    if (status != EngineStatus::translating && m_connection)
        m_connection->translatingShown.store(false);
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
    Q_EMIT statusLabelChanged();
}

void AppState::setTranscript(const QString &transcript)
{
    if (m_transcript == transcript)
        return;
    m_transcript = transcript;
    Q_EMIT transcriptChanged();
}

void AppState::setErrorMessage(const QString &message)
{
    if (m_errorMessage == message && m_errorMessage.isNull() == message.isNull())
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void AppState::setRunning(bool running)
{
    {
        std::lock_guard lock(m_connection->lock);
        m_connection->isRunning = running;
    }
    m_isRunning = running;
    // Observers hear of the change only after the lock is released.
    Q_EMIT isRunningChanged();
}

void AppState::setCurrentSessionStartedAt(const QDateTime &at)
{
    if (m_currentSessionStartedAt == at && m_currentSessionStartedAt.isValid() == at.isValid())
        return;
    m_currentSessionStartedAt = at;
    Q_EMIT currentSessionStartedAtChanged();
}

void AppState::setCurrentSessionActiveSeconds(double seconds)
{
    if (m_currentSessionActiveSeconds == seconds)
        return;
    m_currentSessionActiveSeconds = seconds;
    Q_EMIT currentSessionActiveSecondsChanged();
}

// ---- Inspection ---------------------------------------------------------------------------------

void AppState::waitUntilIntakeIdle() const
{
    m_inputQueue->sync([] {});
}

int AppState::resumeBufferCount() const
{
    std::lock_guard lock(m_connection->lock);
    return int(m_connection->resumeBuffer.size());
}
