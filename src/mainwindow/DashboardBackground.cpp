#include "mainwindow/DashboardBackground.h"

#include "shell/MarkStroke.h"
#include "shell/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>

DashboardBackground::DashboardBackground(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setOpaquePainting(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

void DashboardBackground::paint(QPainter *painter)
{
    paintFrame(*painter, size());
}

void DashboardBackground::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void DashboardBackground::paintFrame(QPainter &painter, QSizeF size)
{
    painter.fillRect(QRectF(QPointF(0, 0), size), Theme::bg());
    drawGlow(painter, size);
    drawGrid(painter, size);
}

void DashboardBackground::drawGlow(QPainter &painter, QSizeF size)
{
    // Both circles share the corner as their centre, so one circle with the colour held out to the
    // start radius is the same two-circle gradient, and every renderer draws it alike.
    QColor glow = Theme::accent();
    glow.setAlphaF(0.08F);
    QColor clear = glow;
    clear.setAlphaF(0);
    QRadialGradient gradient(QPointF(size.width(), 0), glowEndRadius);
    gradient.setColorAt(0, glow);
    gradient.setColorAt(glowStartRadius / glowEndRadius, glow);
    gradient.setColorAt(1, clear);
    painter.fillRect(QRectF(QPointF(0, 0), size), gradient);
}

void DashboardBackground::drawGrid(QPainter &painter, QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    QPainterPath grid;
    // A negative extent gives no line of that direction; zero still gives the line at 0.
    for (double x = 0; x <= w; x += gridSpacing) {
        grid.moveTo(x, 0);
        grid.lineTo(x, h);
    }
    for (double y = 0; y <= h; y += gridSpacing) {
        grid.moveTo(0, y);
        grid.lineTo(w, y);
    }
    QColor line = Qt::white;
    line.setAlphaF(0.018F);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Filled as one outline: the raster engine strokes every line on its own, which would double the
    // faint white where the lines cross.
    MarkStroke::stroke(painter, grid, QPen(line, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.restore();
}
