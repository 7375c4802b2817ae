/*
 * Draws a blurred black rounded shape into a translucent, click-through window that surrounds a
 * panel's rectangle. follow() sizes the window from the panel, and paintEvent() takes the same
 * margins off again to find the panel size for render(). The finished picture is kept between
 * paints, so the blur runs again only when the size or the pixel ratio changes.
 */
#include "shell/panel/PanelShadowWindow.h"

#include "theme/ContinuousRoundedRect.h"

#include <QPainter>
#include <QSurfaceFormat>

#include <algorithm>
#include <vector>

namespace {
// One pass of a box blur of radius @p radius along the rows (or, with @p vertical, the columns)
// of an 8-bit alpha image, with the edges held at zero.
void boxBlur(QImage &alpha, int radius, bool vertical)
{
    const int lines = vertical ? alpha.width() : alpha.height();
    const int length = vertical ? alpha.height() : alpha.width();
    const qsizetype stride = alpha.bytesPerLine();
    const int window = 2 * radius + 1;
    // Each line is copied first, because writing the result through at() overwrites samples that
    // the running sum must still subtract.
    std::vector<uchar> line(static_cast<std::size_t>(length));
    uchar *bits = alpha.bits();
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> uchar & { return vertical ? bits[i * stride + l] : bits[l * stride + i]; };
        for (int i = 0; i < length; ++i)
            line[std::size_t(i)] = at(i);
        // Starts with the first radius samples; the loop adds the sample entering on the right and
        // drops the one leaving on the left, so the cost per pixel does not grow with the radius.
        int sum = 0;
        for (int i = 0; i < std::min(radius, length); ++i)
            sum += line[std::size_t(i)];
        for (int i = 0; i < length; ++i) {
            if (i + radius < length)
                sum += line[std::size_t(i + radius)];
            if (i - radius - 1 >= 0)
                sum -= line[std::size_t(i - radius - 1)];
            // Half the window is added to round to nearest: with radius 5 the window is 11, and a
            // sum of 28 gives 33 / 11 = 3. Dividing by the full window at the edges too makes
            // samples outside count as zero.
            at(i) = uchar((sum + window / 2) / window);
        }
    }
}
} // namespace

PanelShadowWindow::PanelShadowWindow(double cornerRadius)
    : m_cornerRadius(cornerRadius)
{
    // Unmanaged: a window manager's frame around it would take the clicks its own input shape lets
    // through. Its owner stacks it under the panel.
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus
        | Qt::WindowTransparentForInput);
    // The alpha channel has to be requested before the native window is created, or the window
    // could not be see-through.
    QSurfaceFormat format = requestedFormat();
    format.setAlphaBufferSize(8);
    setFormat(format);
}

void PanelShadowWindow::follow(const QRect &panel)
{
    setGeometry(panel.adjusted(-margin, -margin, margin, margin));
}

QImage PanelShadowWindow::render(QSize panelSize, double cornerRadius, qreal scale)
{
    const QSize size = (panelSize + QSize(2 * margin, 2 * margin)) * scale;
    if (size.isEmpty())
        return {};
    QImage alpha(size, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        painter.fillPath(
            ContinuousRoundedRect::path(QRectF(QPointF(margin, margin + offset), panelSize), cornerRadius), Qt::black);
    }
    const int radius = std::max(1, qRound(blurRadius * scale));
    // Three passes of radius 5 spread the shape by 15 points; with the offset of 6 it reaches 21
    // below the panel, still inside the margin of 24.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, radius, false);
        boxBlur(alpha, radius, true);
    }

    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setOpacity(opacity);
    // An alpha-only image draws as black of that alpha.
    painter.drawImage(0, 0, alpha);
    painter.end();
    picture.setDevicePixelRatio(scale);
    return picture;
}

void PanelShadowWindow::paintEvent(QPaintEvent *)
{
    const qreal scale = devicePixelRatio();
    const QSize panelSize = size() - QSize(2 * margin, 2 * margin);
    // The picture's size is in device pixels, hence size() * scale. The corner radius needs no
    // check, since it is set only at construction.
    if (m_picture.isNull() || m_picture.devicePixelRatio() != scale || m_picture.size() != (size() * scale))
        m_picture = render(panelSize, m_cornerRadius, scale);
    QPainter painter(this);
    // Source mode overwrites the old pixels with transparency; blending a transparent colour over
    // them would leave the previous shadow in place.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(QPoint(0, 0), size()), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPoint(0, 0), m_picture);
}
