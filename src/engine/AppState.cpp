/*
 * Turns the views' commands into the life of one translation session at a time, and passes on the
 * changes of the stores behind it as its own signals. A start copies the current choices into a
 * plan, builds the session from it, connects its signals and only then starts it; status,
 * transcript and active time flow back through private setters that announce them. A stop, whether
 * asked for or caused by a failure, ends the session, hands its record to the usage history and
 * puts the per-session values back. The connection lock and the intake queue outlive the single
 * session and are lent to each new one.
 */
#include "engine/AppState.h"

#include "engine/BrowserTabRules.h"
#include "engine/EngineLogging.h"
#include "engine/EngineSettings.h"
#include "engine/NullSessionOverlay.h"
#include "engine/SessionOverlay.h"
#include "engine/TranslationSession.h"

#include "platform/core/Clock.h"
#include "platform/core/MainScheduler.h"
#include "platform/core/PropertyChange.h"
#include "platform/core/SerialQueue.h"

#include <QHash>
#include <QPointer>

using namespace std::chrono_literals;

namespace {
constexpr auto toggleGuard = 650ms;
} // namespace

// The preferences come first because the usage history takes a reference to them and the source
// catalogue reads them through a callback. Keep the member order in step: members are destroyed in
// reverse, so both go before the preferences they use.
AppState::AppState(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_connectionLock(std::make_shared<ConnectionLock>())
    , m_inputQueue(std::make_shared<SerialQueue>("quenlith.realtime-input"))
{
    m_nullOverlay = std::make_unique<NullSessionOverlay>();
    // With the silent overlay as fallback the pointer is never null, so start and stop call it
    // unchecked.
    m_overlay = m_services.overlay ? m_services.overlay : m_nullOverlay.get();
    m_meter = new AudioMeterState(this);

    const EngineSettings stored = EngineSettings::load(m_services.settings);
    m_preferences = std::make_unique<StoredPreferences>(m_services.settings, stored, m_services.scheduler);
    connect(m_preferences.get(), &StoredPreferences::targetLanguageChanged, this, &AppState::targetLanguageChanged);
    connect(m_preferences.get(), &StoredPreferences::sourceLanguageChanged, this, &AppState::sourceLanguageChanged);
    connect(m_preferences.get(), &StoredPreferences::voiceChanged, this, &AppState::voiceChanged);
    connect(m_preferences.get(), &StoredPreferences::uiLanguageChanged, this, &AppState::uiLanguageChanged);
    // The status label is text in the interface language, so a language change alters it even
    // while the status stays the same.
    connect(m_preferences.get(), &StoredPreferences::uiLanguageChanged, this, &AppState::statusLabelChanged);
    connect(m_preferences.get(), &StoredPreferences::dimmingEnabledChanged, this, &AppState::dimmingEnabledChanged);
    connect(m_preferences.get(), &StoredPreferences::sourceAudioMutedChanged, this, &AppState::sourceAudioMutedChanged);
    connect(m_preferences.get(), &StoredPreferences::volumeApplied, this, &AppState::applyVolume);

    m_usage = std::make_unique<UsageHistory>(stored, *m_preferences, m_services.usage, m_services.scheduler);
    connect(m_usage.get(), &UsageHistory::completedSessionCountChanged, this, &AppState::completedSessionCountChanged);
    connect(
        m_usage.get(), &UsageHistory::totalTranslationSecondsChanged, this, &AppState::totalTranslationSecondsChanged);
    connect(m_usage.get(), &UsageHistory::lastSessionAtChanged, this, &AppState::lastSessionAtChanged);
    connect(m_usage.get(), &UsageHistory::sessionHistoryChanged, this, &AppState::sessionHistoryChanged);

    // The callback holds a plain pointer, which stays valid because the catalogue is destroyed
    // before the preferences. It reads the source id at each call, so the catalogue sees the
    // current choice and not the one at construction.
    const StoredPreferences *preferences = m_preferences.get();
    m_sources = std::make_unique<SourceCatalogue>(
        m_services.applications, m_services.tabs, [preferences] { return preferences->sourceID(); });
    connect(m_sources.get(), &SourceCatalogue::runningAppsChanged, this, &AppState::runningAppsChanged);
    connect(m_sources.get(), &SourceCatalogue::browserTabsChanged, this, &AppState::browserTabsChanged);
    connect(m_sources.get(), &SourceCatalogue::selectedTabIDChanged, this, &AppState::selectedTabIDChanged);
}

AppState::~AppState()
{
    // Runs while every member is still alive, so a session cut off by shutdown still gets its
    // usage recorded and its overlay hidden.
    stop();
    // Work still queued for the intake finds the session's data path gone and does nothing.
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
    // Without noquote, Qt would put the string in quotation marks and escape its special
    // characters.
    qCInfo(lcEngine).noquote() << message;
}

void AppState::log(const QLoggingCategory &category, QtMsgType type, const QString &message) const
{
    // A message handler may write a file or wait for a lock of its own.
    Q_ASSERT(!m_connectionLock->isHeldByCurrentThread());
    // Only two levels come out: any type other than a warning, even a critical one, is written as
    // info.
    if (type == QtWarningMsg)
        qCWarning(category).noquote() << message;
    else
        qCInfo(category).noquote() << message;
}

const QStringList &AppState::languages()
{
    // Each name except "Auto" is also a key in languageCode(). A language added here but not there
    // would be given the code "en".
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
    // The lookup is exact and case-sensitive: "German" gives "de", while "german" and "Auto" both
    // give "en".
    return languageCodes.value(languageName, QStringLiteral("en"));
}

// ---- Sources ------------------------------------------------------------------------------------

void AppState::refreshApps()
{
    m_sources->refreshApps();
}

void AppState::refreshTabs()
{
    m_sources->refreshTabs();
}

// ---- Lifecycle ----------------------------------------------------------------------------------

void AppState::toggle()
{
    if (m_lifecycleTransitionInProgress)
        return;
    // Set before the start or stop, whose signals run connected slots at once: a slot that calls
    // toggle() again is turned away. Direct calls to stop() do not pass this guard.
    m_lifecycleTransitionInProgress = true;
    if (m_isRunning)
        stop();
    else
        start();
    // The delayed call may come due after the model is gone; the guarded pointer is null by then
    // and the call does nothing.
    QPointer<AppState> self(this);
    m_services.scheduler.asyncAfter(toggleGuard, [self] {
        if (self)
            self->m_lifecycleTransitionInProgress = false;
    });
}

TranslationSession::ClientChoice AppState::clientChoice() const
{
    return {m_mode, targetLanguage(), languageCode(targetLanguage()), voice()};
}

void AppState::start()
{
    if (m_isRunning)
        return;
    // Clears what the last session left; a failure's message stays readable until this point.
    setErrorMessage(QString());
    setTranscript(QString());

    TranslationSession::Plan plan;
    plan.source = selectedSource();
    plan.tab = m_sources->selectedTab();
    plan.sourceLanguage = sourceLanguage();
    plan.targetLanguage = targetLanguage();
    plan.sourceAudioMuted = sourceAudioMuted();
    plan.volume = outputSettings()->volume();
    QPointer<AppState> self(this);
    // Unlike the values copied above, this is evaluated whenever the session asks, so a mode,
    // voice or target language changed meanwhile is picked up. Once the model is gone it yields a
    // default choice.
    plan.clientChoice = [self] { return self ? self->clientChoice() : TranslationSession::ClientChoice(); };
    m_session = std::make_unique<TranslationSession>(
        TranslationSession::Services {m_services.secrets, m_services.components, m_services.clock, m_services.scheduler,
            m_services.tabs, m_connectionLock, m_inputQueue, m_meter->levels()},
        std::move(plan));
    TranslationSession *session = m_session.get();
    connect(session, &TranslationSession::statusChanged, this, &AppState::setStatus);
    connect(session, &TranslationSession::transcriptChanged, this, &AppState::setTranscript);
    connect(session, &TranslationSession::activeSecondsChanged, this, &AppState::setCurrentSessionActiveSeconds);
    connect(session, &TranslationSession::failed, this, &AppState::fail);

    // Must precede the session's start: fail() ignores failures while the model is not running, so
    // one raised during the start would be lost.
    setRunning(true);
    setCurrentSessionStartedAt(session->startedAt());
    setCurrentSessionActiveSeconds(0);
    setOverlayCollapsed(false);
    setStatus(EngineStatus::connecting);
    m_overlay->show(*this);
    session->start();
}

void AppState::stop()
{
    if (!m_isRunning)
        return;
    // The session decides whether there is anything to record; without a record the usage history
    // stays untouched.
    if (const std::optional<TranslationSessionRecord> record = m_session->end())
        m_usage->record(*record);
    setCurrentSessionStartedAt(QDateTime());
    setCurrentSessionActiveSeconds(0);
    setRunning(false);
    setStatus(m_stoppingForFailure ? EngineStatus::error : EngineStatus::idle);
    // The session stops its capturer, closes its connection and stops its player as it goes.
    m_session.reset();
    // Zeroed after the session is destroyed, so no level from it is left standing on the meter.
    m_meter->setInput(0);
    m_meter->setOutput(0);
    m_overlay->hide();
}

void AppState::fail(const QString &message)
{
    // Drops a failure that arrives after the session was already stopped, which would otherwise
    // put an error on an idle model.
    if (!m_isRunning)
        return;
    // Set before the status, so a slot reacting to the error status already finds the message.
    setErrorMessage(message);
    log(lcEngine(), QtWarningMsg, QStringLiteral("ERROR: ") + message);
    setStatus(EngineStatus::error);
    // The stop leaves the error standing: the status goes to error once, not through idle.
    m_stoppingForFailure = true;
    stop();
    // Left set, it would make the next ordinary stop end in the error status instead of idle.
    m_stoppingForFailure = false;
}

QDateTime AppState::activeUsageSegmentStartedAt() const
{
    return m_session ? m_session->activeSegmentStartedAt() : QDateTime();
}

// ---- Usage and settings -------------------------------------------------------------------------

void AppState::syncUsageWithAccount()
{
    m_usage->syncWithAccount();
}

void AppState::saveSettings()
{
    m_preferences->save();
}

void AppState::applyVolume(float volume)
{
    // With no session there is nothing to adjust: start() reads the volume from the output
    // settings into its plan.
    if (m_session)
        m_session->setVolume(volume);
}

void AppState::setSelectedSourceID(const QString &id)
{
    // Taken before the write, since the rule below compares the old id with the new one.
    const QString previous = selectedSourceID();
    m_preferences->setSourceID(id);
    if (!BrowserTabRules::sourceChangeClearsTab(previous, id))
        return;
    // Slots run here still see the old tab; it is cleared next. The refresh comes last, when the
    // catalogue already reads the new source id.
    Q_EMIT selectedSourceIDChanged();
    setSelectedTabID(QString());
    refreshTabs();
}

void AppState::setSelectedTabID(const QString &id)
{
    m_sources->setSelectedTabID(id);
}

void AppState::setTargetLanguage(const QString &language)
{
    // No signal is emitted here: the preferences announce the change, and the constructor's
    // connection passes it on. The other stored settings work the same way.
    m_preferences->setTargetLanguage(language);
}

void AppState::setSourceLanguage(const QString &language)
{
    m_preferences->setSourceLanguage(language);
}

void AppState::setVoice(const QString &voice)
{
    m_preferences->setVoice(voice);
}

void AppState::setUiLanguage(UILanguage language)
{
    m_preferences->setUiLanguage(language);
}

void AppState::setDimmingEnabled(bool enabled)
{
    m_preferences->setDimmingEnabled(enabled);
}

void AppState::setSourceAudioMuted(bool muted)
{
    // The running capture hears of it before the views do.
    if (m_session)
        m_session->setSourceAudioMuted(muted);
    m_preferences->setSourceAudioMuted(muted);
}

void AppState::setOverlayCollapsed(bool collapsed)
{
    // Kept in memory only, and set back to false by each start.
    changeProperty(this, m_overlayCollapsed, collapsed, &AppState::overlayCollapsedChanged);
}

void AppState::setMode(TranslationMode mode)
{
    changeProperty(this, m_mode, mode, &AppState::modeChanged);
}

void AppState::setOverlay(SessionOverlay *overlay)
{
    m_overlay = overlay ? overlay : m_nullOverlay.get();
}

// ---- Property setters ----------------------------------------------------------------------------

void AppState::setStatus(EngineStatus status)
{
    // The label derives from the status, so it is announced only when the status really changed.
    if (changeProperty(this, m_status, status, &AppState::statusChanged))
        Q_EMIT statusLabelChanged();
}

void AppState::setTranscript(const QString &transcript)
{
    changeProperty(this, m_transcript, transcript, &AppState::transcriptChanged);
}

void AppState::setErrorMessage(const QString &message)
{
    // Qt treats a null string as equal to an empty one, yet here null means "no error", so the two
    // must be told apart.
    changeNullableProperty(this, m_errorMessage, message, &AppState::errorMessageChanged);
}

void AppState::setRunning(bool running)
{
    // Emits without comparing; start() and stop() have each checked the old value first, so every
    // signal marks a real change.
    m_isRunning = running;
    Q_EMIT isRunningChanged();
}

void AppState::setCurrentSessionStartedAt(const QDateTime &at)
{
    changeNullableProperty(this, m_currentSessionStartedAt, at, &AppState::currentSessionStartedAtChanged);
}

void AppState::setCurrentSessionActiveSeconds(double seconds)
{
    changeProperty(this, m_currentSessionActiveSeconds, seconds, &AppState::currentSessionActiveSecondsChanged);
}

// ---- Inspection ---------------------------------------------------------------------------------

void AppState::waitUntilIntakeIdle() const
{
    // The queue works in order, so this empty job runs only after all chunks queued before it, and
    // sync returns once it has run.
    m_inputQueue->sync([] {});
}

int AppState::resumeBufferCount() const
{
    return m_session ? m_session->resumeBufferCount() : 0;
}
