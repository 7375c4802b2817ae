#pragma once

#include <atomic>
#include <memory>

/**
 * @brief A handle on one piece of scheduled work that can be cancelled before it runs.
 *
 * Copies share one cancellation flag. Thread-safe: `cancel()` may be called from any thread; work
 * that has already started is not interrupted. A default-constructed item refers to nothing.
 */
class WorkItem
{
public:
    WorkItem() = default;

    /** @brief A new, live item. */
    static WorkItem make();

    /** @brief Marks the work as cancelled; it will not start. Safe on an empty item. */
    void cancel() const;

    [[nodiscard]] bool isCancelled() const;
    [[nodiscard]] bool isValid() const { return m_cancelled != nullptr; }

private:
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};
