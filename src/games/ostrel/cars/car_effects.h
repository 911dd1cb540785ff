#pragma once

#include <array>
#include <cstdint>

#include "runtime/game_math.h"
#include "runtime/player_race_state.h"

namespace tvl {

class fading_quads;

// A wheel's skid mark being laid: the segment (a node of the skid fades,
// -1 none), where it starts and where the wheel last was (drawing axes).
struct skid_track {
    std::int32_t segment = -1;
    vector3 start{};
    vector3 last{};
};

// The first game's car effects beside the effect slots of the player
// records: the skid marks of every wheel and the pool their segments come
// from (the flow's fading quads, which fade a finished segment out). Main
// thread.
struct ostrel_effects_state {
    fading_quads* skid_fades = nullptr;
    std::array<std::array<skid_track, 4>, 8> skids{};
    std::uint32_t frame_counter = 0;
};

inline ostrel_effects_state ostrel_effects;

// The effect slots of a player's car (0-11): brake lights, exhaust flames
// (not in a demo race), wheels, panels, wheel details and body, each node shown.
void attach_car_effects(std::int32_t slot);
// One frame of a car's effects: every slot's callback, then the puffs and
// skid marks its damage word asks for.
void ostrel_update_car_effects(std::int32_t slot, std::int64_t now_ms);
// The race's crash effect: the explosion flip-book on the car's blast node,
// in a free effect slot. False when no slot is free.
bool start_car_explosion(std::int32_t slot, std::int64_t now_ms);
// The car's shadow in a free effect slot with a world quad of its own. False
// when no slot or quad is free.
bool attach_car_shadow(std::int32_t slot, std::int64_t now_ms);
void update_car_shadow(car_effect_slot& effect, int active);
// The ring of 48 puff nodes of a race car (0-7) and its hidden marker node.
void create_puff_nodes(std::int32_t slot);
// A puff of dust, spray or smoke at a wheel (kind 4: dark smoke at the car)
// from the effect pool; nothing when the pool is empty or the car is too slow.
bool spawn_wheel_puff(std::int32_t slot, std::int32_t wheel, std::int32_t kind, bool short_lived, std::int64_t now_ms);
void update_skid_mark(std::int32_t slot, std::int32_t wheel, bool on, std::int64_t now_ms);

// Every frame, after the screen elements: the scene's animations advance.
void run_live_effects(std::int64_t now_ms);
// Every animation ends, the skid marks are forgotten and the segment pool built anew.
void release_race_effects();
// The car of a slot let go at the race's end: its effect slots released (or
// their nodes hidden) and its body hidden.
void release_car_effects(std::int32_t slot);

}  // namespace tvl
