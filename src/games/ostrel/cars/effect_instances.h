#pragma once

#include <array>
#include <cstdint>

namespace tvl {

struct effect_instance;
// An animation step: active 1 advances it, 0 ends it at once.
using effect_callback = void (*)(effect_instance& instance, int active);

// One live animation of the race scene (a puff, a hit world object).
struct effect_instance {
    std::int32_t next = -1;
    std::int32_t counter = 0;
    std::int64_t time_ms = 0;
    std::int16_t player_slot = 0;
    std::int32_t node_index = -1;
    std::int64_t parameter = 0;
    void* object = nullptr;  // the world object animated, if any
    effect_callback callback = nullptr;
    std::uint8_t live = 0;   // in the active list
};

// The scene's 100 animations: a free list and an active list (newest first).
// Main thread.
class effect_instance_pool {
public:
    static constexpr std::int32_t capacity = 100;

    effect_instance_pool() { reset(); }
    // Every instance free, none active.
    void reset();
    // A free instance at the head of the active list (counter 0, node -1,
    // the rest as given), or null when none is free.
    effect_instance* start(effect_callback callback, std::int64_t now_ms, std::int16_t player_slot = 0);
    // Ends an instance: its node (if any) loses its texture slot and is
    // hidden with its subtree; it goes to the head of the free list.
    void end(effect_instance& instance);
    // Calls every active instance with 1, taking the next link first.
    void run_all();
    // Ends every active instance.
    void end_all();

    std::int32_t free_count() const;
    std::int32_t active_count() const;
    std::array<effect_instance, capacity>& instances() { return instances_; }

private:
    std::int32_t index_of(const effect_instance& instance) const;

    std::array<effect_instance, capacity> instances_{};
    std::int32_t free_head_ = -1;
    std::int32_t active_head_ = -1;
};

// The first game's pool, and the clock its callbacks read this frame.
inline effect_instance_pool effect_instances;
inline std::int64_t effect_now_ms = 0;

// Ends one instance of the first game's pool.
void end_effect_instance(effect_instance& instance);

}  // namespace tvl
