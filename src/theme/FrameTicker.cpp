#include "theme/FrameTicker.h"

#include <map>

namespace {
// Held weakly: the drivers own the tickers, the table only finds them.
std::map<std::chrono::nanoseconds::rep, std::weak_ptr<FrameTicker>> &tickers()
{
    static std::map<std::chrono::nanoseconds::rep, std::weak_ptr<FrameTicker>> table;
    return table;
}
} // namespace

std::shared_ptr<FrameTicker> FrameTicker::forPeriod(std::chrono::nanoseconds period)
{
    std::weak_ptr<FrameTicker> &slot = tickers()[period.count()];
    std::shared_ptr<FrameTicker> ticker = slot.lock();
    if (!ticker) {
        // The last holder may let go from inside a tick (a window hidden by what a frame did):
        // stopped at once, deleted when the tick has been delivered.
        ticker = std::shared_ptr<FrameTicker>(new FrameTicker(period), [](FrameTicker *gone) {
            gone->m_timer.stop();
            gone->deleteLater();
        });
        slot = ticker;
    }
    return ticker;
}

FrameTicker::FrameTicker(std::chrono::nanoseconds period)
    : m_period(period)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FrameTicker::fire);
    m_clock.start();
    arm();
}

std::chrono::milliseconds FrameTicker::delayUntil(std::chrono::nanoseconds nextTick, std::chrono::nanoseconds now)
{
    if (nextTick <= now)
        return std::chrono::milliseconds(0);
    return std::chrono::ceil<std::chrono::milliseconds>(nextTick - now);
}

void FrameTicker::arm()
{
    const std::chrono::nanoseconds now(m_clock.nsecsElapsed());
    std::chrono::nanoseconds next = m_period * (m_ticks + 1);
    if (next + m_period <= now) {
        // More than a whole period late: a new grid from now, without a burst of missed ticks.
        m_clock.restart();
        m_ticks = 0;
        next = m_period;
        m_timer.start(delayUntil(next, std::chrono::nanoseconds(0)));
        return;
    }
    m_timer.start(delayUntil(next, now));
}

void FrameTicker::fire()
{
    ++m_ticks;
    arm();
    Q_EMIT tick();
}
