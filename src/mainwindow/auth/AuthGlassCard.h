#pragma once

#include <QQuickPaintedItem>
#include <QtQmlIntegration/qqmlintegration.h>

/**
 * @brief The sign-in screen's glass card: a translucent dark fill under a rim stroked with a
 * diagonal light-to-accent gradient, a thin highlight on the upper rim, and two soft shadows
 * below (black, and a faint accent glow).
 *
 * The card occupies the item's bounds inset by `inset` on every side; the shadows spread into
 * that margin, so the view places the item `inset` beyond the card's content. QML type
 * `AuthGlassCard` (properties `radius`, `inset`). Decoration: takes no clicks and is not exposed
 * to accessibility; it paints only when its size changes. GUI thread; `draw()` is pure and usable
 * from any thread.
 */
class AuthGlassCard : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(qreal inset READ inset WRITE setInset NOTIFY insetChanged)

public:
    explicit AuthGlassCard(QQuickItem *parent = nullptr);

    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    [[nodiscard]] qreal inset() const { return m_inset; }
    void setInset(qreal inset);

    void paint(QPainter *painter) override;

    /** @brief Draws the card over @p card (with its shadows around it) in @p painter's coordinates. */
    static void draw(QPainter &painter, const QRectF &card, double radius);

Q_SIGNALS:
    void radiusChanged();
    void insetChanged();

private:
    qreal m_radius = 24;
    qreal m_inset = 56;
};
