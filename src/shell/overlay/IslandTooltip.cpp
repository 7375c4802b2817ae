/*
 * Shows one tooltip at a time for the control under the pointer. Entering a control hides the old
 * tooltip, records the control and its text and schedules a delayed show; leaving, pressing or
 * entering again cancels that show. The view takes the window's position from `placement()`, which
 * gathers the screen rectangles for the pure calculation in `place()`.
 */
#include "shell/overlay/IslandTooltip.h"

#include "platform/core/MainScheduler.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

IslandTooltip::IslandTooltip(MainScheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
{ }

IslandTooltip::~IslandTooltip()
{
    m_pendingShow.cancel();
}

void IslandTooltip::setBlocked(bool blocked)
{
    // A pending show is not cancelled but checks this flag when it fires. If it fires while
    // blocked, nothing appears after unblocking until a control is entered again.
    m_blocked = blocked;
    if (blocked)
        setPresented(false);
}

void IslandTooltip::pointerEntered(QQuickItem *control, const QString &text)
{
    cancelPending();
    // Hidden before the control and text change, so the old tooltip never shows the new control's
    // text.
    setPresented(false);
    if (m_control != control) {
        m_control = control;
        Q_EMIT controlChanged();
    }
    setText(text);
    if (!control || text.isEmpty())
        return;
    // Both are guarded pointers, since the tooltip or the control may be destroyed during the
    // delay.
    const QPointer<IslandTooltip> self(this);
    const QPointer<QQuickItem> target(control);
    m_pendingShow = m_scheduler.asyncAfter(delay, [self, target] {
        if (!self || !target || self->m_control != target || self->m_blocked)
            return;
        self->m_pendingShow = {};
        self->setPresented(true);
    });
}

void IslandTooltip::pointerLeft(QQuickItem *control)
{
    // Moving between two controls may report the entry into the second before the exit from the
    // first; only the control the tooltip is for takes it away.
    if (control != m_control)
        return;
    cancelPending();
    setPresented(false);
}

void IslandTooltip::updateText(QQuickItem *control, const QString &text)
{
    // Changes the text only: it neither starts nor restarts the delay, and news from a control
    // that is no longer current is ignored.
    if (control == m_control)
        setText(text);
}

void IslandTooltip::dismiss()
{
    cancelPending();
    setPresented(false);
}

QPointF IslandTooltip::placement(const QSizeF &size) const
{
    QQuickItem *control = m_control;
    QQuickWindow *window = control ? control->window() : nullptr;
    if (!window)
        return {};
    const QPointF topLeft = control->mapToGlobal(QPointF(0, 0));
    const QRect controlRect = QRectF(topLeft, control->size()).toAlignedRect();
    const QRect screen = window->screen() ? window->screen()->geometry() : QRect(QPoint(0, 0), window->size());
    return place(controlRect, window->geometry(), screen, size.toSize());
}

QPoint IslandTooltip::place(const QRect &control, const QRect &window, const QRect &screen, QSize size)
{
    // Centred: a control at x 100, 24 wide, with a tooltip 60 wide gives 100 + (24 - 60) / 2 = 82.
    int x = control.x() + (control.width() - size.width()) / 2;
    // Wider than the screen: from its left edge.
    x = std::max(std::min(x, screen.x() + screen.width() - size.width()), screen.x());
    // With the window at y 1046 and a tooltip 20 high this is 1046 - 4 - 20 = 1022. At y 10 it
    // would be -14, above a screen starting at 0, so a window 26 high puts the tooltip at 10 + 26
    // + 4 = 40.
    int y = window.y() - gap - size.height();
    if (y < screen.y())
        y = window.y() + window.height() + gap;
    return {x, y};
}

void IslandTooltip::setPresented(bool presented)
{
    if (m_isPresented == presented)
        return;
    m_isPresented = presented;
    Q_EMIT isPresentedChanged();
}

void IslandTooltip::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    // A text that became empty has nothing to show.
    if (text.isEmpty())
        setPresented(false);
}

void IslandTooltip::cancelPending()
{
    m_pendingShow.cancel();
    m_pendingShow = {};
}
