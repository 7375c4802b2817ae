#include "theme/ContinuousRoundedRect.h"

#include <algorithm>

namespace {

// A continuous corner leaves the edge about 1.528 radii before the corner; one cubic per corner,
// with both control points 0.18 of that run from the corner, puts the corner's midpoint where a
// circular arc of the nominal radius would have it (0.29 r in from the corner on both axes).
constexpr double runPerRadius = 1.528;
constexpr double controlFraction = 0.18;

} // namespace

QPainterPath ContinuousRoundedRect::path(const QRectF &rect, double radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const double run = std::clamp(radius * runPerRadius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (run <= 0) {
        path.addRect(rect);
        return path;
    }
    const double c = run * controlFraction;
    const double l = rect.left();
    const double t = rect.top();
    const double r = rect.right();
    const double b = rect.bottom();

    path.moveTo(l + run, t);
    path.lineTo(r - run, t);
    path.cubicTo(r - c, t, r, t + c, r, t + run);
    path.lineTo(r, b - run);
    path.cubicTo(r, b - c, r - c, b, r - run, b);
    path.lineTo(l + run, b);
    path.cubicTo(l + c, b, l, b - c, l, b - run);
    path.lineTo(l, t + run);
    path.cubicTo(l, t + c, l + c, t, l + run, t);
    path.closeSubpath();
    return path;
}
