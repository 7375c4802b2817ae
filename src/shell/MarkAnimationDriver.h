#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class Clock;
class QDateTime;
class QQuickItem;
class QQuickWindow;

/**
 * @brief The frame timer of an animated mark: asks its item to repaint at a fixed minimum interval,
 * but only while the item is visible on a window that is shown, not minimised and exposed. A hidden
 * or minimised window runs no timer at all.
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
    MarkAnimationDriver(QQuickItem *item, std::chrono::milliseconds interval);

    /** @brief Whether the frame timer runs. */
    [[nodiscard]] bool isRunning() const { return m_timer.isActive(); }
    /** @brief The time of the frame to draw now, in seconds since 1 January 2001 UTC. */
    [[nodiscard]] double seconds() const;
    /** @brief Replaces the clock; null restores the system clock. */
    void setClock(const Clock *clock);

    /** @brief @p time in seconds since 1 January 2001 UTC, to the millisecond. */
    [[nodiscard]] static double referenceSeconds(const QDateTime &time);

Q_SIGNALS:
    /** @brief The frame timer started or stopped. */
    void runningChanged(bool running);
    /** @brief A frame is due: the item is about to be asked to repaint. */
    void frameDue();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow(QQuickWindow *window);
    void reconsider();

    QQuickItem *m_item;
    QPointer<QQuickWindow> m_window;
    QTimer m_timer;
    const Clock *m_clock;
};
