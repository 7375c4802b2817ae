#include "engine/TranslationSession.h"

#include "engine/ClientSecretProvider.h"
#include "engine/EngineErrorText.h"
#include "engine/EngineLogging.h"
#include "engine/SessionCapturer.h"
#include "engine/SessionComponentFactory.h"
#include "engine/SessionDataPath.h"
#include "engine/SessionPlayer.h"
#include "engine/TabLister.h"
#include "engine/TranslatorClient.h"

#include "platform/core/Clock.h"
#include "platform/core/MainScheduler.h"
#include "platform/core/SerialQueue.h"

#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <limits>

using namespace std::chrono_literals;

namespace {
constexpr auto backlogLogInterval = 5s;
constexpr auto translatingHold = 1500ms;
// While a session runs, the main thread looks at the clock this often; when it finds more than
// `stallLimit` gone since it last ran, the program was stopped (SIGSTOP, a debugger, a suspend).
constexpr auto runCheckInterval = 1s;
constexpr auto stallLimit = runCheckInterval + 1s;
constexpr qint64 serverInputLogIntervalMs = 5000;
constexpr int transcriptLimit = 160;

const QString syncModel = QStringLiteral("gpt-realtime-translate");
const QString voiceModel = QStringLiteral("gpt-realtime-2.1-mini");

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

void logEngine(const QString &message)
{
    qCInfo(lcEngine).noquote() << message;
}
} // namespace

template<typename... Args, typename Work> std::function<void(Args...)> TranslationSession::hopper(Work work)
{
    QPointer<TranslationSession> self(this);
    MainScheduler *scheduler = &m_services.scheduler;
    return [self, scheduler, work](Args... args) {
        scheduler->async([self, work, args...] {
            if (self)
                work(*self, args...);
        });
    };
}

template<typename Work> WorkItem TranslationSession::after(std::chrono::milliseconds delay, Work work)
{
    QPointer<TranslationSession> self(this);
    return m_services.scheduler.asyncAfter(delay, [self, work] {
        if (self)
            work(*self);
    });
}

TranslationSession::TranslationSession(Services services, Plan plan, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_plan(std::move(plan))
    , m_startedAt(m_services.clock.now())
    , m_lastRanAt(m_startedAt)
    , m_lastServerInputLogAt(QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2, QTimeZone::utc()))
{ }

TranslationSession::~TranslationSession()
{
    m_translatingRevert.cancel();
    m_backlogLogTimer.cancel();
    m_runCheckTimer.cancel();
    cancelTokenTask();
    // Nothing goes through any more; then the capturer, the client and the player stop, each
    // outside the connection lock.
    auto [client, player] = m_dataPath ? m_dataPath->close() : decltype(m_dataPath->close()) {};
    if (auto capturer = std::move(m_capturer))
        capturer->stop();
    if (client)
        client->disconnect();
    if (player)
        player->stop();
}

void TranslationSession::start()
{
    startPlayer();
    requestClientAndConnect();
    scheduleBacklogLog();
    scheduleRunCheck();
    startCapture();
}

void TranslationSession::startPlayer()
{
    m_player = m_services.components.makePlayer();
    m_dataPath = std::make_shared<SessionDataPath>(m_services.lock, m_services.clock, m_services.levels, m_player);
    std::weak_ptr<SessionDataPath> dataPath = m_dataPath;
    m_player->setOnLevel([dataPath](float level) {
        if (const auto shared = dataPath.lock())
            shared->takePlayedLevel(level);
    });
    // A player that cannot start ends the session like any other failure.
    m_player->setOnFailure(
        hopper<const QString &>([](TranslationSession &session, const QString &message) { session.fail(message); }));
    m_player->setVolume(m_plan.volume);
}

