/*
 * Turns the visibility of an item into a hold on a shared ticker. Window events and visibility
 * signals lead to reconsider(), which joins the ticker through follow() when the item comes into
 * view and drops it through leave() when it goes. In between, rest() gives the ticker up without
 * ending the running state, and resume() takes it back. Running without a ticker is thus what a
 * rest is.
 */
#include "theme/MarkAnimationDriver.h"

#include "platform/core/SystemClock.h"
#include "theme/FrameTicker.h"

#include <QDateTime>
#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 referenceEpochMs = 978307200000;

} // namespace

MarkAnimationDriver::MarkAnimationDriver(QQuickItem *item, std::chrono::nanoseconds interval)
    : QObject(item)
    , m_item(item)
    , m_interval(interval)
    , m_clock(&SystemClock::shared())
{
    m_rest.setSingleShot(true);
    m_rest.setTimerType(Qt::PreciseTimer);
    connect(&m_rest, &QTimer::timeout, this, &MarkAnimationDriver::resume);
    // visibleChanged follows the effective visibility, so a hidden ancestor stops the timer too.
    connect(m_item, &QQuickItem::visibleChanged, this, &MarkAnimationDriver::reconsider);
    // The item may have no window yet or move to another one, so the window is watched anew at
    // each change, starting with the present one.
    connect(m_item, &QQuickItem::windowChanged, this, &MarkAnimationDriver::watchWindow);
    watchWindow(m_item->window());
}

double MarkAnimationDriver::seconds() const
{
    return referenceSeconds(m_clock->now());
}

void MarkAnimationDriver::setClock(const Clock *clock)
{
    m_clock = clock ? clock : &SystemClock::shared();
    m_item->update();
    resume();
}

void MarkAnimationDriver::rest(std::chrono::milliseconds duration)
{
    // No ticker means hidden or already resting, so a second call does not change the length of a
    // rest under way.
    if (!m_ticker)
        return;
    leave();
    // A rest longer than a day ends only when told: a timer that long has nothing to wait for.
    if (duration < std::chrono::hours(24))
        m_rest.start(std::max(duration, std::chrono::milliseconds(0)));
}

void MarkAnimationDriver::resume()
{
    m_rest.stop();
    // For a hidden item this just cancels the rest; reconsider() joins the ticker once the item
    // shows again.
    if (!m_running || m_ticker)
        return;
    follow();
    Q_EMIT frameDue();
}

void MarkAnimationDriver::follow()
{
    m_ticker = FrameTicker::forPeriod(m_interval);
    connect(m_ticker.get(), &FrameTicker::tick, this, &MarkAnimationDriver::frameDue);
}

void MarkAnimationDriver::leave()
{
    // Other drivers may keep the shared ticker alive, so letting go of the pointer alone would not
    // end the ticks to this one.
    disconnect(m_ticker.get(), nullptr, this, nullptr);
    m_ticker.reset();
}

double MarkAnimationDriver::referenceSeconds(const QDateTime &time)
{
    // For example, 978307201500 ms since the Unix epoch gives 1.5 s.
    return double(time.toMSecsSinceEpoch() - referenceEpochMs) / 1000.0;
}

bool MarkAnimationDriver::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            // Queued: the window updates its own state after these events are delivered.
            QMetaObject::invokeMethod(this, &MarkAnimationDriver::reconsider, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void MarkAnimationDriver::watchWindow(QQuickWindow *window)
{
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_window = window;
    if (m_window) {
        m_window->installEventFilter(this);
        connect(m_window, &QWindow::visibilityChanged, this, &MarkAnimationDriver::reconsider);
    }
    reconsider();
}

void MarkAnimationDriver::reconsider()
{
    const bool shouldRun = m_window && m_item->isVisible() && m_window->isVisible()
        && m_window->visibility() != QWindow::Minimized && m_window->isExposed();
    // One change on screen can arrive as several events and signals; the repeats end here, and a
    // rest under way is left alone.
    if (shouldRun == m_running)
        return;
    m_running = shouldRun;
    // A rest belongs to one stretch of being shown, so its timer must not carry over into the
    // next.
    m_rest.stop();
    if (shouldRun) {
        follow();
        m_item->update();
    } else if (m_ticker) {
        leave();
    }
    Q_EMIT runningChanged(shouldRun);
}
