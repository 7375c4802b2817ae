#pragma once

#include "platform/core/Clock.h"

#include <chrono>
#include <mutex>

/**
 * @brief A clock that moves only when told. Thread-safe.
 *
 * Starts at 2026-01-01 00:00:00 UTC unless given another time.
 */
class ManualClock final : public Clock
{
public:
    ManualClock();
    explicit ManualClock(QDateTime start);

    [[nodiscard]] QDateTime now() const override;
    void set(const QDateTime &time);
    void advance(std::chrono::milliseconds by);

private:
    mutable std::mutex m_mutex;
    QDateTime m_now;
};
