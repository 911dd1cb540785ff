#include "games/ostrel/race/car_step_hooks.h"

#include "games/ostrel/race/car_state_publication.h"
#include "games/ostrel/race/car_tick.h"
#include "runtime/car_physics/car_snapshot.h"
#include "runtime/car_state.h"
#include "runtime/game_math.h"
#include "runtime/player_inputs.h"
#include "runtime/vector_ops.h"

namespace tvl {

namespace {

// A car another cabinet drives: not this cabinet's own car 0, and no drone
// this cabinet runs. (Car 0 is a player's car too, but its pose is its own.)
bool driven_elsewhere(std::size_t i, const car_state& car) { return i != 0 && car.drone_flag == 0; }

// The odometers count the period's time: a drone stepped every fourth period
// (with a four times longer step) must not count four times.
constexpr float period_seconds = 0.005f;

}  // namespace

void ostrel_car_step_hooks::update_car_speeds() {
    for (std::size_t i = 0; i < race_cars_used; ++i) {
        car_state& car = car_states[i];
        if (driven_elsewhere(i, car)) {
            car.speed = length(car.view_velocity);
            car.speedometer = road_speed_mph(car.snapshot_wheel_spin[2], car.snapshot_wheel_spin[3]);
        }
        car.odometer = advance_distance(car.odometer, car.speedometer, period_seconds);
    }
}

void ostrel_car_step_hooks::fly_remote_cars(std::int64_t ticks) {
    for (std::size_t i = 0; i < race_cars_used; ++i) {
        car_state& car = car_states[i];
        if (car.joined == 0 || !driven_elsewhere(i, car)) continue;
        extrapolate_remote_car(car, seconds_since_snapshot(car, ticks));
    }
}

void ostrel_car_step_hooks::set_player_inputs(const sampled_inputs& inputs, std::int16_t filtered_steering,
                                              bool race_mode) {
    apply_player_inputs(inputs, filtered_steering, race_mode);
}

void ostrel_car_step_hooks::step_player_car(std::int64_t ticks) { step_ostrel_car(0, ticks); }

void ostrel_car_step_hooks::step_drone(std::int16_t car, std::int64_t ticks) { step_ostrel_car(car, ticks); }

}  // namespace tvl
