#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQmlIntegration/qqmlintegration.h>

/**
 * @brief A soft glow: a radial gradient centred on the middle of the item's left or right edge,
 * running through `colors` (evenly spaced) from `startRadius` to `endRadius`; the first colour fills
 * the inside of the start radius and the last the outside of the end radius.
 *
 * QML type `RadialGlow` (properties `edge` "left" or "right", `startRadius`, `endRadius`,
 * `colors`). Decoration: takes no clicks and is not exposed to accessibility. It paints only when
 * its size or properties change. GUI thread; `draw()` is pure and usable from any thread.
 */
class RadialGlow : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString edge READ edge WRITE setEdge NOTIFY glowChanged)
    Q_PROPERTY(qreal startRadius READ startRadius WRITE setStartRadius NOTIFY glowChanged)
    Q_PROPERTY(qreal endRadius READ endRadius WRITE setEndRadius NOTIFY glowChanged)
    Q_PROPERTY(QList<QColor> colors READ colors WRITE setColors NOTIFY glowChanged)

public:
    explicit RadialGlow(QQuickItem *parent = nullptr);

    [[nodiscard]] QString edge() const { return m_rightEdge ? QStringLiteral("right") : QStringLiteral("left"); }
    void setEdge(const QString &edge);
    [[nodiscard]] qreal startRadius() const { return m_startRadius; }
    void setStartRadius(qreal radius);
    [[nodiscard]] qreal endRadius() const { return m_endRadius; }
    void setEndRadius(qreal radius);
    [[nodiscard]] QList<QColor> colors() const { return m_colors; }
    void setColors(const QList<QColor> &colors);

    void paint(QPainter *painter) override;

    /** @brief Draws the glow over a @p size area whose gradient centre is @p center. */
    static void draw(QPainter &painter, QSizeF size, QPointF center, double startRadius, double endRadius,
        const QList<QColor> &colors);

Q_SIGNALS:
    void glowChanged();

private:
    bool m_rightEdge = false;
    qreal m_startRadius = 0;
    qreal m_endRadius = 0;
    QList<QColor> m_colors;
};
