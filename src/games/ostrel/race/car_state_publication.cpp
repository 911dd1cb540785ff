/*
 * Turns a car's physics state into the message other cabinets draw it from, moves the cars
 * received that way between messages, and runs the flight that brings a car back to the road.
 * Publishing refreshes the car's snapshot first, then decides whether to send, and builds the
 * message from that snapshot. Lift points and countdown send times sit in per-car arrays, so the
 * flight and the send limit carry over from one step to the next.
 */
#include "games/ostrel/race/car_state_publication.h"

#include <cstddef>
#include <cstdint>

#include "games/ostrel/link/remote_car_record.h"
#include "games/ostrel/race/race_services.h"
#include "runtime/link/link_bytes.h"
#include "runtime/car_damage_bits.h"
#include "runtime/car_physics/car_index.h"
#include "runtime/car_physics/car_pose.h"
#include "runtime/car_physics/car_snapshot.h"
#include "runtime/car_physics/respawn_flight.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

// Limit on the rate-scaled time since the snapshot; beyond it the last velocity no longer moves a
// remote car.
constexpr float remote_horizon_s = 2.0f;

// Writes n floats back to back, little-endian and 4 bytes apart: three take 12 bytes, a quaternion
// 16. The caller must have that much room at the given place.
void put_floats(std::uint8_t* at, const float* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) store_le(at + 4 * i, v[i]);
}

}  // namespace

car_state_message build_car_state_message(const car_state& car, std::uint16_t station, std::uint16_t car_number,
                                          bool mirrored) {
    namespace at = car_state_field;
    // A copy, because mirroring rewrites fields in place and the car's own snapshot must stay as
    // it is. Torque, tachometer, time, rate and progress bytes are not part of the copy and are
    // written straight from the car.
    remote_car_record r;
    r.velocity = car.snapshot_velocity;
    r.position = car.snapshot_position;
    r.orientation = car.snapshot_quaternion;
    r.damage = car.snapshot_damage;
    r.control_word = car.control_word;
    r.steer_angle = car.snapshot_steer_angle;
    r.wheel_spin = car.snapshot_wheel_spin;
    r.compression = car.view_compression;
    r.compression_neg = car.snapshot_compression_neg;
    r.compression_rate = car.snapshot_compression_rate;
    r.acceleration = car.snapshot_accel;
    r.angular_velocity = car.snapshot_ang_vel;
    if (mirrored) mirror_remote_car_fields(r);

    // Zeroed first, so bytes that no field below fills go out as 0.
    car_state_message m{};
    std::uint8_t* d = m.data();
    store_le(d + at::station_at, station);
    store_le(d + at::car_at, car_number);
    put_floats(d + at::velocity_at, r.velocity.data(), 3);
    put_floats(d + at::position_at, r.position.data(), 3);
    put_floats(d + at::quaternion_at, r.orientation.data(), 4);
    store_le(d + at::engine_at, car.snapshot_engine_torque);
    store_le(d + at::engine_at + 2, car.snapshot_tachometer);
    store_le(d + at::damage_at, r.damage);
    store_le(d + at::control_at, r.control_word);
    store_le(d + at::steer_at, r.steer_angle);
    put_floats(d + at::wheel_spin_at, r.wheel_spin.data(), 4);
    put_floats(d + at::compression_at, r.compression.data(), 4);
    store_le(d + at::time_at, car.snapshot_time);
    store_le(d + at::rate_at, car.snapshot_rate);
    put_floats(d + at::compression_neg_at, r.compression_neg.data(), 4);
    put_floats(d + at::compression_rate_at, r.compression_rate.data(), 4);
    put_floats(d + at::acceleration_at, r.acceleration.data(), 3);
    put_floats(d + at::angular_velocity_at, r.angular_velocity.data(), 3);
    d[at::checkpoint_at] = car.link_progress[0];
    d[at::lap_at] = car.link_progress[1];
    d[at::lap_wrap_at] = car.link_progress[2];
    return m;
}

