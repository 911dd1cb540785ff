/*
 * Fixed-size message queue kept by two indices that wrap at capacity, with producers taking turns
 * under a lock and the consumer synchronised through the indices alone.
 */
#include "games/vennix/link/link_message_ring.h"

#include <algorithm>

namespace tvl {

bool link_message_ring::push(std::span<const std::uint8_t> message) {
    if (message.size() > entry_size) return false;
    std::lock_guard lock(producers_);
    const std::uint32_t w = write_.load(std::memory_order_relaxed);
    const auto next = static_cast<std::uint32_t>((w + 1) % capacity);
    // One entry stays unused so that equal indices can only mean empty: with read at 0 and write
    // at 255, next is 0 and the push fails.
    if (next == read_.load(std::memory_order_acquire)) return false;
    entry& e = entries_[w];
    std::copy(message.begin(), message.end(), e.bytes.begin());
    e.length = static_cast<std::uint16_t>(message.size());
    write_.store(next, std::memory_order_release);
    return true;
}

void link_message_ring::reset() {
    std::lock_guard lock(producers_);
    read_.store(0, std::memory_order_relaxed);
    write_.store(0, std::memory_order_relaxed);
}

bool link_message_ring::empty() const {
    return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
}

}  // namespace tvl
