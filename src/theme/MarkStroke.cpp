#include "theme/MarkStroke.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

void MarkStroke::stroke(QPainter &painter, const QPainterPath &path, const QPen &pen)
{
    const QTransform transform = painter.combinedTransform();
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double scale
        = ratio * std::max(std::hypot(transform.m11(), transform.m12()), std::hypot(transform.m21(), transform.m22()));
    QPainterPathStroker stroker(pen);
    // A twentieth of a device pixel: the offset curve stays exact to the eye at any scale.
    stroker.setCurveThreshold(0.05 / std::max(scale, 1e-3));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(pen.brush());
    painter.drawPath(stroker.createStroke(path));
    painter.restore();
}
