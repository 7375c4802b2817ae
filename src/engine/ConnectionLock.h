#pragma once

#include <atomic>
#include <mutex>
#include <thread>

/**
 * @brief A plain mutual-exclusion lock that also knows which thread holds it, so that code which
 * must never run under it can be checked (by tests and debug assertions). Not recursive.
 */
class ConnectionLock
{
public:
    void lock()
    {
        m_mutex.lock();
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void unlock()
    {
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
        m_mutex.unlock();
    }
    [[nodiscard]] bool isHeldByCurrentThread() const
    {
        return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner;
};
