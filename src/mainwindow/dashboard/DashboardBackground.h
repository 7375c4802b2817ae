#pragma once

#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQmlIntegration/qqmlintegration.h>

class QPainter;

/**
 * @brief The main window's backdrop behind all of its screens: a flat `Theme.bg` fill, a faint accent
 * glow centred on the top-right corner, and a 30-point grid of hairlines.
 *
 * The picture depends on the size alone, so the item repaints only when it is resized; it runs no
 * timer.
 *
 * QML type `DashboardBackground` (no properties of its own). Decoration: it accepts no mouse buttons
 * and is not exposed to accessibility. GUI thread; the static functions are pure and usable from any
 * thread with its own painter.
 */
class DashboardBackground : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    /** @brief The distance between grid lines. */
    static constexpr double gridSpacing = 30;
    /** @brief Where the glow starts to fade, from the top-right corner. */
    static constexpr double glowStartRadius = 20;
    /** @brief Where the glow has faded to nothing. */
    static constexpr double glowEndRadius = 520;

    explicit DashboardBackground(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;

    /** @brief Draws the three layers into a canvas of @p size whose top-left corner is the painter's
     * origin. */
    static void paintFrame(QPainter &painter, QSizeF size);
    /** @brief The glow alone: accent at 0.08 within 20 points of the top-right corner, fading linearly
     * with the distance to clear at 520 points. */
    static void drawGlow(QPainter &painter, QSizeF size);
    /** @brief The grid alone: lines 1 point wide at every multiple of 30 within the size, drawn as
     * one stroke would draw them, so crossings are no brighter than the lines. */
    static void drawGrid(QPainter &painter, QSizeF size);

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
};