void TranslationSession::startCapture()
{
    if (m_plan.tab)
        m_services.tabs.activate(*m_plan.tab, m_plan.source.appInfo());

    std::weak_ptr<SessionDataPath> dataPath = m_dataPath;
    std::weak_ptr<SerialQueue> queue = m_services.intake;
    auto onChunk = [dataPath, queue](const QByteArray &chunk) {
        const auto intake = queue.lock();
        if (!intake || dataPath.expired())
            return;
        // The intake is idle but for a moment per chunk: the capturer's thread takes its turn at
        // once and the chunk goes on to the connection's thread, one hand-over in all.
        intake->dispatch([dataPath, chunk] {
            if (const auto shared = dataPath.lock())
                shared->takeChunk(chunk);
        });
    };
    auto gate = hopper<float>([](TranslationSession &session, float level) { session.soundGate(level); });
    auto onLevel = [dataPath, gate](float level) {
        const auto shared = dataPath.lock();
        // The main thread hears of a level only when it may wake the session or send it to standby.
        if (shared && shared->takeCaptureLevel(level))
            gate(level);
    };
    auto onFailure
        = hopper<const QString &>([](TranslationSession &session, const QString &message) { session.fail(message); });

    // The capturer is stored before it starts, so that a stop arriving while its start is still
    // pending stops it.
    const CaptureSource &source = m_plan.source;
    switch (source.kind()) {
    case CaptureSource::Kind::microphone:
        m_capturer = m_services.components.makeMicCapturer();
        break;
    case CaptureSource::Kind::systemAudio:
        m_capturer = m_services.components.makeAppCapturer(std::nullopt, m_plan.sourceAudioMuted);
        break;
    case CaptureSource::Kind::app:
        m_capturer = m_services.components.makeAppCapturer(source.appInfo(), m_plan.sourceAudioMuted);
        break;
    }
    m_capturer->start(onChunk, onLevel, onFailure);
}

std::optional<TranslationSessionRecord> TranslationSession::end()
{
    noticeStall();
    cancelTokenTask();
    pauseActiveSegment();
    if (!m_becameActive)
        return std::nullopt;
    return TranslationSessionRecord {QUuid::createUuid(), m_startedAt, m_services.clock.now(),
        std::max(m_activeSeconds, 0.0), m_plan.source.id(), m_plan.source.sessionName(), m_plan.sourceLanguage,
        m_plan.targetLanguage};
}

void TranslationSession::fail(const QString &message)
{
    // The receiver destroys this session: nothing may follow the signal.
    Q_EMIT failed(message);
}

void TranslationSession::setSourceAudioMuted(bool muted)
{
    if (m_capturer && m_plan.source.kind() != CaptureSource::Kind::microphone)
        m_capturer->setSourceMuted(muted);
}

void TranslationSession::setVolume(float volume)
{
    if (m_player)
        m_player->setVolume(volume);
}

int TranslationSession::resumeBufferCount() const
{
    return m_dataPath ? m_dataPath->resumeBufferCount() : 0;
}

// ---- Timers -------------------------------------------------------------------------------------

void TranslationSession::scheduleBacklogLog()
{
    m_backlogLogTimer = after(backlogLogInterval, [](TranslationSession &session) {
        // A repeating timer: the next firing is due one interval after this one.
        session.scheduleBacklogLog();
        qCInfo(lcAudio).noquote() << QStringLiteral("backlog: ")
                + QString::number(session.m_player->pendingSeconds(), 'f', 2) + QStringLiteral("s status: ")
                + rawValue(session.m_status);
    });
}

void TranslationSession::scheduleRunCheck()
{
    m_runCheckTimer = after(runCheckInterval, [](TranslationSession &session) {
        session.scheduleRunCheck();
        session.noticeStall();
    });
}

void TranslationSession::noticeStall()
{
    const QDateTime now = m_services.clock.now();
    const QDateTime ranAt = std::exchange(m_lastRanAt, now);
    const qint64 stalledMs = ranAt.msecsTo(now);
    if (stalledMs <= std::chrono::milliseconds(stallLimit).count())
        return;
    // Nothing was heard or played meanwhile: the silence goes on from where it was.
    m_dataPath->skipStall(stalledMs, now.toMSecsSinceEpoch());
    // Nothing went to the service or came from it: the active time ends where the program last
    // ran and goes on from now.
    if (m_activeSegmentStartedAt.isValid()) {
        pauseActiveSegment(ranAt);
        beginActiveSegment();
    }
    logEngine(QStringLiteral("session: the program did not run for ")
        + QString::number(double(stalledMs) / 1000.0, 'f', 1) + QStringLiteral("s — neither silence nor translation"));
}

