/*
 * Drives a step function from 0 to 1 through a chain of single delayed calls. start() reports 0
 * and schedules frame(), which works out the progress from the clock and schedules the next call
 * until the time is up. A late frame therefore jumps ahead instead of making the animation longer.
 */
#include "theme/FrameAnimation.h"

#include "platform/core/Clock.h"
#include "platform/core/MainScheduler.h"

#include <QEasingCurve>

#include <algorithm>

FrameAnimation::FrameAnimation(Clock &clock, MainScheduler &scheduler)
    : m_clock(clock)
    , m_scheduler(scheduler)
{ }

FrameAnimation::~FrameAnimation()
{
    // The scheduled call captures this object, so it must be cancelled before the object goes.
    stop();
}

void FrameAnimation::start(std::chrono::milliseconds duration, Step step)
{
    stop();
    m_step = std::move(step);
    m_duration = duration;
    m_startedAt = m_clock.now();
    m_step(0.0);
    // frame() divides by the duration, so zero or less must end here.
    if (m_duration.count() <= 0) {
        m_step(1.0);
        m_step = {};
        return;
    }
    m_next = m_scheduler.asyncAfter(frameInterval, [this] { frame(); });
}

void FrameAnimation::stop()
{
    m_next.cancel();
    m_next = WorkItem();
    m_step = {};
}

double FrameAnimation::eased(double linear)
{
    static const QEasingCurve curve(QEasingCurve::InOutQuad);
    return curve.valueForProgress(std::clamp(linear, 0.0, 1.0));
}

void FrameAnimation::frame()
{
    const double elapsed = double(m_startedAt.msecsTo(m_clock.now()));
    // With 50 of 200 ms elapsed this is 0.25, which eased() turns into 0.125.
    const double linear = std::clamp(elapsed / double(m_duration.count()), 0.0, 1.0);
    if (linear >= 1.0) {
        // Clear first: the last step may start another animation on this object.
        Step step = std::move(m_step);
        m_step = {};
        m_next = WorkItem();
        step(1.0);
        return;
    }
    m_step(eased(linear));
    m_next = m_scheduler.asyncAfter(frameInterval, [this] { frame(); });
}
