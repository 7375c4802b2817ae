#pragma once

#include <QPainterPath>
#include <QRectF>

/**
 * @brief A rounded rectangle with continuous corners: each corner eases out of the straight edge
 * over a longer run than a circular arc would, so the curvature has no sudden step. Used for the
 * card style and the flag clip. Stateless; usable from any thread.
 */
class ContinuousRoundedRect
{
public:
    /** @brief The outline of @p rect with corners of nominal radius @p radius (clamped to fit). */
    [[nodiscard]] static QPainterPath path(const QRectF &rect, double radius);
};
