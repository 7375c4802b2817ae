#pragma once

#include <QColor>
#include <QQuickItem>

class MarkCanvas;
class QPainter;

/**
 * @brief The drawn part of the card style: a rounded rectangle with continuous corners over the
 * item's bounds, stroked 1 pt wide in `color` and centred on the edge (the outer half reaches past
 * the bounds and is drawn too), or filled when `filled` is set (the clip mask of `PanelCard`).
 *
 * QML type `PanelCardBorder` (properties `radius`, `color`, `filled`). Decoration: not exposed to
 * accessibility. GUI thread; `draw()` is pure and usable from any thread.
 */
class PanelCardBorder : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool filled READ filled WRITE setFilled NOTIFY filledChanged)

public:
    explicit PanelCardBorder(QQuickItem *parent = nullptr);

    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor &color);
    [[nodiscard]] bool filled() const { return m_filled; }
    void setFilled(bool filled);

    /** @brief The stroke width of the card outline. */
    static constexpr double lineWidth = 1.0;
    /** @brief Draws the outline (or the fill) of a card of @p size at the painter's origin. */
    static void draw(QPainter &painter, QSizeF size, double radius, const QColor &color, bool filled);

Q_SIGNALS:
    void radiusChanged();
    void colorChanged();
    void filledChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    qreal m_radius = 0;
    QColor m_color;
    bool m_filled = false;
    MarkCanvas *m_canvas;
};
