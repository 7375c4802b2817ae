/*
 * Runs a painter callback on an item larger than the frame, shifting the origin back by the same
 * overflow that place() added.
 */
#include "theme/MarkCanvas.h"

#include <QPainter>

MarkCanvas::MarkCanvas(QQuickItem *owner, Painter painter)
    : QQuickPaintedItem(owner)
    , m_painter(std::move(painter))
{
    setAntialiasing(true);
}

void MarkCanvas::place(const QRectF &frame, double overflow)
{
    m_overflow = overflow;
    // A 20 by 10 frame at (5, 5) with overflow 2 becomes 24 by 14 at (3, 3).
    setPosition(frame.topLeft() - QPointF(overflow, overflow));
    setSize(frame.size() + QSizeF(2 * overflow, 2 * overflow));
    update();
}

void MarkCanvas::paint(QPainter *painter)
{
    painter->translate(m_overflow, m_overflow);
    m_painter(*painter);
}
