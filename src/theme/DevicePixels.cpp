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
    painter.save();
    painter.resetTransform();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.scale(1 / ratio, 1 / ratio);
    painter.drawImage(at, picture);
    painter.restore();
}
