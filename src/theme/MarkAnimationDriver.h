#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>

class Clock;
class FrameTicker;
class QDateTime;
class QQuickItem;
class QQuickWindow;

/**
 * @brief The frame timer of an animated mark: tells its item that a frame is due at a fixed minimum
 * interval, but only while the item is visible on a window that is shown, not minimised and exposed.
 * A hidden or minimised window runs no timer at all. The item repaints when its picture changed.
 *
 * Drivers of one interval share one `FrameTicker`, so marks that animate together on a window
 * change in the same turn of the event loop and cost it one frame. A mark whose picture holds still
 * for a while (an idle eye between two blinks, the fixed error face) lets its driver rest: the
 * driver leaves the ticker and wakes once, when the mark will move again, or when told to.
 *
 * Also the mark's source of time: `seconds()` reads the clock (the system clock unless a test sets
 * another), so every mark on screen computes its frame from the same time and moves in phase.
 *
 * GUI thread only. Owned by the item it drives (its QObject parent); the clock must outlive it.
 */
class MarkAnimationDriver : public QObject
{
    Q_OBJECT

public:
    /** @brief The frame interval of the island's marks (the status mark, the waveform). */
    static constexpr std::chrono::nanoseconds thirtiethOfASecond
        = std::chrono::nanoseconds(std::chrono::seconds(1)) / 30;

    MarkAnimationDriver(QQuickItem *item, std::chrono::nanoseconds interval);

    /** @brief Whether the driver delivers frames: its item is shown (resting or not). */
    [[nodiscard]] bool isRunning() const { return m_running; }
    /** @brief Whether the driver rests: running, but with no frame due until it resumes. */
    [[nodiscard]] bool isResting() const { return m_running && !m_ticker; }

    /** @brief Rests @p duration, or until `resume()` where it is `forever`. Only while running. */
    void rest(std::chrono::milliseconds duration);
    /** @brief Ends a rest: frames are due again from now, the first at once. */
    void resume();
    /** @brief A rest that only `resume()` ends. */
    static constexpr std::chrono::milliseconds forever = std::chrono::milliseconds::max();
    /** @brief The time of the frame to draw now, in seconds since 1 January 2001 UTC. */
    [[nodiscard]] double seconds() const;
    /** @brief Replaces the clock; null restores the system clock. */
    void setClock(const Clock *clock);

    /** @brief @p time in seconds since 1 January 2001 UTC, to the millisecond. */
    [[nodiscard]] static double referenceSeconds(const QDateTime &time);

Q_SIGNALS:
    /** @brief The frame timer started or stopped. */
    void runningChanged(bool running);
    /** @brief A frame is due: the item repaints if what it draws has changed. */
    void frameDue();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow(QQuickWindow *window);
    void reconsider();
    void follow();
    void leave();

    QQuickItem *m_item;
    QPointer<QQuickWindow> m_window;
    std::chrono::nanoseconds m_interval;
    std::shared_ptr<FrameTicker> m_ticker;
    bool m_running = false;
    // Ends a timed rest; precise, so that marks resting until one moment wake together.
    QTimer m_rest;
    const Clock *m_clock;
};
