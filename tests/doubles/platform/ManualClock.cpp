/*
 * Keeps one UTC time behind a mutex that each read and change takes; times given in other zones
 * are converted first.
 */
#include "ManualClock.h"

#include <QTimeZone>

ManualClock::ManualClock()
    : ManualClock(QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()))
{ }

ManualClock::ManualClock(QDateTime start)
    : m_now(start.toUTC())
{ }

QDateTime ManualClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

void ManualClock::set(const QDateTime &time)
{
    std::lock_guard lock(m_mutex);
    m_now = time.toUTC();
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    std::lock_guard lock(m_mutex);
    // A negative `by` moves time back.
    m_now = m_now.addMSecs(by.count());
}
