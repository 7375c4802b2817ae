#pragma once

#include <QPainterPath>
#include <QPen>

class QPainter;

/**
 * @brief Strokes a path as an accurately offset outline. Qt's own stroker picks its curve
 * tolerance in the path's units, so under a device scale (a 2x screen, an enlarged render) a
 * curve's stroke comes out visibly thinner at its bends; this stroker tightens the tolerance by the
 * painter's scale. Stateless; usable from any thread with its own painter.
 */
class MarkStroke
{
public:
    /** @brief Fills the outline of @p path stroked with @p pen (width, caps, joins, mitre limit). */
    static void stroke(QPainter &painter, const QPainterPath &path, const QPen &pen);
};
