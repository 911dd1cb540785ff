#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "games/vennix/world/dob_records.h"
#include "games/vennix/world/record_pool.h"
#include "runtime/road/collision_instance.h"

// Everything the second game's dobs live in: the fixed pools, the trigger
// lists, the update lists, the timed action queue, the counters and the
// random generator of the dob actions. Plain global storage, no heap; every
// race rebuilds it through reset_dob_pools before any dob is made.
//
// Threads: main thread, except the dobs on `locked_dobs` (moving dobs with a
// collision surface), which the simulation thread's collision step moves;
// they are touched only under the game mutex.

namespace tvl {

class object_tree;

inline constexpr std::size_t dob_capacity = 1023;
inline constexpr std::size_t zone_capacity = 511;
inline constexpr std::size_t trigger_action_capacity = 767;
inline constexpr std::size_t flipbook_frame_capacity = 1024;
inline constexpr std::size_t progress_point_capacity = 24;
inline constexpr std::size_t queued_action_capacity = 64;
inline constexpr std::size_t trigger_counter_count = 768;
inline constexpr std::size_t sound_box_capacity = 64;
inline constexpr std::size_t race_car_slots = 8;

// The timed actions: 64 entries that are their own list nodes.
class action_queue {
public:
    void reset();
    // An entry moved to the head of the active list; null when none is free.
    queued_action* take();
    // Back to the free list.
    void release(queued_action& entry);
    queued_action* active() const { return active_; }

private:
    std::array<queued_action, queued_action_capacity> entries_{};
    queued_action* free_ = nullptr;
    queued_action* active_ = nullptr;
};

// A 32-bit Galois shift register.
struct dob_random {
    std::uint32_t state = 1;
    std::uint32_t taps = 0xA3000000u;

    void reset() {
        state = 1;
        taps = 0xA3000000u;
    }
    std::uint32_t step() {
        const std::uint32_t low = state & 1u;
        state = (state >> 1) ^ (low != 0 ? taps : 0u);
        return state;
    }
    // The next state as a signed number scaled into [-1, 1).
    float draw() { return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(step())) * 4.656612875245797e-10); }
};

struct dob_world_state {
    record_pool<dob, dob_capacity> dobs;
    record_pool<trigger_zone, zone_capacity> zones;
    record_pool<trigger_action, trigger_action_capacity> actions;
    record_pool<flipbook_frame, flipbook_frame_capacity> frames;
    record_pool<progress_point, progress_point_capacity> points;
    action_queue queue;
    // Indexed by a zone action's own index in `actions`; written when the
    // action is made, so a reset leaves them.
    std::array<std::int16_t, trigger_counter_count> trigger_counters{};
    dob_random random;

    trigger_action* finishswap_triggers = nullptr;
    trigger_action* lastlap_triggers = nullptr;
    trigger_action* oddlap_triggers = nullptr;
    trigger_action* evenlap_triggers = nullptr;
    progress_point* progress_triggers = nullptr;  // ascending progress
    trigger_zone* trigger_zones = nullptr;
    dob* frame_dobs = nullptr;
    dob* locked_dobs = nullptr;  // under the game mutex
    // Set from the reset until the race frame first advances the dob clock.
    std::uint8_t clock_pending = 0;

    // The race cars' own dobs (made by the race car set-up).
    std::array<dob*, race_car_slots> car_view_dobs{};
    std::array<dob*, race_car_slots> car_body_dobs{};
    std::array<dob*, race_car_slots> car_flame_dob{};

    // Boxes of the "soundbox" dobs, in world axes, for the frame's sound
    // zones; never in the collision pool.
    std::array<collision_instance, sound_box_capacity> sound_box_records;
    std::array<const collision_instance*, sound_box_capacity> sound_boxes{};
    std::size_t sound_box_count = 0;

    // The scene the dobs' nodes are in (the process-wide one unless a load
    // named another).
    object_tree* tree = nullptr;

    bool pools_ready = false;
    // Shortages already logged this race (bit = dob_shortage).
    std::uint32_t shortages_logged = 0;
};

// The second game's one dob world.
dob_world_state& dob_world();

// Prepares every pool, list, the queue and the random generator for a new
// race. Takes the game mutex itself (the collision step may be reading the
// moving dobs), so callers must not hold it. Called by the track path
// set-up, the race car set-up, the second game's frame, and the world dob
// loader when the pools were never set up.
void reset_dob_pools();

// The dob of an index when it has been made this race, else null.
dob* taken_dob(std::size_t index);
std::uint16_t index_of(const dob& d);
// The scene of the dobs' nodes.
object_tree& dob_scene();

}  // namespace tvl
