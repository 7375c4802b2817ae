/*
 * Paints a radial gradient from the middle of one side edge of the item. The setters ignore an
 * unchanged value and otherwise emit one shared signal, which the constructor ties to a repaint.
 * Painting hands the stored properties to the static draw(), which needs no item.
 */
#include "mainwindow/dashboard/RadialGlow.h"

#include <QPainter>
#include <QRadialGradient>

RadialGlow::RadialGlow(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    connect(this, &RadialGlow::glowChanged, this, [this] { update(); });
}

void RadialGlow::setEdge(const QString &edge)
{
    const bool right = edge == QLatin1String("right");
    if (right == m_rightEdge)
        return;
    m_rightEdge = right;
    Q_EMIT glowChanged();
}

void RadialGlow::setStartRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_startRadius))
        return;
    m_startRadius = radius;
    Q_EMIT glowChanged();
}

void RadialGlow::setEndRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_endRadius))
        return;
    m_endRadius = radius;
    Q_EMIT glowChanged();
}

void RadialGlow::setColors(const QList<QColor> &colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    Q_EMIT glowChanged();
}

void RadialGlow::paint(QPainter *painter)
{
    const QSizeF area = size();
    draw(*painter, area, QPointF(m_rightEdge ? area.width() : 0.0, area.height() / 2), m_startRadius, m_endRadius,
        m_colors);
}

void RadialGlow::draw(
    QPainter &painter, QSizeF size, QPointF center, double startRadius, double endRadius, const QList<QColor> &colors)
{
    // Also keeps a zero end radius out of the division below.
    if (colors.isEmpty() || endRadius <= 0 || size.isEmpty())
        return;
    // The stops run from the start radius to the end radius; the gradient itself starts at the centre.
    QRadialGradient gradient(center, endRadius);
    // Radii become fractions of the end radius. For radii 20 and 100 with three colours, start is
    // 0.2 and the stops fall at 0.2, 0.6 and 1.
    const double start = std::clamp(startRadius / endRadius, 0.0, 1.0);
    const qsizetype last = colors.size() - 1;
    if (start > 0)
        gradient.setColorAt(0, colors.first());
    for (qsizetype i = 0; i <= last; ++i) {
        // A single colour has no interval to divide, so its fraction is fixed at 0.
        const double fraction = last == 0 ? 0.0 : double(i) / double(last);
        gradient.setColorAt(start + (1.0 - start) * fraction, colors.at(i));
    }
    gradient.setSpread(QGradient::PadSpread);
    painter.fillRect(QRectF(QPointF(0, 0), size), gradient);
}
