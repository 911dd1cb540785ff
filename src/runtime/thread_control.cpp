/*
 * Passes one exception between threads: the mutex guards the pointer, while the atomic flag lets
 * rethrow_pending return without locking when nothing is stored.
 */
#include "runtime/thread_control.h"

#include <utility>

namespace tvl {

void thread_failure::store(std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    if (failure_) return;
    failure_ = std::move(failure);
    pending_.store(true, std::memory_order_release);
}

std::exception_ptr thread_failure::take() {
    std::lock_guard lock(mutex_);
    pending_.store(false, std::memory_order_relaxed);
    return std::exchange(failure_, nullptr);
}

void thread_failure::rethrow_pending() {
    if (!pending()) return;
    if (std::exception_ptr failure = take()) std::rethrow_exception(failure);
}

}  // namespace tvl
