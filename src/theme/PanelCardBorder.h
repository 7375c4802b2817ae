#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQmlIntegration/qqmlintegration.h>

class MarkCanvas;
class QPainter;

/**
 * @brief The drawn part of the card style: a rounded rectangle with continuous corners over the
 * item's bounds, stroked 1 pt wide in `color` and centred on the edge (the outer half reaches past
 * the bounds and is drawn too), or filled when `filled` is set (the clip mask of `PanelCard`), or,
 * when `inverted` is set, the bounds filled outside the rounded rectangle (the corners that
 * `PanelCard` paints over where no mask can be applied).
 *
 * QML type `PanelCardBorder` (properties `radius`, `color`, `filled`, `inverted`). Decoration: not
 * exposed to accessibility. GUI thread; `draw()` is pure and usable from any thread.
 */
class PanelCardBorder : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool filled READ filled WRITE setFilled NOTIFY filledChanged)
    Q_PROPERTY(bool inverted READ inverted WRITE setInverted NOTIFY invertedChanged)

public:
    explicit PanelCardBorder(QQuickItem *parent = nullptr);

    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor &color);
    [[nodiscard]] bool filled() const { return m_filled; }
    void setFilled(bool filled);
    [[nodiscard]] bool inverted() const { return m_inverted; }
    void setInverted(bool inverted);

    /** @brief The stroke width of the card outline. */
    static constexpr double lineWidth = 1.0;
    /** @brief How `draw()` paints the rounded rectangle. */
    enum class Paint {
        /** The outline, 1 pt wide, centred on the edge. */
        stroke,
        /** The inside. */
        fill,
        /** The bounds outside it: the four corners. */
        outside,
    };

    /** @brief Paints a card of @p size at the painter's origin. */
    static void draw(QPainter &painter, QSizeF size, double radius, const QColor &color, Paint paint);

Q_SIGNALS:
    void radiusChanged();
    void colorChanged();
    void filledChanged();
    void invertedChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    qreal m_radius = 0;
    QColor m_color;
    bool m_filled = false;
    bool m_inverted = false;
    MarkCanvas *m_canvas;
};
