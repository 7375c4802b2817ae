#include "theme/MarkLidsPicture.h"

#include "theme/DevicePixels.h"
#include "theme/MarkStroke.h"
#include "theme/ZorvStatusView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The join where the lids meet: bevelled past this mitre limit.
constexpr double miterLimit = 10;

} // namespace

void MarkLidsPicture::drawOutline(QPainter &painter, QSizeF size, const QColor &color, double openness)
{
    const double w = size.width();
    const double h = size.height();
    const double line = ZorvStatusView::lineWidth(w);
    const double inset = line / 2;
    const double cx = w / 2;
    const double cy = h / 2;
    QPainterPath lids;
    lids.moveTo(inset, cy);
    lids.quadTo(QPointF(cx, cy - 0.62 * h * openness), QPointF(w - inset, cy));
    lids.quadTo(QPointF(cx, cy + 0.62 * h * openness), QPointF(inset, cy));
    lids.closeSubpath();
    // Mid-blink the lids meet at a very sharp angle, past the mitre limit: the corner is bevelled
    // there (Qt's plain mitre join would clip it into a spike reaching far beyond the canvas).
    QPen pen(color, line, Qt::SolidLine, Qt::FlatCap, Qt::SvgMiterJoin);
    pen.setMiterLimit(miterLimit);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    MarkStroke::stroke(painter, lids, pen);
    painter.restore();
}

void MarkLidsPicture::draw(QPainter &painter, QSizeF size, const QColor &color, double openness)
{
    const QTransform toDevice = painter.deviceTransform();
    if (!DevicePixels::isUpright(toDevice) || size.isEmpty()) {
        drawOutline(painter, size, color, openness);
        return;
    }
    const QPointF origin = toDevice.map(QPointF(0, 0));
    const QPoint pixel(int(std::floor(origin.x())), int(std::floor(origin.y())));
    const QSizeF scale(toDevice.m11(), toDevice.m22());
    // Room for a mitred corner beyond the frame, in device pixels.
    const int margin = int(std::ceil(ZorvStatusView::lineWidth(size.width()) * miterLimit / 2
                           * std::max(scale.width(), scale.height())))
        + 1;
    const Key key {
        QSizeF(size.width() * scale.width(), size.height() * scale.height()), origin - QPointF(pixel), color, openness};

    if (m_picture.isNull() || !(key == m_key)) {
        m_picture = QImage(int(std::ceil(key.phase.x() + key.deviceSize.width())) + 2 * margin,
            int(std::ceil(key.phase.y() + key.deviceSize.height())) + 2 * margin, QImage::Format_ARGB32_Premultiplied);
        m_picture.fill(Qt::transparent);
        QPainter picturePainter(&m_picture);
        picturePainter.translate(margin + key.phase.x(), margin + key.phase.y());
        picturePainter.scale(scale.width(), scale.height());
        drawOutline(picturePainter, size, color, openness);
        m_key = key;
        ++m_pictureCount;
    }
    DevicePixels::copy(painter, pixel - QPoint(margin, margin), m_picture);
}
