#include "mainwindow/dashboard/DashboardPageModel.h"

#include "engine/AppState.h"
#include "engine/LocalizedText.h"
#include "mainwindow/dashboard/DashboardFigures.h"
#include "platform/core/QtMainScheduler.h"
#include "platform/core/SystemClock.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QTimeZone>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The page's own texts, Russian then English; its figures come from DashboardFigures.
constexpr struct Texts {
    LocalizedText activityTitle {u"Последняя активность", u"Recent activity"};
    LocalizedText activityEmptyText {u"Завершённые сеансы появятся здесь после первого запуска перевода.",
        u"Completed sessions will appear here after your first translation."};
} kTexts {};

} // namespace

DashboardPageModel::DashboardPageModel(QObject *parent)
    : QObject(parent)
    , m_clock(&SystemClock::shared())
    , m_scheduler(&QtMainScheduler::shared())
    , m_usageTime(DashboardFigures::formatDuration(0, true))
{ }

DashboardPageModel::~DashboardPageModel()
{
    m_tick.cancel();
}

void DashboardPageModel::setState(AppState *state)
{
    if (m_state == state)
        return;
    if (m_state) {
        unwatch(m_state);
        disconnect(m_state, nullptr, this, nullptr);
    }
    m_state = state;
    if (m_state) {
        watch(m_state);
        // Not gathered with the other changes: the tick must start with the session's first turn.
        connect(m_state, &AppState::isRunningChanged, this, &DashboardPageModel::updateTicking);
    }
    Q_EMIT stateChanged();
    rebuild();
    updateTicking();
}

void DashboardPageModel::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
    updateTicking();
}

bool DashboardPageModel::isRussian() const
{
    return !m_state || m_state->uiLanguage() == UILanguage::ru;
}

QString DashboardPageModel::activityTitle() const
{
    return kTexts.activityTitle.in(isRussian());
}

QString DashboardPageModel::activityEmptyText() const
{
    return kTexts.activityEmptyText.in(isRussian());
}

void DashboardPageModel::setClock(const Clock *clock)
{
    m_clock = clock ? clock : &SystemClock::shared();
    rebuild();
}

void DashboardPageModel::setScheduler(MainScheduler *scheduler)
{
    m_scheduler = scheduler ? scheduler : &QtMainScheduler::shared();
    // A tick armed on the old queue would never come back here.
    if (m_ticking) {
        m_tick.cancel();
        m_ticking = false;
        updateTicking();
    }
}

void DashboardPageModel::watch(QObject *source)
{
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("publishedChange()"));
    const QMetaObject *meta = source->metaObject();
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
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    m_scheduler->async([self = QPointer<DashboardPageModel>(this)] {
        if (!self)
            return;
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
    changed = rebuildPage() || changed;
    if (changed)
        Q_EMIT textsChanged();
    refreshUsage();
}

void DashboardPageModel::updateTicking()
{
    const bool wanted = m_shown && m_state && m_state->isRunning();
    if (wanted == m_ticking)
        return;
    m_tick.cancel();
    m_tick = {};
    m_ticking = wanted;
    if (m_ticking) {
        refreshUsage();
        arm();
    }
    Q_EMIT tickingChanged();
}

void DashboardPageModel::arm()
{
    m_tick = m_scheduler->asyncAfter(1s, [self = QPointer<DashboardPageModel>(this)] {
        if (!self || !self->m_ticking)
            return;
        self->refreshUsage();
        self->arm();
    });
}

void DashboardPageModel::refreshUsage()
{
    const double seconds = m_state ? DashboardFigures::totalUsage(*m_state, m_clock->now()) : 0;
    const QString text = DashboardFigures::formatDuration(seconds, isRussian());
    if (text == m_usageTime)
        return;
    m_usageTime = text;
    Q_EMIT usageTimeChanged();
}

QVariantList DashboardPageModel::buildActivityRows() const
{
    QVariantList rows;
    if (!m_state)
        return rows;
    const bool russian = isRussian();
    const Strings &strings = m_state->loc();
    const QDateTime now = m_clock->now();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QList<TranslationSessionRecord> &history = m_state->sessionHistory();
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
