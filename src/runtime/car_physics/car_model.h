#pragma once

#include <cstdint>

#include "runtime/car_state.h"

namespace tvl {

// What one car model step needs beyond the car itself: the game (its
// branches), the game's collision step and the race state it reads. The
// games' entries (vehicle_dynamics_update, vennix_car_model_step) fill it
// from their globals.
struct car_model_context {
    std::uint8_t game = 1;  // 1 first game, 2 second game
    void (*collision_step)(car_state& car) = nullptr;
    std::uint16_t game_mode = 0;
    std::int64_t now_ms = 0;
    std::int16_t car_number = 0;
    std::int16_t local_player_slot = 0;
    bool finished = false;         // the car's player has finished: brought to rest
    bool race_stopping = false;    // race time out or race aborted: brought to rest slower
    bool crash_immunity = false;   // the local player's car (player slot 0) never crashes
    bool contact_crash = false;    // any car contact crashes the car
    // Second game: car 0's sampled clutch pedal (the airborne lift control)
    // and the time the engine started (0: not set).
    float clutch_analog = 0.0f;
    std::int64_t engine_start_ms = 0;
};

// The countdown mode, in which every car is held.
inline constexpr std::uint16_t countdown_game_mode = 14;

// One tick of one car of either game, by `car.dt_input`: pedals and
// steering, crash and flip rules, gearbox, clutch and engine, the collision
// step, wheel frames and tyre forces, body forces and torques, integration
// and the gauges. Allocates nothing, takes no lock, never throws.
void step_car_model(car_state& car, const car_model_context& context);

// The steering feel for the force feedback from the front tyre forces:
// aligning torque (softened while crashed or just started), centring and
// damping by speed.
void compute_steering_feel(car_state& car);

// The gauges from the car's motion: `speedometer` (mph) from the rear
// wheels' rim speeds, `tachometer` 0.9 x the engine's rpm, held to 16 bits.
void update_car_gauges(car_state& car);

// The first game's brake scale by wheel spin: full above 10 rad/s either way,
// a linear ramp below, and a fifth while nearly still.
float brake_spin_factor(float spin);

}  // namespace tvl
