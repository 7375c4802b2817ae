#include "platform/core/SerialQueue.h"

#include <pthread.h>

#include <utility>

namespace {
// The queue whose work runs on this thread at the moment, its own or a dispatching caller's.
thread_local const SerialQueue *runningQueue = nullptr;

// Marks @p queue as the one running on this thread for a scope; queues may nest (work that
// dispatches to another idle queue runs that one's work inside its own).
class RunningQueue
{
public:
    explicit RunningQueue(const SerialQueue *queue)
        : m_previous(std::exchange(runningQueue, queue))
    { }
    ~RunningQueue() { runningQueue = m_previous; }
    RunningQueue(const RunningQueue &) = delete;
    RunningQueue &operator=(const RunningQueue &) = delete;

private:
    const SerialQueue *m_previous;
};
} // namespace

SerialQueue::SerialQueue(std::string label)
    : m_label(std::move(label))
{
    m_thread = std::thread([this] { run(); });
    pthread_setname_np(m_thread.native_handle(), m_label.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (auto &[key, delayed] : m_delayed)
            delayed.item.cancel();
        m_delayed.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void SerialQueue::async(Work work)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_ready.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void SerialQueue::dispatch(Work work)
{
    {
        std::unique_lock lock(m_mutex);
        if (m_stopping)
            return;
        if (m_busy || !m_ready.empty()) {
            m_ready.push_back(std::move(work));
            lock.unlock();
            m_wake.notify_one();
            return;
        }
        m_busy = true;
    }
    {
        const RunningQueue running(this);
        work();
    }
    bool threadWaits = false;
    {
        std::lock_guard lock(m_mutex);
        m_busy = false;
        threadWaits = m_threadWaitsForIdle;
    }
    // Only a thread that woke meanwhile (for new work, due work or the destructor) needs waking.
    if (threadWaits)
        m_wake.notify_one();
}

WorkItem SerialQueue::asyncAfter(Duration delay, Work work)
{
    WorkItem item = WorkItem::make();
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            item.cancel();
            return item;
        }
        const auto due = std::chrono::steady_clock::now() + std::max(delay, Duration::zero());
        m_delayed.emplace(std::make_pair(due, m_sequence++), Delayed {std::move(work), item});
    }
    m_wake.notify_one();
    return item;
}

void SerialQueue::sync(const Work &work)
{
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    async([&] {
        work();
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}

bool SerialQueue::isCurrent() const
{
    return runningQueue == this || std::this_thread::get_id() == m_thread.get_id();
}

void SerialQueue::run()
{
    const RunningQueue running(this);
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A dispatching caller runs the queue's work at the moment: the next piece waits for it.
        if (m_busy) {
            m_threadWaitsForIdle = true;
            m_wake.wait(lock);
            m_threadWaitsForIdle = false;
            continue;
        }
        // Due delayed work joins the ready line in due order, behind what is already waiting.
        const auto now = std::chrono::steady_clock::now();
        while (!m_delayed.empty() && m_delayed.begin()->first.first <= now) {
            auto node = m_delayed.extract(m_delayed.begin());
            Delayed delayed = std::move(node.mapped());
            m_ready.push_back([delayed = std::move(delayed)] {
                if (!delayed.item.isCancelled())
                    delayed.work();
            });
        }
        if (!m_ready.empty()) {
            Work work = std::move(m_ready.front());
            m_ready.pop_front();
            m_busy = true;
            lock.unlock();
            work();
            lock.lock();
            m_busy = false;
            continue;
        }
        if (m_stopping)
            return;
        if (m_delayed.empty())
            m_wake.wait(lock);
        else
            m_wake.wait_until(lock, m_delayed.begin()->first.first);
    }
}
