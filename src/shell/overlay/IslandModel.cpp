/*
 * Turns the application state into what the island displays, and the island's clicks into changes
 * of that state. Apart from `m_shown` the model caches nothing: each getter reads `AppState` when
 * asked, and the constructor forwards the state's change signals so that bindings read again. An
 * action only writes to the state; the view learns of the result through the same forwarded
 * signals. The timer, volume and tooltip parts are children of the model and are deleted with it.
 */
#include "shell/overlay/IslandModel.h"

#include "engine/AppState.h"
#include "shell/overlay/SessionTimerView.h"
#include "shell/overlay/VolumeHoverControl.h"

#include <QRegularExpression>

namespace {

// The island's texts. It speaks Russian only, whatever the interface language.
constexpr struct IslandTexts {
    QStringView showPanelTooltip = u"Показать панель перевода";
    QStringView hidePanelTooltip = u"Скрыть панель перевода";
    QStringView showPanel = u"Показать панель";
    QStringView hidePanel = u"Скрыть панель";
    // The tooltips name what a click will do, the accessible values what holds now. While dimming
    // is on, the tooltip therefore offers to turn it off and the value reads "Включено".
    QStringView dimmingOffTooltip = u"Выключить затемнение";
    QStringView dimmingOnTooltip = u"Включить затемнение";
    QStringView dimmingOn = u"Включено";
    QStringView dimmingOff = u"Выключено";
    QStringView dimming = u"Затемнение экрана";
    QStringView sourceOnTooltip = u"Включить оригинальный звук";
    QStringView sourceOffTooltip = u"Слышать только перевод";
    // These two describe the sound, not the mute flag: muted gives `sourceOff`, unmuted gives
    // `sourceOn`.
    QStringView sourceOff = u"Выключен";
    QStringView sourceOn = u"Включен";
    QStringView source = u"Оригинальный звук приложения";
    QStringView stop = u"Остановить перевод";
} kIslandTexts {};

} // namespace

// The output settings are dereferenced here, so the state must already have them when a model is
// made.
IslandModel::IslandModel(AppState &state, const Clock &clock, MainScheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_timer(new SessionTimerView(state, clock, scheduler, this))
    , m_volume(new VolumeHoverControl(*state.outputSettings(), scheduler, this))
    , m_tooltip(new IslandTooltip(scheduler, this))
{
    // Ties the two parts together: opening the popover hides a visible tooltip and stops a waiting
    // one from appearing, and closing it lifts the block.
    connect(m_volume, &VolumeHoverControl::isPresentedChanged, m_tooltip,
        [this] { m_tooltip->setBlocked(m_volume->isPresented()); });
    connect(&m_state, &AppState::overlayCollapsedChanged, this, &IslandModel::collapsedChanged);
    connect(&m_state, &AppState::statusChanged, this, &IslandModel::statusChanged);
    connect(&m_state, &AppState::transcriptChanged, this, &IslandModel::transcriptChanged);
    connect(&m_state, &AppState::dimmingEnabledChanged, this, &IslandModel::dimmingChanged);
    connect(&m_state, &AppState::sourceAudioMutedChanged, this, &IslandModel::sourceChanged);
    // One signal serves all the source properties, because whether the chip is enabled depends on
    // the selected source and its texts on the mute flag.
    connect(&m_state, &AppState::selectedSourceIDChanged, this, &IslandModel::sourceChanged);
    // The selected source falls back to the microphone when its application quits.
    connect(&m_state, &AppState::runningAppsChanged, this, &IslandModel::sourceChanged);
}

IslandModel::~IslandModel() = default;

void IslandModel::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    // The timer is switched before the signal goes out, so a handler of `shownChanged` finds it
    // already in the new state.
    m_timer->setShown(shown);
    Q_EMIT shownChanged();
}

bool IslandModel::isCollapsed() const
{
    return m_state.overlayCollapsed();
}

QString IslandModel::collapseSymbol() const
{
    return isCollapsed() ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
}

QString IslandModel::collapseTooltip() const
{
    return (isCollapsed() ? kIslandTexts.showPanelTooltip : kIslandTexts.hidePanelTooltip).toString();
}

QString IslandModel::collapseAccessibleName() const
{
    return (isCollapsed() ? kIslandTexts.showPanel : kIslandTexts.hidePanel).toString();
}

bool IslandModel::isStatusBright() const
{
    return m_state.status() == EngineStatus::translating;
}

QString IslandModel::transcriptText() const
{
    const QString transcript = m_state.transcript();
    // Only a truly empty transcript gets the dots; one made of line breaks alone becomes a single
    // space below.
    if (transcript.isEmpty())
        return QStringLiteral("· · ·");
    // The line is cut at its head to keep the newest words; a line break would instead start a
    // second line, and only the first, oldest one would show. (\v: every vertical space, from
    // line feed to the paragraph separator.)
    static const QRegularExpression lineBreaks(QStringLiteral("\\v+"));
    // `replace()` edits in place, hence the copy. A whole run of breaks becomes one space:
    // "one\r\n\ntwo" gives "one two".
    QString line = transcript;
    line.replace(lineBreaks, QStringLiteral(" "));
    return line;
}

bool IslandModel::isDimmingOn() const
{
    return m_state.dimmingEnabled();
}

QString IslandModel::dimmingSymbol() const
{
    return isDimmingOn() ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square");
}

QString IslandModel::dimmingTooltip() const
{
    return (isDimmingOn() ? kIslandTexts.dimmingOffTooltip : kIslandTexts.dimmingOnTooltip).toString();
}

QString IslandModel::dimmingAccessibleValue() const
{
    return (isDimmingOn() ? kIslandTexts.dimmingOn : kIslandTexts.dimmingOff).toString();
}

QString IslandModel::dimmingAccessibleName()
{
    return kIslandTexts.dimming.toString();
}

QString IslandModel::dimmingCaption()
{
    return QStringLiteral("DIM");
}

bool IslandModel::isSourceMuted() const
{
    return m_state.sourceAudioMuted();
}

// Decided by the kind of the source in effect, not by the mute flag, which may stay set while the
// microphone is selected.
bool IslandModel::isSourceChipEnabled() const
{
    return m_state.selectedSource().kind() != CaptureSource::Kind::microphone;
}

// Names the opposite of the present state: while muted it offers to turn the original sound on.
QString IslandModel::sourceTooltip() const
{
    return (isSourceMuted() ? kIslandTexts.sourceOnTooltip : kIslandTexts.sourceOffTooltip).toString();
}

QString IslandModel::sourceAccessibleValue() const
{
    return (isSourceMuted() ? kIslandTexts.sourceOff : kIslandTexts.sourceOn).toString();
}

QString IslandModel::sourceAccessibleName()
{
    return kIslandTexts.source.toString();
}

QString IslandModel::stopText()
{
    return kIslandTexts.stop.toString();
}

void IslandModel::toggleCollapsed()
{
    // No signal is emitted here; `collapsedChanged` arrives through the connection to the state
    // made in the constructor.
    m_state.setOverlayCollapsed(!m_state.overlayCollapsed());
}

void IslandModel::toggleDimming()
{
    m_state.setDimmingEnabled(!m_state.dimmingEnabled());
}

void IslandModel::toggleSourceMuted()
{
    // Checked here as well as in the view's property, so a call that arrives while the chip is
    // disabled leaves the flag untouched.
    if (isSourceChipEnabled())
        m_state.setSourceAudioMuted(!m_state.sourceAudioMuted());
}

void IslandModel::stop()
{
    m_state.toggle();
}
