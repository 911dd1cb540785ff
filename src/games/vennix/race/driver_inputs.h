#pragma once

#include <cstdint>

namespace tvl {

struct car_state;
struct sampled_inputs;

// The local player's controls on their way to car 0. Each race frame the
// race view stages them into vennix_driver from what the rest of the game
// keeps: the pedals the simulation thread sampled, the pedals the pedal
// watch replaced, the gear the frame selected, the race's gearbox word (which
// the car model clears when the player shifts out of automatic) and the
// engines' start, from which the clutch ramps in. Main thread, game mutex
// held (the simulation thread writes the samples and reads the car).
void stage_driver_inputs(const sampled_inputs& pedals);

// The staged controls into one car: a car other than the local player's
// gets automatic and no pedals; the local one its clutch (ramped in after
// the engines' start), gear or automatic, and brake; reverse held asks for
// reverse gear below 40 units per second and brakes fully above.
void apply_driver_controls(std::uint32_t held, car_state& car, std::int64_t now_ms);

// Car 0 takes the staged controls while it races (on the track, stepped,
// not waiting at the start nor flying to a respawn, which take theirs when
// they are released).
void drive_player_car(std::uint32_t held, std::int64_t now_ms);

}  // namespace tvl
