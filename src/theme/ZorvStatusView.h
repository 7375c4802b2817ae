#pragma once

#include "engine/EngineStatus.h"
#include "theme/MarkLidsPicture.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

class Clock;
class MarkAnimationDriver;
class QPainter;

/**
 * @brief The brand mark animated for an engine status: lids that open and close, a pupil that
 * grows, wanders or vanishes, in a frame of markWidth x 0.65 markWidth (centred in the item).
 *
 * Every frame is a pure function of the status, the frame size and the time (seconds since
 * 1 January 2001 UTC), so all marks on screen move in phase. The item repaints at most 30 times a
 * second, only while it is visible on a shown, exposed window, and only when the frame differs from
 * the one drawn last.
 *
 * QML type `ZorvStatusView` (properties `status`, `markWidth`, read-only `animating`). Decoration:
 * not exposed to accessibility. GUI thread; the static functions are pure and usable anywhere.
 */
class ZorvStatusView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(EngineStatus status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(qreal markWidth READ markWidth WRITE setMarkWidth NOTIFY markWidthChanged)
    Q_PROPERTY(bool animating READ isAnimating NOTIFY animatingChanged)

public:
    /** @brief What one frame draws: stroke colour, lid openness, pupil radius and pupil centre x. */
    struct Appearance {
        QColor color;
        double openness = 0;
        double pupilRadius = 0;
        double pupilX = 0;
    };

    explicit ZorvStatusView(QQuickItem *parent = nullptr);

    [[nodiscard]] EngineStatus status() const { return m_status; }
    void setStatus(EngineStatus status);
    [[nodiscard]] qreal markWidth() const { return m_markWidth; }
    void setMarkWidth(qreal width);
    /** @brief Whether the frame timer runs (visible on a shown, exposed window). */
    [[nodiscard]] bool isAnimating() const;
    /** @brief Whether the frame timer rests while the face holds still (animating all the same). */
    [[nodiscard]] bool isResting() const;
    /** @brief Replaces the time source (tests); null restores the system clock. Not owned. */
    void setClock(const Clock *clock);

    void paint(QPainter *painter) override;

    /** @brief The canvas for a mark @p width wide. */
    [[nodiscard]] static QSizeF frameSize(double width);
    /** @brief The lid stroke width for a canvas @p canvasWidth wide: 0.035 x W, never under 1.2. */
    [[nodiscard]] static double lineWidth(double canvasWidth);
    /** @brief Openness of a blink at @p phase seconds into its period: a 0.24 s blink, closed to 0.08. */
    [[nodiscard]] static double blink(double phase);
    /**
     * @brief Seconds from @p t for which the mark of @p status stays as it is: 0 while it moves,
     * the time to the next blink for an open idle eye, infinity for the error face.
     */
    [[nodiscard]] static double stillFor(EngineStatus status, double t);
    /** @brief The status table at time @p t for a canvas of @p size. */
    [[nodiscard]] static Appearance appearance(EngineStatus status, QSizeF size, double t);
    /** @brief Whether the pupil is drawn at openness @p openness (only above 0.3). */
    [[nodiscard]] static bool showsPupil(double openness);
    /** @brief Draws one frame into a canvas of @p size whose top-left corner is the painter's origin. */
    static void draw(QPainter &painter, QSizeF size, EngineStatus status, double t);

Q_SIGNALS:
    void statusChanged();
    void markWidthChanged();
    void animatingChanged();

private:
    void frameDue();
    static void drawPupil(QPainter &painter, QSizeF size, const Appearance &look);

    EngineStatus m_status = EngineStatus::idle;
    qreal m_markWidth = 0;
    MarkAnimationDriver *m_driver;
    // What the last paint drew, so that a frame whose time changes nothing (an open eye between
    // two blinks, the fixed error face) is not drawn again.
    std::optional<Appearance> m_painted;
    MarkLidsPicture m_lids;
};
