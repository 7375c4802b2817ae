#include "theme/ZorvShape.h"

QPainterPath ZorvShape::path(const QRectF &rect)
{
    const double midY = rect.center().y();
    const double midX = rect.center().x();
    // A quadratic's apex lies halfway to its control point, so a control point 0.55 x height
    // beyond the edge puts each lid 0.025 x height past it.
    const double reach = 0.55 * rect.height();
    QPainterPath path;
    path.moveTo(rect.left(), midY);
    path.quadTo(QPointF(midX, rect.top() - reach), QPointF(rect.right(), midY));
    path.quadTo(QPointF(midX, rect.bottom() + reach), QPointF(rect.left(), midY));
    path.closeSubpath();
    return path;
}
