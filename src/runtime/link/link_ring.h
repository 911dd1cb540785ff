#pragma once

#include <array>
#include <cstddef>
#include <mutex>

#include "runtime/link/link_buffer.h"

namespace tvl {

// A receive queue: a fixed ring of buffer chains. A ring of capacity c holds
// at most c - 1 chains. Both game threads queue into some rings, so each push
// and each pop takes the ring's lock; nothing else is done under it (a
// handler that sends while a ring is drained queues into the same ring).
class link_ring {
public:
    static constexpr std::size_t capacity = 256;

    // Appends the chain and returns true; when the ring is full the chain is
    // left with the caller and false returned.
    bool push(link_chain& chain);
    // The oldest chain; null when the ring is empty.
    link_chain pop();
    // Frees every queued chain.
    void clear();
    std::size_t size() const;
    bool empty() const { return size() == 0; }

private:
    mutable std::mutex mutex_;
    std::array<link_chain, capacity> entries_{};
    std::size_t read_ = 0;
    std::size_t write_ = 0;
};

}  // namespace tvl
