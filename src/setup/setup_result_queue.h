#pragma once

#include "base/frame_request.h"
#include "setup/setup_result.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tvl {

// Bounded queue from the setup jobs (any thread) to the wizard, first in,
// first out. When full, a push is dropped: final outcomes travel through each
// job's report, so a lost record costs only an intermediate display.
//
// A ring of cells, each with a sequence number that says whose turn it is
// (a producer's or the consumer's); positions are claimed with one
// compare-and-swap, so neither side waits on a lock or allocates, and every
// shared word is an atomic (Boost's fixed-size freelist reads and writes the
// same words plainly, which is a data race by the language rules).
class setup_result_queue {
public:
    static constexpr std::size_t capacity = 64;

    setup_result_queue() {
        for (std::size_t i = 0; i < capacity; ++i) {
            cells_[i].sequence.store(i, std::memory_order_relaxed);
        }
    }
    setup_result_queue(const setup_result_queue&) = delete;
    setup_result_queue& operator=(const setup_result_queue&) = delete;

    // False when the queue was full and the record was dropped.
    bool push(const setup_result& record) {
        std::size_t position = push_position_.load(std::memory_order_relaxed);
        for (;;) {
            cell& slot = cells_[position % capacity];
            const std::size_t sequence = slot.sequence.load(std::memory_order_acquire);
            const auto lag = static_cast<std::ptrdiff_t>(sequence - position);
            if (lag == 0) {
                if (push_position_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    slot.record = record;
                    slot.sequence.store(position + 1, std::memory_order_release);
                    request_frame();  // the wizard shows it
                    return true;
                }
            } else if (lag < 0) {
                return false;  // the cell still holds a record from a lap ago
            } else {
                position = push_position_.load(std::memory_order_relaxed);
            }
        }
    }

    // Takes the oldest record; false when empty.
    bool pop(setup_result& record) {
        std::size_t position = pop_position_.load(std::memory_order_relaxed);
        for (;;) {
            cell& slot = cells_[position % capacity];
            const std::size_t sequence = slot.sequence.load(std::memory_order_acquire);
            const auto lag = static_cast<std::ptrdiff_t>(sequence - (position + 1));
            if (lag == 0) {
                if (pop_position_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    record = slot.record;
                    slot.sequence.store(position + capacity, std::memory_order_release);
                    return true;
                }
            } else if (lag < 0) {
                return false;
            } else {
                position = pop_position_.load(std::memory_order_relaxed);
            }
        }
    }

private:
    struct cell {
        std::atomic<std::size_t> sequence{0};
        setup_result record;
    };

    std::array<cell, capacity> cells_;
    alignas(64) std::atomic<std::size_t> push_position_{0};
    alignas(64) std::atomic<std::size_t> pop_position_{0};
};

}  // namespace tvl
