#include "theme/ZorvIconEngine.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <algorithm>

namespace {
// The mark's outline in its 22 x 15 design space, y growing upward as it was drawn.
QPainterPath almond()
{
    QPainterPath path;
    path.moveTo(1.5, 7.5);
    path.cubicTo(6.5, 14.8, 15.5, 14.8, 20.5, 7.5);
    path.cubicTo(15.5, 0.2, 6.5, 0.2, 1.5, 7.5);
    path.closeSubpath();
    return path;
}
} // namespace

ZorvIconEngine::ZorvIconEngine(bool active, std::optional<QColor> color)
    : m_active(active)
    , m_color(color)
{ }

void ZorvIconEngine::draw(QPainter &painter, const QRectF &target, bool active, const QColor &color)
{
    const qreal scale = std::min(target.width() / designSize.width(), target.height() / designSize.height());
    if (scale <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(
        target.center().x() - designSize.width() * scale / 2, target.center().y() - designSize.height() * scale / 2);
    painter.scale(scale, scale);
    // Flip the upward design space into Qt's downward one.
    painter.translate(0, designSize.height());
    painter.scale(1, -1);

    QPainterPath outline = almond();
    if (active) {
        outline.addEllipse(QRectF(8.2, 4.7, 5.6, 5.6));
        outline.setFillRule(Qt::OddEvenFill);
        painter.fillPath(outline, color);
    } else {
        // The drawing's own defaults, not Qt's (square caps, bevel joins): butt caps and mitred
        // corners, bevelled only past a mitre limit of 10.
        QPen pen(color, 1.6, Qt::SolidLine, Qt::FlatCap, Qt::SvgMiterJoin);
        pen.setMiterLimit(10);
        painter.strokePath(outline, pen);
        QPainterPath pupil;
        pupil.addEllipse(QRectF(8.6, 5.1, 4.8, 4.8));
        painter.fillPath(pupil, color);
    }
    painter.restore();
}

QColor ZorvIconEngine::markColor()
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

void ZorvIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State)
{
    draw(*painter, rect, m_active, color());
}

QPixmap ZorvIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1);
}

// The pixmap holds size x ratio device pixels, and says so in its device pixel ratio.
QPixmap ZorvIconEngine::scaledPixmap(const QSize &size, QIcon::Mode, QIcon::State, qreal scale)
{
    const qreal ratio = std::max<qreal>(scale, 1);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Qt 6.8's QIcon asks for the size in logical pixels,
    const QSize pixels = (QSizeF(size) * ratio).toSize();
#else
    // earlier ones for it in device pixels already.
    const QSize pixels = size;
#endif
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    {
        QPainter painter(&image);
        draw(painter, QRectF(QPointF(0, 0), QSizeF(pixels) / ratio), m_active, color());
    }
    return QPixmap::fromImage(std::move(image));
}

QIconEngine *ZorvIconEngine::clone() const
{
    return new ZorvIconEngine(m_active, m_color);
}

QString ZorvIconEngine::key() const
{
    return QStringLiteral("ZorvIconEngine");
}
