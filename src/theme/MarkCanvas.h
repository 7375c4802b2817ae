#pragma once

#include <QQuickPaintedItem>

#include <functional>

/**
 * @brief A painted child that lets a mark's stroke spill past its owner's frame: Qt Quick clips a
 * painted item to its own bounds, but an outline stroked on the frame's edge (and lids that bulge
 * past it) must stay whole. The canvas sits `overflow` beyond the frame on every side and hands
 * the painter over with its origin at the frame's top-left corner.
 *
 * GUI thread. Owned by the item that creates it (its QObject and visual parent).
 */
class MarkCanvas : public QQuickPaintedItem
{
    Q_OBJECT

public:
    using Painter = std::function<void(QPainter &)>;

    MarkCanvas(QQuickItem *owner, Painter painter);

    /** @brief Places the canvas around a frame of @p frame (owner coordinates), @p overflow wider per side. */
    void place(const QRectF &frame, double overflow);
    void paint(QPainter *painter) override;

private:
    Painter m_painter;
    double m_overflow = 0;
};
