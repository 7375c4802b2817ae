#pragma once

#include <QColor>
#include <QLineF>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQmlIntegration/qqmlintegration.h>

class Clock;
class MarkAnimationDriver;
class QPainter;

/**
 * @brief The sign-in screen's animated backdrop: faint rings breathing at the left and right edges,
 * four vertical rails with a travelling accent glint, and 46 twinkling dust particles in two bands
 * along the sides.
 *
 * Every frame is a pure function of the item's size and the time (seconds since 1 January 2001 UTC),
 * so the animation carries on seamlessly across resizes and two fields shown together draw the same
 * picture. The item repaints at most 20 times a second, and only while it is visible on a shown,
 * exposed, non-minimised window; otherwise no timer runs.
 *
 * QML type `AuthSideSignalField` (read-only property `animating`). Pure decoration: it accepts no
 * mouse buttons or hover, so clicks reach whatever lies beneath, and it is not exposed to
 * accessibility. GUI thread; the static functions are pure and usable from any thread with its own
 * painter.
 */
class AuthSideSignalField : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool animating READ isAnimating NOTIFY animatingChanged)

public:
    /** @brief One dust particle of a frame: a filled circle. */
    struct Particle {
        QPointF centre;
        double radius = 0;
        QColor colour;
    };

    /** @brief How many particles a frame draws. */
    static constexpr int particleCount = 46;
    /** @brief How many rails a frame draws. */
    static constexpr int railCount = 4;

    explicit AuthSideSignalField(QQuickItem *parent = nullptr);

    /** @brief Whether the frame timer runs (visible on a shown, exposed window). */
    [[nodiscard]] bool isAnimating() const;
    /** @brief Replaces the time source (tests); null restores the system clock. Not owned. */
    void setClock(const Clock *clock);

    void paint(QPainter *painter) override;

    /** @brief Draws one whole frame (rings, then rails, then particles) into a canvas of @p size whose
     * top-left corner is the painter's origin, at @p t seconds since 1 January 2001 UTC. */
    static void paintFrame(QPainter &painter, QSizeF size, double t);
    /** @brief The three rings at each side: the left ones face into the view, of the right ones only the
     * ends come into sight. */
    static void drawRings(QPainter &painter, QSizeF size, double t);
    /** @brief The four rails and their glints. */
    static void drawRails(QPainter &painter, QSizeF size, double t);
    /** @brief The 46 particles. */
    static void drawParticles(QPainter &painter, QSizeF size, double t);

    /** @brief Particle @p index (0 to 45): its place depends only on @p size, its colour on @p t too. */
    [[nodiscard]] static Particle particle(int index, QSizeF size, double t);
    /** @brief The glint of rail @p index (0 to 3), from its top end to its bottom end. */
    [[nodiscard]] static QLineF glint(int index, QSizeF size, double t);

Q_SIGNALS:
    void animatingChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    MarkAnimationDriver *m_driver;
};