void publish_car_state(std::int16_t car_number, std::int64_t now_ticks) {
    // World objects (bit 15) publish through their own type's code.
    if (car_number < 0 || car_number >= static_cast<std::int16_t>(race_cars_used)) return;
    car_state& car = car_states[static_cast<std::size_t>(car_number)];
    // Comes before the send checks, so a solo race, or a car that is not sent from here, still
    // gets a fresh snapshot.
    take_car_snapshot(car, now_ticks, true);

    if (race_globals.solo_race.load() != 0) return;
    if (car_number != 0 && car.drone_flag == 0) return;
    if (race_globals.game_mode.load() == game_mode_linked_race) {
        const std::int64_t now_ms = game_time().now_ms.load();
        // The limit runs per car, and 0 means nothing sent yet, so a first call passes at once.
        // After a send at 1000 ms, calls up to 1124 ms return here and one at 1125 ms sends again.
        std::int64_t& last = ostrel_countdown_sent_ms[static_cast<std::size_t>(car_number)];
        if (last != 0 && now_ms - last < countdown_publish_ms) return;
        last = now_ms;
    }
    if (ostrel_services.link_send == nullptr) return;
    const car_state_message m = build_car_state_message(car, ostrel_flags.own_station.load(),
                                                        static_cast<std::uint16_t>(car_number),
                                                        race_globals.mirrored_track.load() != 0);
    ostrel_services.link_send(m, car_state_message_id);
}

void fly_to_respawn(car_state& car) {
    const std::int16_t n = race_car_index(car);
    // A record outside the race cars uses entry 0, which keeps the index in range.
    const std::size_t slot = n >= 0 && n < static_cast<std::int16_t>(race_cars_used) ? static_cast<std::size_t>(n) : 0;
    vector3& lift = ostrel_lift_points[slot];
    // Done on the flight's first step only: the increment below takes the status off 0, so later
    // steps reuse the stored lift point.
    if (car.car_status == 0) {
        lift = respawn_lift_point(car.spawn_position, car.respawn_position);
        car.damage |= car_damage::hidden;
    }
    car.car_status = static_cast<std::int16_t>(car.car_status + 1);
    const std::int64_t t = game_time().now_ms.load() - car.respawn_start_time;
    const bool viewed = n >= 0 && n == race_globals.viewed_car.load();
    if (t > respawn_flight_ms) {
        // A negative status ends the flight, since step_ostrel_car calls this only for 0 and up.
        // The respawning flag is cleared here just for the viewed car and for drones.
        car.car_status = -2;
        if (viewed || car.drone_flag != 0) car.respawning = 0;
        if (viewed && ostrel_services.set_respawn_camera != nullptr) ostrel_services.set_respawn_camera(false);
        return;
    }
    if (viewed && ostrel_services.set_respawn_camera != nullptr) ostrel_services.set_respawn_camera(true);
    car.damage &= ~car_damage::wrecked;
    place_on_respawn_flight(car, car.spawn_position, lift, t < 0 ? 0 : t);
    // The factor falls evenly from 1 at the start, to 0.5 after a quarter of the flight time, and
    // is no longer applied once the lift time is over.
    if (viewed && t < respawn_lift_ms && ostrel_services.scale_camera_impulse != nullptr)
        ostrel_services.scale_camera_impulse(1.0f - 2.0f * static_cast<float>(t) / static_cast<float>(respawn_flight_ms));
}

void extrapolate_remote_car(car_state& car, float t) {
    // With x at 100 and a velocity of 30, the car is drawn at 115 after 0.5 s; past 2 s it stays
    // at 160 with no velocity and at a fixed height.
    if (t > remote_horizon_s) {
        car.view_velocity = {};
        car.view_position = {car.snapshot_position[0] + remote_horizon_s * car.snapshot_velocity[0],
                             car.snapshot_position[1] + remote_horizon_s * car.snapshot_velocity[1],
                             respawn_snapshot_z};
        car.delta_steps = 0;
    } else {
        car.view_velocity = car.snapshot_velocity;
        for (std::size_t a = 0; a < 3; ++a)
            car.view_position[a] = car.snapshot_position[a] + car.snapshot_velocity[a] * t;
        // The turn is spread over calls, not over time: each adds one delta to the stored
        // quaternion until delta_steps runs out, so this changes the snapshot itself.
        if (car.delta_steps > 0) {
            for (std::size_t i = 0; i < 4; ++i) car.snapshot_quaternion[i] += car.delta_quaternion[i];
            car.delta_steps = static_cast<std::int16_t>(car.delta_steps - 1);
        }
    }
    car.view_orientation = matrix_from_quaternion(car.snapshot_quaternion);
}

}  // namespace tvl
