#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Holds the workers whose pieces it is asked about in the middle of their files until the test lets
// them go; the first to arrive tells the test. A test that fails on the way must not hang: the workers
// go on by themselves after `longest`.
class WorkerGate
{
public:
    explicit WorkerGate(std::chrono::milliseconds longest = std::chrono::seconds(30)) : m_longest(longest) {}

    // On a worker, after a piece: the first call runs onFirst; every call waits for release().
    void hold(const std::function<void()>& onFirst = {})
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_held++ == 0 && onFirst)
            onFirst();
        m_changed.notify_all();
        m_changed.wait_for(lock, m_longest, [this] { return m_open; });
    }
    void release()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    bool wasHeld()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_held > 0;
    }
    // On the test's thread: whether `count` workers have come to the gate within `wait`.
    bool waitHolding(int count, std::chrono::milliseconds wait)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, wait, [&] { return m_held >= count; });
    }

private:
    const std::chrono::milliseconds m_longest;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = 0;
    bool m_open = false;
};
