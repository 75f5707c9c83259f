#pragma once

// What this process has learnt about a file system, kept by its device number: the batch would
// otherwise ask again for every file, and on a share each question is a round trip to the server.
// A device number may come back for another file system after an unmount; whatever is kept here must
// stay safe when it is wrong (at worst a slower way, never a weaker one).

#include <mutex>
#include <utility>
#include <vector>

#include <sys/types.h>

// An answer about a file system, found once and kept.
template <typename T> class PerDevice
{
public:
    template <typename Ask> T get(dev_t device, const Ask& ask)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& [dev, answer] : m_known) {
                if (dev == device)
                    return answer;
            }
        }
        // Found outside the lock: a slow medium holds up no other thread's question.
        const T answer = ask();
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_known.emplace_back(device, answer);
        return answer;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<dev_t, T>> m_known;
};

// The file systems that refused something once (a call they do not support): not asked again.
class DeviceSet
{
public:
    bool contains(dev_t device) const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return known(device);
    }
    void insert(dev_t device)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!known(device))
            m_devices.push_back(device);
    }

private:
    // Under the lock.
    bool known(dev_t device) const
    {
        for (const dev_t refused : m_devices) {
            if (refused == device)
                return true;
        }
        return false;
    }

    mutable std::mutex m_mutex;
    std::vector<dev_t> m_devices;
};
