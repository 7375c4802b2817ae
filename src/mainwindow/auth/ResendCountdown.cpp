#include "mainwindow/auth/ResendCountdown.h"

#include "platform/core/Clock.h"
#include "platform/core/MainScheduler.h"
#include "platform/core/PropertyChange.h"

#include <QPointer>
#include <QTimeZone>

#include <algorithm>
#include <chrono>

namespace {

// Stands for "never asked for a code yet": any real moment passes the resend guard.
const QDateTime &distantPast()
{
    static const QDateTime moment(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
    return moment;
}

} // namespace

ResendCountdown::ResendCountdown(const Clock &clock, MainScheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_scheduler(scheduler)
    , m_availableAt(distantPast())
{ }

ResendCountdown::~ResendCountdown()
{
    m_tick.cancel();
}

bool ResendCountdown::isAvailable() const
{
    return m_availableAt <= m_clock.now();
}

void ResendCountdown::startCooldown()
{
    setAvailableAt(m_clock.now().addSecs(cooldownSeconds));
}

void ResendCountdown::clear()
{
    setAvailableAt(distantPast());
}

void ResendCountdown::setTicking(bool ticking)
{
    m_ticking = ticking;
    restart();
}

void ResendCountdown::setAvailableAt(const QDateTime &moment)
{
    if (changeProperty(this, m_availableAt, moment, &ResendCountdown::availableAtChanged))
        restart();
}

void ResendCountdown::restart()
{
    m_tick.cancel();
    m_tick = {};
    tick();
}

void ResendCountdown::tick()
{
    const qint64 remaining = std::max<qint64>(0, m_clock.now().msecsTo(m_availableAt));
    const int seconds = int((remaining + 999) / 1000);
    changeProperty(this, m_remainingSeconds, seconds, &ResendCountdown::remainingSecondsChanged);
    if (!m_ticking)
        return;
    // Wake when the rounded-up count next drops; once it is over, keep a one-second beat in case
    // the wall clock is set back.
    const qint64 untilNextDrop = remaining % 1000 == 0 ? 1000 : remaining % 1000;
    m_tick = m_scheduler.asyncAfter(std::chrono::milliseconds(untilNextDrop), [self = QPointer(this)] {
        if (self)
            self->tick();
    });
}
