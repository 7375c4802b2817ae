#include "theme/DevicePixels.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

bool DevicePixels::isUpright(const QTransform &toDevice)
{
    return toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 && toDevice.m22() > 0;
}

void DevicePixels::copy(QPainter &painter, QPoint at, const QImage &picture)
{
    // A painter that only moves (a device of one pixel per point) copies the picture as it is:
    // no state to save and restore for each of the many pictures of a frame.
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() <= QTransform::TxTranslate) {
        painter.drawImage(QPointF(at) - QPointF(toDevice.dx(), toDevice.dy()), picture);
        return;
    }
    painter.save();
    painter.resetTransform();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.scale(1 / ratio, 1 / ratio);
    painter.drawImage(at, picture);
    painter.restore();
}
