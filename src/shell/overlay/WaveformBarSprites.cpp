#include "shell/overlay/WaveformBarSprites.h"

#include "theme/ContinuousRoundedRect.h"
#include "theme/DevicePixels.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Places and sizes to an eighth of a device pixel: the outlines of two bars closer than that differ
// by less than one level of coverage at their edges.
constexpr double steps = 8;
// Sizes above this (in steps) do not fit the key; no bar of the island comes near.
constexpr qint64 largestSize = 0xffff;

// The whole pixel at or before @p at and the eighths beyond it.
std::pair<int, int> split(double at)
{
    double pixel = std::floor(at);
    auto fraction = int(std::lround((at - pixel) * steps));
    if (fraction == int(steps)) {
        pixel += 1;
        fraction = 0;
    }
    return {int(pixel), fraction};
}

} // namespace

void WaveformBarSprites::drawOutline(QPainter &painter, const QRectF &bar, double opacity)
{
    QColor fill(Qt::white);
    fill.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(ContinuousRoundedRect::path(bar, bar.width() / 2));
    painter.restore();
}

void WaveformBarSprites::draw(QPainter &painter, const QRectF &bar, double opacity)
{
    const QTransform toDevice = painter.deviceTransform();
    const QRectF onDevice = toDevice.mapRect(bar);
    const qint64 width = std::llround(onDevice.width() * steps);
    const qint64 height = std::llround(onDevice.height() * steps);
    if (!DevicePixels::isUpright(toDevice) || width <= 0 || height <= 0 || width > largestSize
        || height > largestSize) {
        drawOutline(painter, bar, opacity);
        return;
    }
    const auto [left, x] = split(onDevice.x());
    const auto [top, y] = split(onDevice.y());
    const auto alpha = int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
    const quint64 key
        = quint64(x) | quint64(y) << 3 | quint64(alpha) << 6 | quint64(width) << 14 | quint64(height) << 30;

    auto found = m_sprites.constFind(key);
    if (found == m_sprites.constEnd()) {
        if (m_sprites.size() >= capacity)
            m_sprites.clear();
        // A pixel of margin all round, for whatever of the antialiased edge falls beyond the bar.
        const QRectF inSprite(1 + x / steps, 1 + y / steps, double(width) / steps, double(height) / steps);
        QImage sprite(int(std::ceil(inSprite.right())) + 1, int(std::ceil(inSprite.bottom())) + 1,
            QImage::Format_ARGB32_Premultiplied);
        sprite.fill(Qt::transparent);
        {
            QPainter spritePainter(&sprite);
            drawOutline(spritePainter, inSprite, alpha / 255.0);
        }
        found = m_sprites.insert(key, sprite);
    }

    DevicePixels::copy(painter, QPoint(left - 1, top - 1), *found);
}
