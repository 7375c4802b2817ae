#pragma once

#include "engine/AudioMeterState.h"
#include "shell/overlay/WaveformBarSprites.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QSizeF>
#include <QtQmlIntegration/qqmlintegration.h>

#include <functional>
#include <vector>

class MarkAnimationDriver;
class QPainter;

/**
 * @brief The island's waveform: the last 38 levels of the session (the louder of input and
 * output), oldest at the left, as centred white bars whose height and opacity follow the level.
 * Levels above 0.02 jitter by up to 15 % either way so a steady tone still looks alive.
 *
 * A new level is taken 30 times a second, but only while the item is visible on a shown, exposed
 * window; a hidden island takes none and draws nothing. A tick that leaves the picture as it was
 * (flat bars of a silent room) draws nothing either.
 *
 * QML type `WaveformView` (properties `meter`, read-only `animating`). Decoration: not exposed to
 * accessibility. GUI thread; the static functions are pure and usable anywhere. The meter is
 * watched, not owned.
 */
class WaveformView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AudioMeterState *meter READ meter WRITE setMeter NOTIFY meterChanged)
    Q_PROPERTY(bool animating READ isAnimating NOTIFY animatingChanged)

public:
    /** @brief How many levels the history holds. */
    static constexpr int historyLength = 38;
    /** @brief Levels at or below this are drawn as they are, without jitter. */
    static constexpr float quietLevel = 0.02F;
    /** @brief A random factor from 0.85 to 1.15. */
    using Jitter = std::function<double()>;

    explicit WaveformView(QQuickItem *parent = nullptr);

    [[nodiscard]] AudioMeterState *meter() const { return m_meter; }
    void setMeter(AudioMeterState *meter);
    /** @brief Whether the 30-a-second tick runs. */
    [[nodiscard]] bool isAnimating() const;
    [[nodiscard]] const std::vector<float> &history() const { return m_history; }
    /** @brief Replaces the random factor (tests); empty restores the uniform one. */
    void setJitter(Jitter jitter);

    /** @brief Takes one level from the meter into the history. */
    void tick();

    void paint(QPainter *painter) override;

    /** @brief @p history with its oldest entry dropped and @p level (jittered by @p factor when loud) appended, capped
     * at 1. */
    static void advance(std::vector<float> &history, float level, double factor);
    /** @brief Bar @p index (0 = oldest) for @p value on a canvas of @p size. */
    [[nodiscard]] static QRectF barRect(int index, QSizeF size, float value);
    /** @brief The white fill's opacity for @p value. */
    [[nodiscard]] static double barOpacity(float value);
    /**
     * @brief Draws @p history onto a canvas of @p size whose top-left corner is the painter's
     * origin: with @p sprites, each bar is a copy of its kept picture, else its outline is filled.
     */
    static void draw(
        QPainter &painter, QSizeF size, const std::vector<float> &history, WaveformBarSprites *sprites = nullptr);

Q_SIGNALS:
    void meterChanged();
    void animatingChanged();

protected:
    /** @brief A new size redraws the bars, which a tick of an unchanged flat history would not. */
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QPointer<AudioMeterState> m_meter;
    std::vector<float> m_history;
    Jitter m_jitter;
    WaveformBarSprites m_sprites;
    MarkAnimationDriver *m_driver;
};
