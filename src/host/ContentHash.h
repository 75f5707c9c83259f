#pragma once

#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

// A 128-bit hash of a file's bytes (XXH3-128): fast enough to run beside a copy, never a proof of
// sameness on its own; whoever needs certainty compares the bytes.
struct ContentHash
{
    quint64 low = 0;
    quint64 high = 0;

    bool operator==(const ContentHash& other) const { return low == other.low && high == other.high; }
    bool operator!=(const ContentHash& other) const { return !(*this == other); }
};

// Hashes bytes fed in pieces, in order.
class ContentHasher
{
public:
    ContentHasher();
    ~ContentHasher();
    ContentHasher(const ContentHasher&) = delete;
    ContentHasher& operator=(const ContentHasher&) = delete;

    void add(const void* data, std::size_t size);
    // The hash of everything added so far; more may be added after.
    ContentHash result() const;
    // Starts again, as if new.
    void reset();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The hash of an open file's bytes from its start, read to its end; nothing when stop was set or the
// file could not be read. bytes is told how many bytes each piece added.
using FileHashFunction = std::function<std::optional<ContentHash>(int fd, const std::atomic<bool>* stop,
                                                                  const std::function<void(qint64)>& bytes)>;
