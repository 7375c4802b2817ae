#pragma once

#include "platform/core/WorkItem.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

/**
 * @brief A named worker thread that runs submitted work one piece at a time, in submission order.
 *
 * `async` and `asyncAfter` may be called from any thread, the queue's own included. Immediate work
 * runs in the order it was submitted; delayed work runs once its delay has passed, ordered by due
 * time and, for equal due times, by submission.
 *
 * `dispatch` is `async` for work that is cheap and must not wait for a thread to wake: when the
 * queue is idle the work runs at once on the calling thread, still one piece at a time and in
 * order with everything else submitted. While it runs, `isCurrent()` is true there.
 *
 * Destruction is deterministic: work submitted with `async` or `dispatch` before the destructor
 * started is run to the end (drained), delayed work that is not yet due is cancelled, and the
 * thread is joined. Work submitted while the queue shuts down is dropped. Must not be destroyed
 * from its own thread, nor from work the queue runs.
 */
class SerialQueue
{
public:
    using Work = std::function<void()>;
    using Duration = std::chrono::steady_clock::duration;

    /** @param label the thread's name, e.g. "quenlith.audio-output" (the OS keeps 15 characters). */
    explicit SerialQueue(std::string label);
    ~SerialQueue();

    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    void async(Work work);
    /**
     * @brief Runs @p work at once on the calling thread when nothing else runs or waits on the
     * queue, otherwise as `async` does. It must not block: a caller on another queue waits for it.
     */
    void dispatch(Work work);
    /** @brief Runs @p work after @p delay unless the returned item is cancelled first. */
    WorkItem asyncAfter(Duration delay, Work work);

    /** @brief Runs @p work on the queue and waits for it. Must not be called from the queue itself. */
    void sync(const Work &work);

    /** @brief True when called from this queue's thread. */
    [[nodiscard]] bool isCurrent() const;
    [[nodiscard]] const std::string &label() const { return m_label; }

private:
    struct Delayed {
        Work work;
        WorkItem item;
    };

    void run();

    std::string m_label;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Work> m_ready;
    std::map<std::pair<std::chrono::steady_clock::time_point, unsigned long long>, Delayed> m_delayed;
    unsigned long long m_sequence = 0;
    // Whether work runs at the moment, on the queue's thread or on a dispatching caller's.
    bool m_busy = false;
    bool m_threadWaitsForIdle = false;
    bool m_stopping = false;
    std::thread m_thread;
};