// ---- Connection ---------------------------------------------------------------------------------

void TranslationSession::cancelTokenTask()
{
    if (m_tokenTask)
        m_tokenTask->cancelled = true;
    m_tokenTask.reset();
}

void TranslationSession::requestClientAndConnect()
{
    m_dataPath->setNotReady();
    cancelTokenTask();
    auto task = std::make_shared<TokenTask>();
    m_tokenTask = task;

    // Posted to the GUI thread's queue: the request begins once the work now running there is done.
    QPointer<TranslationSession> self(this);
    m_services.scheduler.async([self, task] {
        if (!self || task->cancelled)
            return;
        const ClientChoice choice = self->m_plan.clientChoice();
        self->m_services.secrets.requestClientSecret(
            choice.mode, choice.targetLanguageCode, choice.voice, [self, task](const ClientSecretOutcome &outcome) {
                if (!self || task->cancelled)
                    return;
                if (!outcome.secret)
                    self->fail(EngineErrorText::secretFailureLead.toString() + outcome.failure);
                else if (!self->m_dataPath->isSuspended())
                    self->connectClient(*outcome.secret);
            });
    });
}

void TranslationSession::connectClient(const QString &secret)
{
    m_dataPath->setNotReady();
    const ClientChoice choice = m_plan.clientChoice();
    std::shared_ptr<TranslatorClient> client = choice.mode == TranslationMode::sync
        ? m_services.components.makeSyncClient(secret, syncModel, choice.targetLanguageCode)
        : m_services.components.makeVoiceClient(secret, voiceModel, choice.voice, choice.targetLanguage);
    if (!client)
        return;

    std::weak_ptr<SessionDataPath> dataPath = m_dataPath;
    auto mark = hopper<>([](TranslationSession &session) { session.markTranslating(); });
    client->onAudio = [dataPath, mark](const QByteArray &chunk) {
        const auto shared = dataPath.lock();
        if (shared && shared->takeTranslatedAudio(chunk))
            mark();
    };
    client->onTranscriptDelta = hopper<const QString &>(
        [](TranslationSession &session, const QString &text) { session.appendTranscript(text); });
    client->onInputActivity = hopper<>([](TranslationSession &session) { session.serverInputActivity(); });
    client->onSegmentStart = hopper<>([](TranslationSession &session) { session.segmentStarted(); });
    client->onConnected = hopper<>([](TranslationSession &session) { session.connected(); });
    client->onError
        = hopper<const QString &>([](TranslationSession &session, const QString &message) { session.fail(message); });
    // Nobody heard the time after the service's last frame: the session's time ends there.
    client->onSilent = hopper<const QDateTime &>(
        [](TranslationSession &session, const QDateTime &lastFrameAt) { session.pauseActiveSegment(lastFrameAt); });
    m_dataPath->setClient(client);
    client->connect();
}

void TranslationSession::connected()
{
    if (!m_dataPath->sendResumeBuffer())
        return;
    beginActiveSegment();
    setStatus(EngineStatus::listening);
}

void TranslationSession::appendTranscript(const QString &text)
{
    setTranscript(lastCharacters(m_transcript + text, transcriptLimit));
}

void TranslationSession::serverInputActivity()
{
    const QDateTime now = m_services.clock.now();
    if (m_lastServerInputLogAt.msecsTo(now) <= serverInputLogIntervalMs)
        return;
    m_lastServerInputLogAt = now;
    qCInfo(lcRealtime).noquote() << QStringLiteral("realtime: server is receiving source speech");
}

void TranslationSession::segmentStarted()
{
    m_player->flushAtSegmentStart();
    setTranscript(QString());
}

// ---- The translating mark, standby and wake -----------------------------------------------------

void TranslationSession::markTranslating()
{
    setStatus(EngineStatus::translating);
    if (!m_translatingRevert.isValid() || m_translatingRevert.isCancelled())
        scheduleTranslatingRevert(translatingHold);
}

