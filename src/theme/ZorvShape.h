#pragma once

#include <QPainterPath>
#include <QRectF>

/**
 * @brief The almond outline of the brand mark: two quadratic lids meeting in sharp corners at the
 * middle of the left and right edges. Stateless; usable from any thread.
 */
class ZorvShape
{
public:
    /**
     * @brief The outline for @p rect (y grows downward). The lids' extreme points lie 0.025 x height
     * beyond the top and bottom edges.
     */
    [[nodiscard]] static QPainterPath path(const QRectF &rect);
};
