#include "ContentHash.h"

#include <xxhash.h>

#include <new>

struct ContentHasher::State
{
    XXH3_state_t* xxh = XXH3_createState();
    ~State() { XXH3_freeState(xxh); }
};

ContentHasher::ContentHasher() : m_state(std::make_unique<State>())
{
    // Only a failed allocation can make this null; a hasher without state cannot work.
    if (!m_state->xxh)
        throw std::bad_alloc();
    reset();
}

ContentHasher::~ContentHasher() = default;

void ContentHasher::add(const void* data, std::size_t size)
{
    XXH3_128bits_update(m_state->xxh, data, size);
}

ContentHash ContentHasher::result() const
{
    const XXH128_hash_t hash = XXH3_128bits_digest(m_state->xxh);
    return {hash.low64, hash.high64};
}

void ContentHasher::reset()
{
    XXH3_128bits_reset(m_state->xxh);
}
