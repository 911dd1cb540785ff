#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>

namespace tvl {

class command_buffer_registry;

// Keeps the first game's sound commands in order while older ones wait: a
// command goes straight to its handler only when nothing is queued, else it
// is appended here and the simulation thread drains the queue once a period.
// Holds at most 4095 commands; a command sent to a full queue is dropped.
class sound_command_fifo {
public:
    static constexpr std::uint32_t slot_count = 4096;
    static constexpr std::size_t max_words = 16;

    // The direct-or-deferred rule for one command of 1 to 16 words.
    void send(command_buffer_registry* registry, std::span<const std::uint16_t> words);
    // Appends one command; false when the queue is full.
    bool append(std::span<const std::uint16_t> words);
    // Sends every queued command in order, or discards them while game sound
    // is off.
    void drain(command_buffer_registry* registry);
    std::uint32_t queued() const;

private:
    struct slot {
        std::array<std::uint16_t, max_words> words{};
        std::uint8_t count = 0;
    };
    bool append_locked(std::span<const std::uint16_t> words);

    mutable std::mutex lock_;
    std::uint32_t write_ = 0;
    std::uint32_t read_ = 0;
    std::array<slot, slot_count> slots_{};
};

}  // namespace tvl
