#pragma once

#include <cstdint>

#include "input/sampled_inputs.h"
#include "runtime/steering_filter.h"

namespace tvl {

// The force the wheel gets while driving, from the car's aligning torque, a
// lag term with free play and low-passed damping; -1..1, mirrored on a
// mirrored track of the second game.
float drive_force(driving_state& state, const sampled_inputs& inputs, std::uint8_t game, bool mirrored);

// The player's car's steering feel as the drive force's torque input: its
// aligning torque plus a spring pulling the wheel back to the centre, as
// stiff as `centring` says (16 at full speed, 0 standing). A value that is
// not finite counts as none, so a faulty car step cannot leave the wheel's
// smoother stuck.
void take_steering_feel(driving_state& state, float steering_torque, float centring);

// The drive force starts over around the wheel where it stands: free play 32,
// damping 4, nothing accumulated (a race's start, a car put back on the road).
void recentre_drive_force(driving_state& state);

// Detent phases of a screen that lets the wheel pick one of n items.
enum detent_phase : std::int32_t { detent_start = 0, detent_running = 1, detent_stop = 2 };

// The hysteresis of the wheel choosers and the detent force: the stored
// half-zone moves to `zone` when it lies above `limit` (the chooser's highest
// item) or `zone` is two or more half-zones away; returns the stored zone.
std::int32_t move_wheel_zone(std::int32_t& stored, std::int32_t zone, std::int32_t limit);

// A notched force pulling the wheel to the nearest of n items spread over
// 1/span of the steering range; -1..1.
float detent_force(driving_state& state, std::int32_t phase, std::uint16_t n, std::int16_t limit, std::int16_t span,
                   std::int64_t now_ms, std::uint8_t game, bool mirrored);

// True once per push of the accelerator past two thirds of its travel, after
// it was released below about 6.6 percent.
bool accelerator_pressed(driving_state& state, const sampled_inputs& inputs);

// The wheel force of the race's finish modes: the filtered steering and its
// rate push back, at most 80/127.
float race_wheel_force(std::int16_t filtered_steering, float steering_rate, std::uint8_t game, bool mirrored);

// The same on the session's globals (current game, mirrored track, the
// simulation step's sampled inputs); the force functions store `wheel_force`.
std::int16_t filter_steering();
void compute_drive_force();
void compute_detent_force(std::int32_t phase, std::uint16_t n, std::int16_t limit, std::int16_t span);
bool accelerator_pressed();

}  // namespace tvl
