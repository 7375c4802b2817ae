#include "theme/ZorvGlyph.h"

#include "theme/MarkCanvas.h"
#include "theme/MarkStroke.h"
#include "theme/ZorvShape.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

ZorvGlyph::ZorvGlyph(QQuickItem *parent)
    : QQuickItem(parent)
    , m_canvas(new MarkCanvas(this, [this](QPainter &painter) { draw(painter, m_markWidth, m_color); }))
{ }

void ZorvGlyph::setMarkWidth(qreal width)
{
    if (qFuzzyCompare(width, m_markWidth))
        return;
    m_markWidth = width;
    const QSizeF frame = frameSize(width);
    setImplicitSize(frame.width(), frame.height());
    relayout();
    Q_EMIT markWidthChanged();
}

void ZorvGlyph::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    m_canvas->update();
    Q_EMIT colorChanged();
}

void ZorvGlyph::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    relayout();
}

void ZorvGlyph::relayout()
{
    const QSizeF frame = frameSize(m_markWidth);
    const QPointF origin((width() - frame.width()) / 2, (height() - frame.height()) / 2);
    m_canvas->place(QRectF(origin, frame), overflow(m_markWidth));
}

QSizeF ZorvGlyph::frameSize(double width)
{
    return {width, 0.62 * width};
}

double ZorvGlyph::lineWidth(double width)
{
    return std::max(0.075 * width, 1.2);
}

double ZorvGlyph::overflow(double width)
{
    // The lids bulge 0.025 x height past the frame; the sharp side corners' mitres reach about
    // 0.63 line widths out. One line width plus the bulge covers both.
    return std::ceil(lineWidth(width) + 0.025 * frameSize(width).height());
}

void ZorvGlyph::draw(QPainter &painter, double width, const QColor &color)
{
    if (width <= 0)
        return;
    const QRectF frame(QPointF(0, 0), frameSize(width));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A join past the limit is bevelled, not clipped into a spike as Qt's plain mitre join does.
    QPen pen(color, lineWidth(width), Qt::SolidLine, Qt::FlatCap, Qt::SvgMiterJoin);
    pen.setMiterLimit(10);
    MarkStroke::stroke(painter, ZorvShape::path(frame), pen);

    const double pupilRadius = 0.14 * width;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(frame.center(), pupilRadius, pupilRadius);
    painter.restore();
}
