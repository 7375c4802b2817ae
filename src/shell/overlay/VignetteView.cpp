/*
 * Paints a dark frame that fades inwards from the four edges of the item. Changing either property
 * stores it, requests a repaint and then notifies QML, while the drawing itself is static and
 * depends on its arguments alone.
 */
#include "shell/overlay/VignetteView.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

VignetteView::VignetteView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void VignetteView::setDepth(qreal depth)
{
    // The tolerance is relative, so a change between 0 and another finite value still counts.
    if (qFuzzyCompare(m_depth, depth))
        return;
    m_depth = depth;
    update();
    Q_EMIT depthChanged();
}

void VignetteView::setStrength(qreal strength)
{
    if (qFuzzyCompare(m_strength, strength))
        return;
    m_strength = strength;
    update();
    Q_EMIT strengthChanged();
}

void VignetteView::paint(QPainter *painter)
{
    draw(*painter, size(), m_depth, m_strength);
}

void VignetteView::draw(QPainter &painter, const QSizeF &size, qreal depth, qreal strength)
{
    // Clamping keeps the alpha within 0 to 255; a strength of 0.55 gives 140.
    const QColor edge(0, 0, 0, qRound(255 * std::clamp(strength, 0.0, 1.0)));
    const QColor clear(0, 0, 0, 0);
    const qreal w = size.width();
    const qreal h = size.height();
    // Each strip: its rectangle, and the gradient line from the screen edge inwards.
    struct Strip {
        QRectF rect;
        QPointF from;
        QPointF to;
    };
    // The strips overlap in the corners: at strength 0.55 the outermost corner reaches about 1 -
    // 0.45 x 0.45 = 0.80 opacity, against 0.55 along an edge.
    const Strip strips[] = {
        {QRectF(0, 0, w, depth), QPointF(0, 0), QPointF(0, depth)},
        {QRectF(0, h - depth, w, depth), QPointF(0, h), QPointF(0, h - depth)},
        {QRectF(0, 0, depth, h), QPointF(0, 0), QPointF(depth, 0)},
        {QRectF(w - depth, 0, depth, h), QPointF(w, 0), QPointF(w - depth, 0)},
    };
    painter.setPen(Qt::NoPen);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const Strip &strip : strips) {
        QLinearGradient gradient(strip.from, strip.to);
        gradient.setColorAt(0, edge);
        gradient.setColorAt(1, clear);
        painter.fillRect(strip.rect, gradient);
    }
}
