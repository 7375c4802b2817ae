#pragma once

#include <QQuickPaintedItem>
#include <QtQmlIntegration/qqmlintegration.h>

/**
 * @brief The vignette window's content: the screen's four edges darkened by linear gradients from
 * black at opacity `strength` at the edge to clear `depth` points inside, drawn top, bottom, left,
 * right over each other with normal blending, so the corners darken twice.
 *
 * It never takes the pointer (its window passes input through as well). Fixed colours, no
 * animation of its own. Thread affinity: GUI thread (painted on Qt Quick's render thread through
 * QQuickPaintedItem).
 */
class VignetteView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal depth READ depth WRITE setDepth NOTIFY depthChanged)
    Q_PROPERTY(qreal strength READ strength WRITE setStrength NOTIFY strengthChanged)

public:
    /** @brief What the overlay uses: 180 points deep, black at 0.55 at the edge. */
    static constexpr qreal defaultDepth = 180;
    static constexpr qreal defaultStrength = 0.55;

    explicit VignetteView(QQuickItem *parent = nullptr);

    [[nodiscard]] qreal depth() const { return m_depth; }
    void setDepth(qreal depth);
    [[nodiscard]] qreal strength() const { return m_strength; }
    void setStrength(qreal strength);

    void paint(QPainter *painter) override;

    /** @brief Draws the four strips into a @p size area, as `paint` does. */
    static void draw(QPainter &painter, const QSizeF &size, qreal depth, qreal strength);

Q_SIGNALS:
    void depthChanged();
    void strengthChanged();

private:
    qreal m_depth = defaultDepth;
    qreal m_strength = defaultStrength;
};
