#include "games/vennix/race/car_step_hooks.h"

#include "games/vennix/race/car_skid_sounds.h"
#include "games/vennix/race/car_step.h"
#include "runtime/car_physics/car_snapshot.h"
#include "runtime/car_state.h"
#include "runtime/game_math.h"
#include "runtime/player_inputs.h"
#include "runtime/vector_ops.h"

namespace tvl {

namespace {

// One period of the second game; a drone stepped in turns must not count
// its longer steps more than once.
constexpr float vennix_period_seconds = 0.004f;

}  // namespace

void vennix_car_step_hooks::update_car_speeds() {
    for (std::size_t i = 0; i < race_cars_used; ++i) {
        car_state& car = car_states[i];
        if (i != 0 && car.drone_flag == 0) {
            car.speed = length(car.view_velocity);
            car.speedometer = road_speed_mph(car.snapshot_wheel_spin[2], car.snapshot_wheel_spin[3]);
        }
        car.odometer = advance_distance(car.odometer, car.speedometer, vennix_period_seconds);
    }
}

void vennix_car_step_hooks::fly_remote_cars(std::int64_t ticks) {
    for (std::size_t i = 0; i < race_cars_used; ++i) {
        car_state& car = car_states[i];
        if (car.joined == 0) continue;
        step_car_flight(car, seconds_since_snapshot(car, ticks));
    }
}

void vennix_car_step_hooks::set_player_inputs(const sampled_inputs& inputs, std::int16_t filtered_steering,
                                              bool race_mode) {
    apply_player_inputs(inputs, filtered_steering, race_mode);
}

void vennix_car_step_hooks::step_player_car(std::int64_t ticks) { step_vennix_car(0, ticks); }

// Each drone's tyres squeal, and lay marks and dust, as it is stepped.
void vennix_car_step_hooks::step_drone(std::int16_t car, std::int64_t ticks) {
    step_vennix_car(car, ticks);
    update_vennix_car_skid_sounds(car);
}

}  // namespace tvl
