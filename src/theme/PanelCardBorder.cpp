/*
 * Paints a rounded card shape as a Qt Quick item. Each property setter ignores an unchanged value;
 * otherwise it stores the new one, asks the canvas for a repaint and emits its signal last. The
 * canvas paints through the lambda given to it in the constructor, which hands the current members
 * to the static draw().
 */
#include "theme/PanelCardBorder.h"

#include "theme/ContinuousRoundedRect.h"
#include "theme/MarkCanvas.h"
#include "theme/MarkStroke.h"

#include <QPainter>

PanelCardBorder::PanelCardBorder(QQuickItem *parent)
    : QQuickItem(parent)
    , m_canvas(new MarkCanvas(this, [this](QPainter &painter) {
        // Inverted wins over filled: with both set the corners are painted, and with neither the
        // outline is stroked.
        draw(painter, size(), m_radius, m_color, m_inverted ? Paint::outside : m_filled ? Paint::fill : Paint::stroke);
    }))
{ }

void PanelCardBorder::setRadius(qreal radius)
{
    // The comparison is relative, so going from the initial 0 to any nonzero radius counts as a
    // change.
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    m_canvas->update();
    Q_EMIT radiusChanged();
}

void PanelCardBorder::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    m_canvas->update();
    Q_EMIT colorChanged();
}

void PanelCardBorder::setFilled(bool filled)
{
    if (filled == m_filled)
        return;
    m_filled = filled;
    m_canvas->update();
    Q_EMIT filledChanged();
}

void PanelCardBorder::setInverted(bool inverted)
{
    if (inverted == m_inverted)
        return;
    m_inverted = inverted;
    m_canvas->update();
    Q_EMIT invertedChanged();
}

void PanelCardBorder::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The origin is (0, 0) because the item's position in its parent plays no part here. A centred
    // stroke of 1.0 reaches 0.5 past each edge, so a whole line width leaves some to spare.
    m_canvas->place(QRectF(QPointF(0, 0), newGeometry.size()), lineWidth);
}

void PanelCardBorder::draw(QPainter &painter, QSizeF size, double radius, const QColor &color, Paint paint)
{
    if (size.isEmpty())
        return;
    const QRectF bounds(QPointF(0, 0), size);
    const QPainterPath outline = ContinuousRoundedRect::path(bounds, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (paint) {
    case Paint::stroke:
        MarkStroke::stroke(painter, outline, QPen(color, lineWidth));
        break;
    case Paint::fill:
        painter.fillPath(outline, color);
        break;
    case Paint::outside: {
        // Both shapes in one path with the odd-even rule: the bounds less the rounded rectangle,
        // antialiased along the curve so it meets the card's own edge pixels.
        QPainterPath corners;
        corners.addRect(bounds);
        corners.addPath(outline);
        corners.setFillRule(Qt::OddEvenFill);
        painter.fillPath(corners, color);
        break;
    }
    }
    painter.restore();
}
