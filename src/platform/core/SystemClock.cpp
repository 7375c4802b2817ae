/*
 * Hands out one process-wide clock that reads the system time in UTC.
 */
#include "platform/core/SystemClock.h"

SystemClock &SystemClock::shared()
{
    static SystemClock clock;
    return clock;
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}
