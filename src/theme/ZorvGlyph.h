#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQmlIntegration/qqmlintegration.h>

class MarkCanvas;
class QPainter;

/**
 * @brief The static brand mark: the almond outline stroked in one colour around a filled pupil, in
 * a frame of markWidth x 0.62 markWidth (centred in the item when the item is larger).
 *
 * QML type `ZorvGlyph` (properties `markWidth`, `color`). The stroke spills slightly past the frame
 * and is drawn whole. Decoration: not exposed to accessibility. GUI thread; `draw()` is a pure
 * function usable from any thread.
 */
class ZorvGlyph : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal markWidth READ markWidth WRITE setMarkWidth NOTIFY markWidthChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit ZorvGlyph(QQuickItem *parent = nullptr);

    [[nodiscard]] qreal markWidth() const { return m_markWidth; }
    void setMarkWidth(qreal width);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor &color);

    /** @brief The frame for a mark @p width wide. */
    [[nodiscard]] static QSizeF frameSize(double width);
    /** @brief The outline's stroke width: 0.075 x width, never under 1.2. */
    [[nodiscard]] static double lineWidth(double width);
    /** @brief How far the stroke reaches past the frame on any side. */
    [[nodiscard]] static double overflow(double width);
    /** @brief Draws the mark @p width wide with its frame's top-left corner at the painter's origin. */
    static void draw(QPainter &painter, double width, const QColor &color);

Q_SIGNALS:
    void markWidthChanged();
    void colorChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void relayout();

    qreal m_markWidth = 0;
    QColor m_color;
    MarkCanvas *m_canvas;
};
