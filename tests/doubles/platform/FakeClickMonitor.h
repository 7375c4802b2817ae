#pragma once

#include "platform/core/OutsideClickMonitor.h"

/**
 * @brief Reports a click outside when the test says so, and tells whether it was started.
 *
 * GUI thread only; owned by whoever the monitor is made for.
 */
class FakeClickMonitor final : public OutsideClickMonitor
{
public:
    using OutsideClickMonitor::OutsideClickMonitor;

    void start() override { active = true; }
    void stop() override { active = false; }
    void clickOutside() { Q_EMIT clickedOutside(); }

    bool active = false;
};
