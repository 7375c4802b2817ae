#include "mainwindow/auth/AuthGlassCard.h"

#include "theme/ContinuousRoundedRect.h"
#include "theme/Theme.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace {
// A blurred shadow drawn as nested translucent copies of the shape, from a little inside the edge
// to `blur` outside it, so the darkness falls off over the blur radius; together the layers reach
// the shadow's full opacity in the middle.
void drawSoftShadow(QPainter &painter, const QRectF &card, double radius, QColor color, double blur, QPointF offset)
{
    constexpr int layers = 14;
    const double layerAlpha = 1.0 - std::pow(1.0 - color.alphaF(), 1.0 / layers);
    color.setAlphaF(float(layerAlpha));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (int k = 0; k < layers; ++k) {
        const double grow = blur * (1.0 - 1.5 * double(k) / double(layers - 1));
        const QRectF rect = card.translated(offset).adjusted(-grow, -grow, grow, grow);
        if (rect.isEmpty())
            continue;
        painter.drawPath(ContinuousRoundedRect::path(rect, std::max(0.0, radius + grow)));
    }
}

} // namespace

AuthGlassCard::AuthGlassCard(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAntialiasing(true);
}

void AuthGlassCard::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    update();
    Q_EMIT radiusChanged();
}

void AuthGlassCard::setInset(qreal inset)
{
    if (qFuzzyCompare(inset, m_inset))
        return;
    m_inset = inset;
    update();
    Q_EMIT insetChanged();
}

void AuthGlassCard::paint(QPainter *painter)
{
    draw(*painter, QRectF(QPointF(0, 0), size()).adjusted(m_inset, m_inset, -m_inset, -m_inset), m_radius);
}

void AuthGlassCard::draw(QPainter &painter, const QRectF &card, double radius)
{
    if (card.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QColor accentGlow = Theme::accent();
    accentGlow.setAlphaF(0.08f);
    drawSoftShadow(painter, card, radius, accentGlow, 32, QPointF(0, 10));
    drawSoftShadow(painter, card, radius, QColor(0, 0, 0, 140), 28, QPointF(0, 18));

    // The fill: a thin dark material with a faint grey veil over it.
    const QPainterPath shape = ContinuousRoundedRect::path(card, radius);
    QColor material = Theme::panel();
    material.setAlphaF(0.62f);
    painter.fillPath(shape, material);
    QColor veil = QColor::fromRgbF(0.08f, 0.08f, 0.08f);
    veil.setAlphaF(0.26f);
    painter.fillPath(shape, veil);

    // The rim: light at the top left, a touch of accent towards the bottom right.
    QLinearGradient rim(card.topLeft(), card.bottomRight());
    QColor accentRim = Theme::accent();
    accentRim.setAlphaF(0.2f);
    rim.setColorAt(0, Theme::translucentWhite(0.32));
    rim.setColorAt(1.0 / 3.0, Theme::translucentWhite(0.08));
    rim.setColorAt(2.0 / 3.0, accentRim);
    rim.setColorAt(1, Theme::translucentWhite(0.12));
    painter.strokePath(shape, QPen(QBrush(rim), 1.0));

    // A thin highlight along the upper rim, 132 wide and centred.
    const QRectF highlight(card.center().x() - 66, card.top() + 1, 132, 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::translucentWhite(0.2));
    painter.drawRoundedRect(highlight, 0.5, 0.5);
    painter.restore();
}
