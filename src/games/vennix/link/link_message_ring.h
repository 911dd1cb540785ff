#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace tvl {

// One of the second game's four rings of received link messages. A ring
// keeps copies: an entry holds a whole message and its length, so nothing a
// consumer reads can go away under it, and a consumer can tell a message
// too short for the fields it reads.
//
// Threads: any thread may deliver (producers take the ring's lock, one at a
// time); one thread consumes, without a lock. A producer fills the entry
// before it publishes the write index (release), and the consumer frees an
// entry by publishing the read index after it has read it.
class link_message_ring {
public:
    static constexpr std::size_t capacity = 256;  // holds at most 255 messages
    static constexpr std::size_t entry_size = 256;

    // Queues a copy of `message`. False, with nothing queued, when the ring
    // is full or the message is longer than an entry.
    bool push(std::span<const std::uint8_t> message);

    // Hands every queued message to `take`, oldest first; each entry is freed
    // once `take` returned. Returns how many were taken.
    template <typename Take>
    std::size_t drain(Take&& take) {
        std::uint32_t r = read_.load(std::memory_order_relaxed);
        const std::uint32_t w = write_.load(std::memory_order_acquire);
        std::size_t taken = 0;
        while (r != w) {
            const entry& e = entries_[r];
            take(std::span<const std::uint8_t>(e.bytes.data(), e.length));
            r = (r + 1) % capacity;
            read_.store(r, std::memory_order_release);
            ++taken;
        }
        return taken;
    }

    // Empty again. Only while neither side runs (the session start).
    void reset();
    bool empty() const;

private:
    struct entry {
        std::uint16_t length = 0;
        std::array<std::uint8_t, entry_size> bytes{};
    };

    std::mutex producers_;
    std::atomic<std::uint32_t> read_{0};
    std::atomic<std::uint32_t> write_{0};
    std::array<entry, capacity> entries_{};
};

}  // namespace tvl
