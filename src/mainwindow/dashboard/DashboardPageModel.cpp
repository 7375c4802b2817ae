/*
 * Keeps a dashboard page's texts in step with the engine state while the page is in view. A change
 * signal from a watched object queues a single rebuild on the main scheduler, which refreshes the
 * activity rows, lets the derived page recompute its own texts through rebuildPage(), and emits
 * one signal if anything differs. The usage figure has a second path: a self-renewing one-second
 * tick that runs only while the page is shown and a session is running. Both paths end in
 * refreshUsage(), which stays silent when the text is the same.
 */
#include "mainwindow/dashboard/DashboardPageModel.h"

#include "engine/AppState.h"
#include "engine/InterfaceLanguage.h"
#include "engine/LocalizedText.h"
#include "mainwindow/dashboard/DashboardFigures.h"
#include "platform/core/Clock.h"
#include "platform/core/MainScheduler.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QTimeZone>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The page's own texts, Russian then English; its figures come from DashboardFigures.
constexpr struct PageTexts {
    LocalizedText activityTitle {u"Последняя активность", u"Recent activity"};
    LocalizedText activityEmptyText {u"Завершённые сеансы появятся здесь после первого запуска перевода.",
        u"Completed sessions will appear here after your first translation."};
} kPageTexts {};

} // namespace

// Only sets up the connections and a zero usage text. It must not rebuild here, since
// rebuildPage() is pure virtual and the derived page does not exist yet; the first setShown(true)
// does that. The zero is formatted in Russian to agree with the initial value of m_builtRussian.
DashboardPageModel::DashboardPageModel(
    AppState &state, InterfaceLanguage &language, const Clock &clock, MainScheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_language(language)
    , m_clock(clock)
    , m_scheduler(scheduler)
    , m_usageTime(DashboardFigures::formatDuration(0, true))
{
    watch(&m_state);
    // Not gathered with the other changes: the tick must start with the session's first turn.
    connect(&m_state, &AppState::isRunningChanged, this, &DashboardPageModel::updateTicking);
}

DashboardPageModel::~DashboardPageModel()
{
    m_tick.cancel();
}

void DashboardPageModel::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
    // The relative dates are as of the last rebuild, which may be long past for a page out of view.
    if (m_shown)
        rebuild();
    // Runs in both directions, after m_shown is set, because showing may start the tick and hiding
    // must stop it.
    updateTicking();
}

bool DashboardPageModel::isRussian() const
{
    return m_language.isRussian();
}

QString DashboardPageModel::activityTitle() const
{
    return kPageTexts.activityTitle.in(isRussian());
}

QString DashboardPageModel::activityEmptyText() const
{
    return kPageTexts.activityEmptyText.in(isRussian());
}

// Connects by reflection, so a property added to the source with a notify signal is followed
// without a change here. The slot is looked up by its text signature and must keep that name and
// stay a declared slot.
void DashboardPageModel::watch(QObject *source)
{
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("publishedChange()"));
    const QMetaObject *meta = source->metaObject();
    // Starts past QObject's own properties, so a change of objectName triggers no rebuild.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal())
            connect(source, property.notifySignal(), this, slot, Qt::UniqueConnection);
    }
}

void DashboardPageModel::unwatch(QObject *source)
{
    disconnect(source, nullptr, this, SLOT(publishedChange()));
}

void DashboardPageModel::publishedChange()
{
    // A page out of view is rebuilt when it comes into view; until then a change costs it nothing,
    // which keeps a session's stream of transcript changes away from the pages no one sees.
    if (!m_shown || m_rebuildPending)
        return;
    // The flag folds a burst into one rebuild: if three properties change in a row, the first
    // queues the work and the other two return above.
    m_rebuildPending = true;
    m_scheduler.async([self = QPointer<DashboardPageModel>(this)] {
        if (!self)
            return;
        // Cleared before the rebuild, so that a change published during it queues another one
        // instead of being lost.
        self->m_rebuildPending = false;
        self->rebuild();
    });
}

void DashboardPageModel::rebuild()
{
    bool changed = false;
    const QVariantList rows = buildActivityRows();
    if (rows != m_activityRows) {
        m_activityRows = rows;
        changed = true;
    }
    // The card's own captions follow the interface language alone.
    if (isRussian() != m_builtRussian) {
        m_builtRussian = isRussian();
        changed = true;
    }
    // The call stands first on purpose: with the operands swapped, a change in the rows would
    // short-circuit and skip rebuildPage().
    changed = rebuildPage() || changed;
    if (changed)
        Q_EMIT textsChanged();
    // Outside the check above, since the usage text has its own signal and its units also depend
    // on the language.
    refreshUsage();
}

void DashboardPageModel::updateTicking()
{
    const bool wanted = m_shown && m_state.isRunning();
    if (wanted == m_ticking)
        return;
    // Dropping the old work item before a new one is armed keeps at most one chain of ticks alive.
    m_tick.cancel();
    m_tick = {};
    m_ticking = wanted;
    if (m_ticking) {
        refreshUsage();
        arm();
    }
    Q_EMIT tickingChanged();
}

// Schedules one tick, which arms the next after refreshing. Delays in the queue do not add up in
// the figure, because it is computed from the clock each time and not counted in ticks.
void DashboardPageModel::arm()
{
    m_tick = m_scheduler.asyncAfter(1s, [self = QPointer<DashboardPageModel>(this)] {
        if (!self || !self->m_ticking)
            return;
        self->refreshUsage();
        self->arm();
    });
}

void DashboardPageModel::refreshUsage()
{
    const double seconds = DashboardFigures::totalUsage(m_state, m_clock.now());
    const QString text = DashboardFigures::formatDuration(seconds, isRussian());
    if (text == m_usageTime)
        return;
    m_usageTime = text;
    Q_EMIT usageTimeChanged();
}

// Takes rows from the front of the history, so it relies on the newest session being first there.
// One moment and one zone serve all rows, which keeps their relative dates consistent. As those
// dates are part of the rows, a rebuild can find a difference even when the history is the same.
QVariantList DashboardPageModel::buildActivityRows() const
{
    QVariantList rows;
    const bool russian = isRussian();
    const Strings &strings = m_state.loc();
    const QDateTime now = m_clock.now();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QList<TranslationSessionRecord> &history = m_state.sessionHistory();
    // With five sessions and a limit of three, rows 0 to 2 are built; the divider is set for rows
    // 0 and 1 and not for 2, as 2 + 1 < 3 is false.
    const qsizetype shown = std::min<qsizetype>(history.size(), activityRowLimit);
    for (qsizetype i = 0; i < shown; ++i) {
        const TranslationSessionRecord &record = history.at(i);
        rows.append(QVariantMap {
            {QStringLiteral("id"), record.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("title"),
                DashboardFigures::sourceLabel(record, russian) + QStringLiteral("  ·  ")
                    + DashboardFigures::formatDuration(record.duration, russian)},
            {QStringLiteral("route"),
                DashboardFigures::languageRoute(record.sourceLanguage, record.targetLanguage, strings)},
            {QStringLiteral("date"), DashboardFigures::relativeDate(record.endedAt, now, russian, zone)},
            {QStringLiteral("divider"), i + 1 < shown},
        });
    }
    return rows;
}
