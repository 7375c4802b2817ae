#pragma once

#include "platform/core/Clock.h"

/** @brief The real clock. Stateless; `shared()` is usable from any thread. */
class SystemClock final : public Clock
{
public:
    static SystemClock &shared();
    [[nodiscard]] QDateTime now() const override;
};
