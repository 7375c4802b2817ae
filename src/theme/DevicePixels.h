#pragma once

#include <QPoint>

class QImage;
class QPainter;
class QTransform;

/**
 * @brief Pictures drawn in a painter's device pixels: whether a painter's transform lets a picture
 * of device pixels stand in for what it would draw (it only moves and enlarges), and the copy of
 * such a picture onto the device, pixel for pixel. Stateless; any thread with its own painter.
 */
class DevicePixels
{
public:
    /** @brief Whether @p toDevice only moves and scales, by positive factors. */
    [[nodiscard]] static bool isUpright(const QTransform &toDevice);

    /**
     * @brief Copies @p picture onto @p painter's device with its top-left corner at the device
     * pixel @p at, whatever the painter's transform and the device's pixel ratio.
     */
    static void copy(QPainter &painter, QPoint at, const QImage &picture);
};
