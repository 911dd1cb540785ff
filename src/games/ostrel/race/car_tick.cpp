/*
 * Advances one car by one step and decides whether its state goes out on the link, and puts a
 * car's physics into its start state. A step takes one of two paths by car_status: 0 and up flies
 * the car back to the road, a negative value drives it. Car 0 alone adds sounds and wheel force.
 */
#include "games/ostrel/race/car_tick.h"

#include <algorithm>

#include "games/ostrel/cars/ostrel_car_data.h"
#include "games/ostrel/race/car_collision_step.h"
#include "games/ostrel/race/car_state_publication.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/race/vehicle_dynamics.h"
#include "runtime/car_physics/car_model.h"
#include "runtime/car_physics/car_pose.h"
#include "runtime/car_physics/car_time_step.h"
#include "runtime/car_physics/engine_torque.h"
#include "runtime/car_setup.h"
#include "runtime/drones/follow_drone_path.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"
#include "runtime/wheel_forces.h"

namespace tvl {

namespace {

// Compared with a squared distance, which saves the square root: 0.2 ft off gives 0.04 and counts
// as still, 0.3 ft gives 0.09 and does not.
constexpr float still_distance_squared = 0.0625f;  // 0.25 ft

void car_sounds(std::int32_t mode) {
    if (ostrel_services.update_car_sounds != nullptr) ostrel_services.update_car_sounds(mode, 0);
}

bool near_drawn_pose(const car_state& car) {
    float d2 = 0.0f;
    for (std::size_t a = 0; a < 3; ++a) {
        const float d = car.view_position[a] - car.position[a];
        d2 += d * d;
    }
    return d2 < still_distance_squared;
}

}  // namespace

void step_ostrel_car(std::int16_t car_number, std::int64_t now_ticks) {
    if (car_number < 0 || car_number >= static_cast<std::int16_t>(race_cars_used)) return;
    car_state& car = car_states[static_cast<std::size_t>(car_number)];
    take_time_step(car, now_ticks);
    const bool racing_mode = race_globals.game_mode.load() == game_mode_race;

    if (car.car_status >= 0) {
        // Must come before fly_to_respawn, which raises the status from 0 and hides the car; later
        // flight steps publish nothing.
        if (car.car_status == 0) publish_car_state(car_number, now_ticks);
        fly_to_respawn(car);
        if (car_number == 0) {
            car_sounds(0);
            if (racing_mode) compute_drive_force();
        }
        return;
    }
    if (car.active == 0) return;

    if (car_number == 0) {
        vehicle_dynamics_update(car);
        car_sounds(1);
        if (racing_mode) compute_drive_force();
    } else {
        follow_drone_path(car);
        vehicle_dynamics_update(car);
    }

    // The status was negative on entry, so 0 here means this very step changed it; that goes out
    // without the still-car limit.
    if (car.car_status == 0) {
        publish_car_state(car_number, now_ticks);
    } else if (car.car_status < 0) {
        car_publication_counts& counts = ostrel_publication_counts[static_cast<std::size_t>(car_number)];
        const std::int64_t now_ms = game_time().now_ms.load();
        // Both conditions are needed to skip: a car away from its drawn pose publishes on every
        // step. A skip also leaves the snapshot unrefreshed, because publish_car_state takes it.
        if (now_ms - counts.last_sent_ms <= still_car_publish_ms && near_drawn_pose(car)) {
            ++counts.skipped;
        } else {
            ++counts.sent;
            counts.last_sent_ms = now_ms;
            publish_car_state(car_number, now_ticks);
        }
    }
}

void reset_car_physics(car_state& car) {
    reset_car_motion(car);

    // Brought into 0-3 before it selects the parameters: -1 becomes 0, 5 becomes 1.
    car.car_variant = car.car_variant <= 0 ? 0 : static_cast<std::int16_t>(car.car_variant & 3);
    init_car_dynamics(car, ostrel_variant_parameters(car.car_variant), ostrel_car_data());

    reset_car_controls_and_contacts(car);
    car.road_node = {0, 0, 0, 0};

    if (ostrel_services.set_engine_volumes != nullptr) ostrel_services.set_engine_volumes(car.player_slot);
    if (car.player_slot == 0 && ostrel_services.reset_impact_sounds != nullptr) ostrel_services.reset_impact_sounds();

    // One pass over the freshly reset state, so it has to stay after all the resets above.
    step_car_collision(car);
    integrate_car_pose(car);
    update_car_gauges(car);
}

}  // namespace tvl
