/*
 * Paints a flag from proportions of its width, so one number settles the whole picture. The
 * setters store a changed value, request a repaint and notify; paint() then centres the frame in
 * the item and leaves the drawing to draw(). That function needs no item, just a painter and a
 * width, and takes its geometry and colours from the static helpers.
 */
#include "theme/LanguageFlag.h"

#include "theme/ContinuousRoundedRect.h"
#include "theme/MarkStroke.h"

#include <QPainter>

#include <algorithm>

LanguageFlag::LanguageFlag(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void LanguageFlag::setLanguage(UILanguage language)
{
    if (language == m_language)
        return;
    m_language = language;
    update();
    Q_EMIT languageChanged();
}

void LanguageFlag::setMarkWidth(qreal width)
{
    if (qFuzzyCompare(width, m_markWidth))
        return;
    m_markWidth = width;
    const QSizeF frame = frameSize(width);
    // The implicit size lets a layout give the item the flag's size, while an explicit size still
    // wins and paint() centres the frame in it.
    setImplicitSize(frame.width(), frame.height());
    update();
    Q_EMIT markWidthChanged();
}

void LanguageFlag::paint(QPainter *painter)
{
    const QSizeF frame = frameSize(m_markWidth);
    painter->translate((width() - frame.width()) / 2, (height() - frame.height()) / 2);
    draw(*painter, m_language, m_markWidth);
}

QSizeF LanguageFlag::frameSize(double width)
{
    return {width, 0.64 * width};
}

double LanguageFlag::cornerRadius(double width)
{
    // At width 10 the proportion gives 1.2, so the floor of 2 applies; at width 50 the radius is
    // 6.
    return std::max(0.12 * width, 2.0);
}

double LanguageFlag::dotRadius(double width)
{
    return std::max(0.012 * width, 0.24);
}

QRectF LanguageFlag::cantonRect(QSizeF size)
{
    // Seven of the thirteen stripes tall, so the lower edge falls exactly between two stripes, the
    // seventh red and the white one below it.
    return {0, 0, 0.44 * size.width(), 7 * size.height() / 13};
}

QList<QPointF> LanguageFlag::dotCentres(QSizeF size)
{
    const QRectF canton = cantonRect(size);
    QList<QPointF> centres;
    centres.reserve(20);
    for (int row = 0; row < 4; ++row) {
        for (const double x : {0.12, 0.31, 0.50, 0.69, 0.88})
            centres.append({canton.width() * x, canton.height() * (0.16 + 0.23 * row)});
    }
    return centres;
}

QList<QColor> LanguageFlag::russianBands()
{
    return {Qt::white, QColor::fromRgbF(0.0f, 0.22f, 0.65f), QColor::fromRgbF(0.83f, 0.17f, 0.12f)};
}

QColor LanguageFlag::stripeRed()
{
    return QColor::fromRgbF(0.70f, 0.05f, 0.12f);
}

QColor LanguageFlag::cantonBlue()
{
    return QColor::fromRgbF(0.03f, 0.15f, 0.35f);
}

void LanguageFlag::draw(QPainter &painter, UILanguage language, double width)
{
    // A new item has width 0 and draws nothing until it is given one.
    if (width <= 0)
        return;
    const QSizeF size = frameSize(width);
    const QRectF frame(QPointF(0, 0), size);
    const QPainterPath outline = ContinuousRoundedRect::path(frame, cornerRadius(width));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(outline);
    painter.setPen(Qt::NoPen);
    if (language == UILanguage::ru) {
        const QList<QColor> bands = russianBands();
        const double band = size.height() / 3;
        for (int k = 0; k < 3; ++k)
            painter.fillRect(QRectF(0, k * band, size.width(), band), bands[k]);
    } else {
        painter.fillRect(frame, Qt::white);
        const double stripe = size.height() / 13;
        // Even stripes are red, seven in all; the white fill beneath shows through as the six
        // between them. The canton is painted afterwards because it covers the left part of the
        // upper seven.
        for (int k = 0; k <= 12; k += 2)
            painter.fillRect(QRectF(0, k * stripe, size.width(), stripe), stripeRed());
        painter.fillRect(cantonRect(size), cantonBlue());
        painter.setBrush(Qt::white);
        const double dot = dotRadius(width);
        for (const QPointF &centre : dotCentres(size))
            painter.drawEllipse(centre, dot, dot);
    }
    // The stroke is centred on the outline, so with the clip still on, its outer half would be cut
    // away.
    painter.setClipping(false);

    MarkStroke::stroke(painter, outline, QPen(QColor::fromRgbF(0, 0, 0, 0.22f), 0.75));
    painter.restore();
}
