/*
 * Keeps sound commands in order in a locked ring: send() dispatches at once when nothing waits and
 * queues otherwise, append() only queues, and drain() dispatches what is queued.
 */
#include "audio/ostrel/sound_command_fifo.h"

#include "audio/ostrel/command_buffer.h"
#include "audio/ostrel/sound_senders.h"

namespace tvl {

void sound_command_fifo::send(command_buffer_registry* registry, std::span<const std::uint16_t> words) {
    if (words.empty() || words.size() > max_words) return;
    std::lock_guard lock(lock_);
    if (write_ == read_) {
        // Nothing waits: the command may go at once without overtaking anything.
        if (registry != nullptr) dispatch_sound_command(*registry, words);
        return;
    }
    append_locked(words);
}

bool sound_command_fifo::append(std::span<const std::uint16_t> words) {
    if (words.empty() || words.size() > max_words) return false;
    std::lock_guard lock(lock_);
    return append_locked(words);
}

bool sound_command_fifo::append_locked(std::span<const std::uint16_t> words) {
    // One slot stays unused, because equal indices mean empty. Masking wraps correctly only if
    // slot_count is a power of two.
    if (((write_ + 1) & (slot_count - 1)) == read_) return false;
    slot& s = slots_[write_];
    for (std::size_t i = 0; i < words.size(); ++i) s.words[i] = words[i];
    s.count = static_cast<std::uint8_t>(words.size());
    write_ = (write_ + 1) & (slot_count - 1);
    return true;
}

void sound_command_fifo::drain(command_buffer_registry* registry) {
    std::lock_guard lock(lock_);
    while (read_ != write_) {
        const slot& s = slots_[read_];
        if (game_sound_enabled.load(std::memory_order_relaxed) != 0 && registry != nullptr) {
            dispatch_sound_command(*registry, std::span<const std::uint16_t>(s.words.data(), s.count));
        }
        // Advances even when sound is off, so those commands are discarded.
        read_ = (read_ + 1) & (slot_count - 1);
    }
}

std::uint32_t sound_command_fifo::queued() const {
    std::lock_guard lock(lock_);
    // The unsigned difference survives the wrap: write 1 and read slot_count - 1 give 2.
    return (write_ - read_) & (slot_count - 1);
}

}  // namespace tvl
