#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

/**
 * @brief One frame clock shared by every animated item of a frame period, so that items of one
 * window that animate at the same rate (the island's status mark and waveform) ask for their
 * repaints in the same turn of the event loop and the window draws one frame for all of them,
 * not one for each.
 *
 * Ticks fall on a grid of whole periods from the ticker's start, each timer rounded up to the
 * next millisecond: a period that is no whole number of milliseconds (1/30 s) keeps its exact rate
 * on average and no tick comes before its time. A tick that comes too late (a busy event loop)
 * starts the grid anew from there instead of firing the missed ones in a burst.
 *
 * `forPeriod()` hands out the one ticker of a period while anyone holds it; it stops and goes with
 * the last holder. GUI thread only.
 */
class FrameTicker : public QObject
{
    Q_OBJECT

public:
    /** @brief The ticker of @p period, made and started when nobody holds one. */
    [[nodiscard]] static std::shared_ptr<FrameTicker> forPeriod(std::chrono::nanoseconds period);

    explicit FrameTicker(std::chrono::nanoseconds period);

    [[nodiscard]] std::chrono::nanoseconds period() const { return m_period; }
    /** @brief The delay of the next timer for a tick at @p nextTick, now being @p now (both since
     * the grid's start): rounded up to whole milliseconds, at least 0. */
    [[nodiscard]] static std::chrono::milliseconds delayUntil(
        std::chrono::nanoseconds nextTick, std::chrono::nanoseconds now);

Q_SIGNALS:
    /** @brief A frame is due. */
    void tick();

private:
    void arm();
    void fire();

    std::chrono::nanoseconds m_period;
    QElapsedTimer m_clock;
    qint64 m_ticks = 0;
    QTimer m_timer;
};
