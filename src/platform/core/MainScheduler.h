#pragma once

#include "platform/core/WorkItem.h"

#include <chrono>
#include <functional>

/**
 * @brief Delayed work on the GUI thread ("the main queue").
 *
 * `asyncAfter` may be called from any thread; the work always runs on the GUI thread (for the
 * manual implementation: on the thread that moves its time). Cancelling the returned item before
 * the work starts means it never runs.
 */
class MainScheduler
{
public:
    using Work = std::function<void()>;

    virtual ~MainScheduler() = default;

    /** @brief Runs @p work once @p delay has passed. */
    virtual WorkItem asyncAfter(std::chrono::milliseconds delay, Work work) = 0;
    /** @brief Runs @p work on the GUI thread as soon as it is free. */
    virtual void async(Work work) = 0;
};
