#include "mainwindow/dashboard/DashboardBackground.h"

#include "theme/Theme.h"

#include <QList>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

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
    const double half = 0.5; // half the line width
    // The lines' union is drawn as pieces that only abut: whole vertical lines, and the horizontal
    // lines cut where they cross them. A crossing then gets the faint white once, as a single
    // stroked path would give it; filling rectangles is far cheaper than filling that path's outline.
    QList<double> columns;
    for (int k = 0; k * gridSpacing <= w; ++k)
        columns << k * gridSpacing;
    QColor line = Qt::white;
    line.setAlphaF(0.018F);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const double x : columns)
        painter.fillRect(QRectF(x - half, std::min(0.0, h), 2 * half, std::abs(h)), line);
    const double left = std::min(0.0, w);
    const double right = std::max(0.0, w);
    for (int k = 0; k * gridSpacing <= h; ++k) {
        const double y = k * gridSpacing;
        double from = left;
        for (const double x : columns) {
            if (x - half > from)
                painter.fillRect(QRectF(from, y - half, x - half - from, 2 * half), line);
            from = std::max(from, x + half);
        }
        if (right > from)
            painter.fillRect(QRectF(from, y - half, right - from, 2 * half), line);
    }
    painter.restore();
}
