/*
 * Turns the model's closed active seconds plus the running segment into display text, and signals
 * when that text differs. Both a change of the model's total and a self-renewing one-second tick
 * lead to the same recomputation, so time is read afresh from the clock and late ticks add no
 * drift.
 */
#include "shell/overlay/SessionTimerView.h"

#include "engine/AppState.h"
#include "platform/core/Clock.h"
#include "platform/core/MainScheduler.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

SessionTimerView::SessionTimerView(AppState &state, const Clock &clock, MainScheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_clock(clock)
    , m_scheduler(scheduler)
{
    // A closed segment moves its time into the total between two ticks; show it at once.
    connect(&m_state, &AppState::currentSessionActiveSecondsChanged, this, &SessionTimerView::refresh);
    refresh();
}

SessionTimerView::~SessionTimerView()
{
    m_tick.cancel();
}

void SessionTimerView::setShown(bool shown)
{
    // Repeating the current value must not start a second chain of ticks.
    if (m_shown == shown)
        return;
    m_shown = shown;
    m_tick.cancel();
    m_tick = {};
    if (m_shown) {
        refresh();
        arm();
    }
}

QString SessionTimerView::accessibleName()
{
    return QStringLiteral("Время перевода");
}

QString SessionTimerView::formatted(double seconds)
{
    // Fractions are dropped and non-finite input counts as 0: 59.9 gives "00:59", 3661 gives
    // "1:01:01".
    const qint64 whole = std::isfinite(seconds) ? std::max<qint64>(0, qint64(std::trunc(seconds))) : 0;
    const qint64 hours = whole / 3600;
    const qint64 minutes = (whole % 3600) / 60;
    const qint64 rest = whole % 60;
    if (whole < 3600)
        return QString::asprintf("%02lld:%02lld", minutes, rest);
    return QString::asprintf("%lld:%02lld:%02lld", hours, minutes, rest);
}

void SessionTimerView::refresh()
{
    double seconds = m_state.currentSessionActiveSeconds();
    const QDateTime openedAt = m_state.activeUsageSegmentStartedAt();
    // An invalid start means no segment is open. With 60 s closed and a segment opened 5.5 s ago,
    // 65.5 s shows "01:05".
    if (openedAt.isValid())
        seconds += std::max(0.0, double(openedAt.msecsTo(m_clock.now())) / 1000.0);
    const QString text = formatted(seconds);
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void SessionTimerView::arm()
{
    QPointer<SessionTimerView> self(this);
    // Each delayed call runs once, so it arms its successor; the weak pointer covers destruction
    // beforehand.
    m_tick = m_scheduler.asyncAfter(std::chrono::seconds(1), [self] {
        if (!self || !self->m_shown)
            return;
        self->refresh();
        self->arm();
    });
}
