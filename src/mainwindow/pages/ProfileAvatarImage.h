#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQmlIntegration/qqmlintegration.h>

class QPainter;

/**
 * @brief The profile picture drawn to fill the item: scaled with its aspect kept until it covers
 * the item, the overflow cut off evenly, and clipped to a rounded rectangle with continuous corners.
 *
 * QML type `ProfileAvatarImage` (properties `image`, `radius`). Decoration: not exposed to
 * accessibility (the button around it carries the name). GUI thread; `draw()` is pure and usable
 * from any thread.
 */
class ProfileAvatarImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit ProfileAvatarImage(QQuickItem *parent = nullptr);

    [[nodiscard]] QImage image() const { return m_image; }
    void setImage(const QImage &image);
    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    void paint(QPainter *painter) override;

    /** @brief The part of an image of @p imageSize that fills a frame of @p frame's proportions, centred. */
    [[nodiscard]] static QRectF coveringSource(QSizeF imageSize, QSizeF frame);
    /** @brief Draws @p image filling @p size at the painter's origin, clipped to the rounded shape. */
    static void draw(QPainter &painter, QSizeF size, const QImage &image, double radius);

Q_SIGNALS:
    void imageChanged();
    void radiusChanged();

private:
    QImage m_image;
    qreal m_radius = 0;
};
