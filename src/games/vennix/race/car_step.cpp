/*
 * Advances a race car by one period and decides when its state is snapshotted for the link. The
 * sign of car_status picks the path: zero or above runs the respawn flight, below zero the car
 * model. The model's result is then compared with the view pose that step_car_flight extrapolates
 * from the last snapshot, so that extrapolation has to run before the step for the drift test to
 * be current. Flight points and send times persist per car in vennix_step_states.
 */
#include "games/vennix/race/car_step.h"

#include <cmath>

#include "games/vennix/race/car_model.h"
#include "games/vennix/race/car_record.h"
#include "games/vennix/race/race_services.h"
#include "runtime/car_damage_bits.h"
#include "runtime/car_physics/car_index.h"
#include "runtime/car_physics/car_model.h"
#include "runtime/car_physics/car_pose.h"
#include "runtime/car_physics/car_time_step.h"
#include "runtime/car_physics/car_snapshot.h"
#include "runtime/car_physics/published_progress.h"
#include "runtime/car_physics/respawn_flight.h"
#include "runtime/drones/follow_drone_path.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/wheel_forces.h"

namespace tvl {

namespace {

// A quarter unit squared, so drift is compared without taking a root.
constexpr float drift_squared = 0.0625f;
constexpr std::int32_t tachometer_drift = 200;
constexpr float flight_horizon_s = 2.0f;

float distance_squared(const vector3& a, const vector3& b) {
    float d2 = 0.0f;
    for (std::size_t i = 0; i < 3; ++i) d2 += (a[i] - b[i]) * (a[i] - b[i]);
    return d2;
}

vennix_car_step_state* step_state_of(const car_state& car) {
    const std::int16_t n = race_car_index(car);
    if (n < 0 || n >= static_cast<std::int16_t>(race_cars_used)) return nullptr;
    return &vennix_step_states[static_cast<std::size_t>(n)];
}

bool is_viewed(const car_state& car) { return race_car_index(car) == race_globals.viewed_car.load(); }

void set_lamp(bool lit) {
    if (vennix_services.set_lamp != nullptr) vennix_services.set_lamp(respawn_lamp, lit);
}

}  // namespace

void snapshot_car_state(car_state& car, std::int64_t ticks) {
    take_car_snapshot(car, ticks, false);
    car.delta_quaternion = {};
    if (race_globals.solo_race.load() != 0) return;
    const std::int16_t n = race_car_index(car);
    // A car that is neither car 0 nor a drone keeps its local snapshot but sends no record.
    if (n != 0 && car.drone_flag == 0) return;
    const auto slot = static_cast<std::size_t>(car.participant_slot);
    const std::uint8_t station =
        car.participant_slot >= 0 && slot < vennix_flags.slot_station_number.size() ? vennix_flags.slot_station_number[slot].load() : 0;
    // Every car is packed into the same outgoing buffer, so the next call overwrites this record.
    fill_car_record(vennix_outgoing_car_record, car, station, published_progress_of(n >= 0 ? static_cast<std::size_t>(n) : race_record_count));
    if (vennix_services.car_record_ready != nullptr) vennix_services.car_record_ready(vennix_outgoing_car_record);
}

void animate_car_respawn(car_state& car) {
    vennix_car_step_state* state = step_state_of(car);
    vennix_car_step_state scratch;
    if (state == nullptr) state = &scratch;
    const bool viewed = is_viewed(car);
    // Status 0 marks the first frame only, as the increment below moves it on. The start and lift
    // points are fixed here because later frames overwrite car.position while flying between them.
    if (car.car_status == 0) {
        if (race_globals.demo_race_active.load() == 0 && vennix_services.stop_engine_voice != nullptr)
            vennix_services.stop_engine_voice(race_car_index(car));
        state->flight_start = car.position;
        state->lift_point = respawn_lift_point(car.position, car.respawn_position);
        car.damage |= car_damage::hidden;
    }
    car.car_status = static_cast<std::int16_t>(car.car_status + 1);
    const std::int64_t t = game_time().now_ms.load() - car.respawn_start_time;
    if (t > respawn_flight_ms) {
        // The flight ends in the waiting status -2, not in racing, so release_waiting_cars still
        // has to let the car go.
        car.car_status = -2;
        if (viewed || car.drone_flag != 0) car.respawning = 0;
        if (viewed) set_lamp(false);
        return;
    }
    if (viewed) set_lamp(true);
    car.damage &= ~car_damage::wrecked;
    place_on_respawn_flight(car, state->flight_start, state->lift_point, t < 0 ? 0 : t);
    if (viewed && t < respawn_lift_ms) {
        const float tt = static_cast<float>(t < 0 ? 0 : t);
        // The factor falls from 1 at the start to 0.75 at a quarter of the flight time. It
        // multiplies the already reduced velocity each frame, so the slowdown compounds.
        const float keep = 1.0f - 4.0f * tt * tt / static_cast<float>(respawn_flight_ms * respawn_flight_ms);
        for (float& v : car.velocity) {
            v *= keep;
            if (std::fabs(v) < 0.01f) v = 0.0f;
        }
    }
}

void step_car_flight(car_state& car, float seconds) {
    // Past the two-second horizon the car is parked: with a snapshot velocity of 10 it stays 20
    // units on, at a fixed height and with no velocity, instead of running on without limit.
    if (seconds > flight_horizon_s) {
        car.view_velocity = {};
        car.view_position = {car.snapshot_position[0] + flight_horizon_s * car.snapshot_velocity[0],
                             car.snapshot_position[1] + flight_horizon_s * car.snapshot_velocity[1],
                             respawn_snapshot_z};
        car.delta_quaternion = {};
        car.delta_steps = 0;
    } else {
        car.view_velocity = car.snapshot_velocity;
        const bool racing = race_globals.game_mode.load() == game_mode_race;
        for (std::size_t a = 0; a < 3; ++a) {
            float p = car.snapshot_position[a] + car.snapshot_velocity[a] * seconds;
            // With velocity 10 and acceleration 2, one second gives 10 + 1 = 11 units in a race
            // and 10 otherwise.
            if (racing) p += 0.5f * car.snapshot_accel[a] * seconds * seconds;
            car.view_position[a] = p;
        }
        // The rotation correction is spread over calls, not seconds: each call adds one delta to
        // the snapshot quaternion itself until the steps run out.
        if (car.delta_steps > 0) {
            car.delta_steps = static_cast<std::int16_t>(car.delta_steps - 1);
            for (std::size_t i = 0; i < 4; ++i) car.snapshot_quaternion[i] += car.delta_quaternion[i];
        }
    }
    car.view_orientation = matrix_from_quaternion(car.snapshot_quaternion);
}

void step_vennix_car(std::int16_t car_number, std::int64_t ticks) {
    if (car_number < 0 || car_number >= static_cast<std::int16_t>(race_cars_used)) return;
    car_state& car = car_states[static_cast<std::size_t>(car_number)];
    vennix_car_step_state& state = vennix_step_states[static_cast<std::size_t>(car_number)];
    // Comes before the status checks, so the time step is also taken for flying and inactive cars.
    take_time_step(car, ticks);
    const bool racing = race_globals.game_mode.load() == game_mode_race;

    if (car.car_status >= 0) {
        // Must precede the animation, which raises the status and moves the car onto its flight
        // path.
        if (car.car_status == 0) snapshot_car_state(car, ticks);
        animate_car_respawn(car);
        // The return below skips the racing path's call, so car 0's drive force is computed here
        // during the flight.
        if (car_number == 0 && racing) compute_drive_force();
        return;
    }
    if (car.active == 0) return;
    // The car runs racing again: its placement is over.
    if (car.placement_pending != 0 && car.car_status == -1) {
        car.placement_pending = 0;
        car.placement_done = 1;
    }

    if (car_number != 0) {
        follow_drone_path(car);
        vennix_car_model_step(car);
    } else {
        compute_steering_feel(car);
        vennix_car_model_step(car);
        if (racing) compute_drive_force();
    }

    // The status was negative before the model ran, so zero here means a respawn began within this
    // step; it is snapshotted without waiting for the drift test.
    if (car.car_status == 0) {
        snapshot_car_state(car, ticks);
        return;
    }
    if (car.car_status > 0) return;

    const std::int64_t now_ms = game_time().now_ms.load();
    bool moved = now_ms - state.last_moved_ms > still_snapshot_ms;
    if (!moved) {
        // A tachometer difference above 200 contributes the whole threshold, so the position test
        // passes even at zero distance. Otherwise the car must be at least 0.25 units off in
        // position, or more than 0.25 off in velocity.
        const float p = std::abs(static_cast<std::int32_t>(car.snapshot_tachometer) - car.tachometer) > tachometer_drift
                            ? drift_squared
                            : 0.0f;
        moved = p + distance_squared(car.position, car.view_position) >= drift_squared ||
                p + distance_squared(car.world_velocity, car.view_velocity) > drift_squared;
    }
    if (moved) {
        ++state.moved;
        state.last_moved_ms = now_ms;
        snapshot_car_state(car, ticks);
    } else {
        ++state.still;
    }
}

void handle_race_button(std::uint8_t options, car_state& car) {
    if (game_time().now_ms.load() - vennix_flags.race_start_ms.load() < reset_allowed_after_ms) return;
    car.damage &= ~car_damage::impact_levels;
    if ((options & 1u) != 0 && vennix_services.play_sound_cue != nullptr) vennix_services.play_sound_cue(reset_cue);
    const auto slot = static_cast<std::size_t>(car.player_slot);
    // An invalid player slot drops only the request; the repair and cue have already happened.
    if (car.player_slot >= 0 && slot < player_race_states.size()) player_race_states[slot].reset_requested = 1;
}

}  // namespace tvl
