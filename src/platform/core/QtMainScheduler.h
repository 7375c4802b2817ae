#pragma once

#include "platform/core/MainScheduler.h"

/**
 * @brief The real main queue: Qt timers on the application object's thread.
 *
 * Needs a running QCoreApplication; work is dropped if the application is gone. Thread-safe.
 */
class QtMainScheduler final : public MainScheduler
{
public:
    static QtMainScheduler &shared();

    WorkItem asyncAfter(std::chrono::milliseconds delay, Work work) override;
    void async(Work work) override;
};
