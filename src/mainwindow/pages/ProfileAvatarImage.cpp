/*
 * Paints a picture so that it covers the whole item. The setters store a changed value, announce
 * it and schedule a repaint; `paint()` then hands the stored state to the static `draw()`, which
 * takes its crop from `coveringSource()`.
 */
#include "mainwindow/pages/ProfileAvatarImage.h"

#include "theme/ContinuousRoundedRect.h"

#include <QPainter>

#include <algorithm>

ProfileAvatarImage::ProfileAvatarImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ProfileAvatarImage::setImage(const QImage &image)
{
    if (image == m_image)
        return;
    m_image = image;
    Q_EMIT imageChanged();
    update();
}

void ProfileAvatarImage::setRadius(qreal radius)
{
    // The tolerance is relative, so against a radius of 0 only an exact 0 counts as equal.
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void ProfileAvatarImage::paint(QPainter *painter)
{
    draw(*painter, size(), m_image, m_radius);
}

QRectF ProfileAvatarImage::coveringSource(QSizeF imageSize, QSizeF frame)
{
    // Keeps the divisions below away from zero; `draw()` takes the empty result as nothing to
    // paint.
    if (imageSize.isEmpty() || frame.isEmpty())
        return {};
    // The larger ratio leaves no gap. For a 200 by 100 image in a 50 by 50 frame it is max(0.25,
    // 0.5) = 0.5, so 100 by 100 image pixels are shown, starting at (50, 0).
    const double scale = std::max(frame.width() / imageSize.width(), frame.height() / imageSize.height());
    const QSizeF shown(frame.width() / scale, frame.height() / scale);
    return {QPointF((imageSize.width() - shown.width()) / 2, (imageSize.height() - shown.height()) / 2), shown};
}

void ProfileAvatarImage::draw(QPainter &painter, QSizeF size, const QImage &image, double radius)
{
    const QRectF source = coveringSource(image.size(), size);
    if (source.isEmpty())
        return;
    // Paired with restore(), so the clip and the render hints do not stay on the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(ContinuousRoundedRect::path(QRectF(QPointF(0, 0), size), radius));
    painter.drawImage(QRectF(QPointF(0, 0), size), image, source);
    painter.restore();
}
