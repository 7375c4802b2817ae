/*
 * Paints a card's outline or fill through a child canvas, whose callback passes the item's current
 * size and properties to the static `draw()`. Each setter stores its value, asks the canvas to
 * repaint and only then emits its signal; a resize places the canvas anew.
 */
#include "shell/PanelCardBorder.h"

#include "shell/ContinuousRoundedRect.h"
#include "shell/MarkCanvas.h"
#include "shell/MarkStroke.h"

#include <QPainter>

PanelCardBorder::PanelCardBorder(QQuickItem *parent)
    : QQuickItem(parent)
    , m_canvas(new MarkCanvas(this, [this](QPainter &painter) { draw(painter, size(), m_radius, m_color, m_filled); }))
{ }

void PanelCardBorder::setRadius(qreal radius)
{
    // The comparison is relative: from 0 every nonzero radius counts as a change, while 12 and 12
    // + 1e-13 count as equal.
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

void PanelCardBorder::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    m_canvas->place(QRectF(QPointF(0, 0), newGeometry.size()), lineWidth);
}

void PanelCardBorder::draw(QPainter &painter, QSizeF size, double radius, const QColor &color, bool filled)
{
    if (size.isEmpty())
        return;
    const QPainterPath outline = ContinuousRoundedRect::path(QRectF(QPointF(0, 0), size), radius);
    // Saved and restored around the drawing, so the hint, pen and brush set here do not leak into
    // the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(outline);
    } else {
        MarkStroke::stroke(painter, outline, QPen(color, lineWidth));
    }
    painter.restore();
}
