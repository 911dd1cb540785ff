/*
 * Queues chains in a circular array under a mutex. Equal read and write indexes mean empty, so one
 * entry stays unused to tell a full ring from an empty one.
 */
#include "runtime/link/link_ring.h"

namespace tvl {

bool link_ring::push(link_chain& chain) {
    std::lock_guard lock(mutex_);
    const std::size_t next = write_ + 1 < capacity ? write_ + 1 : 0;
    if (next == read_) return false;
    entries_[write_] = std::move(chain);
    write_ = next;
    return true;
}

link_chain link_ring::pop() {
    std::lock_guard lock(mutex_);
    if (read_ == write_) return nullptr;
    link_chain chain = std::move(entries_[read_]);
    read_ = read_ + 1 < capacity ? read_ + 1 : 0;
    return chain;
}

void link_ring::clear() {
    // Freed outside the lock: a chain's destructor needs none.
    std::array<link_chain, capacity> taken;
    {
        std::lock_guard lock(mutex_);
        taken = std::move(entries_);
        entries_ = {};
        read_ = 0;
        write_ = 0;
    }
}

std::size_t link_ring::size() const {
    std::lock_guard lock(mutex_);
    // Once write_ has wrapped, read_ 250 and write_ 3 give 256 - 250 + 3 = 9 chains.
    return write_ >= read_ ? write_ - read_ : capacity - read_ + write_;
}

}  // namespace tvl
