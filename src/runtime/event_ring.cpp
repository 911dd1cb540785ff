/*
 * Packs sound calls into ring entries, passes queued status words to a callback, and publishes the
 * rings in use through one atomic pointer.
 */
#include "runtime/event_ring.h"

#include <atomic>

namespace tvl {

namespace {
std::atomic<sound_call_rings*> active_rings{nullptr};
}

sound_call_entry make_sound_call_entry(std::uint16_t code, std::uint16_t a0, std::uint16_t a1, std::uint16_t a2,
                                       std::uint16_t a3, std::uint16_t count) {
    // Each argument is widened before its shift; code 5 with a0 2 gives 0x20005.
    return {std::uint64_t{code} | std::uint64_t{a0} << 16 | std::uint64_t{a1} << 32 | std::uint64_t{a2} << 48,
            std::uint32_t{a3} | std::uint32_t{count} << 16};
}

void sound_call_rings::drain_statuses() {
    status_callback callback;
    {
        // Calling a copy lets the callback itself call set_status_callback without deadlock; a
        // replacement made meanwhile applies from the next drain.
        std::lock_guard lock(callback_mutex_);
        callback = callback_;
    }
    while (const auto word = statuses.take()) {
        if (callback) callback(*word);
    }
}

void sound_call_rings::set_status_callback(status_callback callback) {
    std::lock_guard lock(callback_mutex_);
    callback_ = std::move(callback);
}

sound_call_rings* active_sound_rings() { return active_rings.load(std::memory_order_acquire); }

void set_active_sound_rings(sound_call_rings* rings) { active_rings.store(rings, std::memory_order_release); }

}  // namespace tvl