void TranslationSession::scheduleTranslatingRevert(std::chrono::milliseconds delay)
{
    m_translatingRevert = after(delay, [](TranslationSession &session) {
        session.m_translatingRevert = WorkItem();
        // The mark holds until 1.5 s after the last translated chunk, whose time the chunks move.
        const qint64 now = session.m_services.clock.now().toMSecsSinceEpoch();
        SessionDataPath &dataPath = *session.m_dataPath;
        const auto remainingMs
            = [&dataPath, now] { return dataPath.lastTranslatedAudioMs() + translatingHold.count() - now; };
        qint64 remaining = remainingMs();
        if (remaining <= 0 && session.m_status == EngineStatus::translating) {
            // The flag first, then the time: a chunk from here on marks the session anew itself,
            // and one that came before is read here.
            dataPath.setTranslatingShown(false);
            remaining = remainingMs();
            if (remaining > 0 && dataPath.exchangeTranslatingShown(true))
                return;
        }
        if (remaining > 0) {
            session.scheduleTranslatingRevert(std::chrono::milliseconds(remaining));
            return;
        }
        if (session.m_status == EngineStatus::translating)
            session.setStatus(EngineStatus::listening);
    });
}

void TranslationSession::soundGate(float level)
{
    // A level that comes right after the program was stopped finds the silence as it was.
    noticeStall();
    const bool suspended = m_dataPath->isSuspended();
    if (level > SessionDataPath::soundGateLevel) {
        if (suspended)
            wake();
        return;
    }
    if (suspended || m_status == EngineStatus::translating)
        return;
    const qint64 heard = m_dataPath->lastHeardMs();
    if (!m_dataPath->silenceExceeds(m_services.clock.now().toMSecsSinceEpoch(), heard))
        return;
    standby();
    // A sound measured while the session went to standby may have found it still awake: its time
    // tells, now that the session is suspended.
    if (m_dataPath->lastHeardMs() != heard)
        wake();
}

void TranslationSession::standby()
{
    if (m_dataPath->isSuspended())
        return;
    pauseActiveSegment();
    cancelTokenTask();
    if (const std::shared_ptr<TranslatorClient> client = m_dataPath->suspend())
        client->disconnect();
    setStatus(EngineStatus::standby);
    logEngine(QStringLiteral("standby: ") + QString::number(qint64(SessionDataPath::standbyAfterSilence))
        + QStringLiteral("s of silence — connection closed"));
}

void TranslationSession::wake()
{
    if (!m_dataPath->resume())
        return;
    setStatus(EngineStatus::connecting);
    logEngine(QStringLiteral("wake: sound detected — reconnecting"));
    requestClientAndConnect();
}

// ---- Active time and reported values ------------------------------------------------------------

void TranslationSession::beginActiveSegment()
{
    if (m_activeSegmentStartedAt.isValid())
        return;
    m_becameActive = true;
    m_activeSegmentStartedAt = m_services.clock.now();
}

void TranslationSession::pauseActiveSegment(const QDateTime &endedAt)
{
    if (!m_activeSegmentStartedAt.isValid())
        return;
    const QDateTime now = m_services.clock.now();
    const QDateTime end = endedAt.isValid() && endedAt < now ? endedAt : now;
    const double seconds = double(m_activeSegmentStartedAt.msecsTo(end)) / 1000.0;
    m_activeSegmentStartedAt = QDateTime();
    if (seconds <= 0)
        return;
    m_activeSeconds += seconds;
    Q_EMIT activeSecondsChanged(m_activeSeconds);
}

void TranslationSession::setStatus(EngineStatus status)
{
    // Away from the mark, the next translated chunk puts it back.
    if (status != EngineStatus::translating)
        m_dataPath->setTranslatingShown(false);
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged(status);
}

void TranslationSession::setTranscript(const QString &transcript)
{
    if (m_transcript == transcript)
        return;
    m_transcript = transcript;
    Q_EMIT transcriptChanged(transcript);
}
