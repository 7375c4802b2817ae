#pragma once

#include <QDateTime>

/**
 * @brief The wall clock, behind an interface so that timed rules are tested without sleeping.
 *
 * `now()` may be called from any thread.
 */
class Clock
{
public:
    virtual ~Clock() = default;
    /** @brief The current time in UTC, to the millisecond. */
    [[nodiscard]] virtual QDateTime now() const = 0;
};
