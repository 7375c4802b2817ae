/*
 * Works out, from rectangles alone, the panel's corner beside an icon or pointer and a substitute
 * icon area at the screen's edge.
 */
#include "shell/panel/PanelPlacement.h"

#include <algorithm>

QPoint PanelPlacement::origin(const std::optional<QRect> &icon, QPoint pointer, const QRect &visibleFrame)
{
    const QRectF anchor = icon && icon->isValid() ? QRectF(*icon) : QRectF(pointer, QSizeF(0, 0));
    // As a QRectF, right() and bottom() are left + width and top + height, one more than QRect
    // gives.
    const QRectF frame(visibleFrame);
    const qreal width = panelSize.width();
    const qreal height = panelSize.height();

    // max before min: on a frame narrower than the panel the right margin is the one kept.
    const qreal x = std::min(
        std::max(anchor.center().x() - width / 2, frame.left() + sideMargin), frame.right() - width - sideMargin);

    qreal y = anchor.bottom() + iconGap;
    if (y + height > frame.bottom())
        y = anchor.top() - iconGap - height;
    // The upper bound is never below frame.top(), as std::clamp requires, so a frame shorter than
    // the panel keeps the panel's top visible.
    y = std::clamp(y, frame.top(), std::max(frame.top(), frame.bottom() - height));
    return QPointF(x, y).toPoint();
}

QRect PanelPlacement::statusArea(const QRect &screen, const QRect &available)
{
    if (available.top() > screen.top())
        return {available.right(), screen.top(), 1, available.top() - screen.top()};
    // QRect::bottom() is the last row inside: a screen ending at 1079 with 1039 available gives y
    // 1040, height 40.
    if (available.bottom() < screen.bottom())
        return {available.right(), available.bottom() + 1, 1, screen.bottom() - available.bottom()};
    return {available.right(), screen.top(), 1, 1};
}
