#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

#include <functional>

// Renders a drawing function into a transparent image at a device pixel ratio, with the drawing's
// origin moved in by a margin (marks may reach past their frame), and reads pixels back in the
// drawing's own logical coordinates.
struct MarkRender {
    QImage image;
    double scale = 1;
    double margin = 0;

    MarkRender(QSizeF logicalSize, double scale, double margin, const std::function<void(QPainter &)> &draw)
        : image(int(std::ceil((logicalSize.width() + 2 * margin) * scale)),
            int(std::ceil((logicalSize.height() + 2 * margin) * scale)), QImage::Format_ARGB32_Premultiplied)
        , scale(scale)
        , margin(margin)
    {
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(scale);
        QPainter painter(&image);
        painter.translate(margin, margin);
        draw(painter);
    }

    // The colour at logical point (x, y) of the drawing.
    [[nodiscard]] QColor at(double x, double y) const
    {
        const int px = int(std::floor((x + margin) * scale));
        const int py = int(std::floor((y + margin) * scale));
        if (px < 0 || py < 0 || px >= image.width() || py >= image.height())
            return Qt::transparent;
        return image.pixelColor(px, py);
    }

    [[nodiscard]] int alphaAt(double x, double y) const { return at(x, y).alpha(); }

    // The length, in logical units, of the first run of covered pixels down the column at x.
    [[nodiscard]] double firstRunDown(double x, int threshold = 128) const
    {
        const int px = int(std::floor((x + margin) * scale));
        int run = 0;
        for (int py = 0; py < image.height(); ++py) {
            const bool covered = image.pixelColor(px, py).alpha() >= threshold;
            if (covered)
                ++run;
            else if (run > 0)
                break;
        }
        return run / scale;
    }

    [[nodiscard]] bool isBlank() const
    {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y).alpha() != 0)
                    return false;
            }
        }
        return true;
    }
};
