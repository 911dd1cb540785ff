#include "games/ostrel/race/car_state_publication.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "games/ostrel/race/race_services.h"
#include "runtime/car_damage_bits.h"
#include "runtime/car_physics/car_index.h"
#include "runtime/car_physics/car_pose.h"
#include "runtime/car_physics/car_snapshot.h"
#include "runtime/car_physics/respawn_flight.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr float remote_horizon_s = 2.0f;

void put_u8(car_state_message& m, std::size_t at, std::uint8_t v) { m[at] = v; }
void put_u16(car_state_message& m, std::size_t at, std::uint16_t v) {
    m[at] = static_cast<std::uint8_t>(v);
    m[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put_u32(car_state_message& m, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) m[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_f32(car_state_message& m, std::size_t at, float v) { put_u32(m, at, std::bit_cast<std::uint32_t>(v)); }
void put_floats(car_state_message& m, std::size_t at, const float* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) put_f32(m, at + 4 * i, v[i]);
}

std::uint32_t swap_bits(std::uint32_t word, int a, int b, int width) {
    const std::uint32_t mask = (1u << width) - 1u;
    const std::uint32_t x = (word >> a ^ word >> b) & mask;
    return word ^ (x << a | x << b);
}

// The damage word as the car looks on a mirrored track: left and right swap.
std::uint32_t mirrored_damage(std::uint32_t d) {
    static constexpr int pairs[][2] = {{1, 2}, {7, 8}, {9, 10}, {16, 17}, {18, 19}, {24, 26}, {25, 27}, {28, 30}, {29, 31}};
    for (const auto& p : pairs) d = swap_bits(d, p[0], p[1], 1);
    return d;
}

std::uint32_t mirrored_control(std::uint32_t c) { return swap_bits(swap_bits(c, 10, 13, 3), 16, 19, 3); }

std::array<float, 4> swapped_sides(const std::array<float, 4>& v) { return {v[1], v[0], v[3], v[2]}; }

}  // namespace

car_state_message build_car_state_message(const car_state& car, std::uint16_t station, std::uint16_t car_number,
                                          bool mirrored) {
    car_state_message m{};
    vector3 velocity = car.snapshot_velocity;
    vector3 position = car.snapshot_position;
    quaternion q = car.snapshot_quaternion;
    std::uint32_t damage = car.snapshot_damage;
    std::uint32_t control = car.control_word;
    float steer = car.snapshot_steer_angle;
    std::array<float, 4> spin = car.snapshot_wheel_spin;
    std::array<float, 4> compression = car.view_compression;
    std::array<float, 4> compression_neg = car.snapshot_compression_neg;
    std::array<float, 4> compression_rate = car.snapshot_compression_rate;
    vector3 accel = car.snapshot_accel;
    vector3 ang_vel = car.snapshot_ang_vel;
    if (mirrored) {
        velocity[1] = -velocity[1];
        position[1] = -position[1];
        q[0] = -q[0];
        q[2] = -q[2];
        damage = mirrored_damage(damage);
        control = mirrored_control(control);
        steer = -steer;
        spin = swapped_sides(spin);
        compression = swapped_sides(compression);
        compression_neg = swapped_sides(compression_neg);
        compression_rate = swapped_sides(compression_rate);
        accel[1] = -accel[1];
        ang_vel[0] = -ang_vel[0];
        ang_vel[2] = -ang_vel[2];
    }
    put_u16(m, 16, station);
    put_u16(m, 18, car_number);
    put_floats(m, 24, velocity.data(), 3);
    put_floats(m, 36, position.data(), 3);
    put_floats(m, 48, q.data(), 4);
    put_u16(m, 64, static_cast<std::uint16_t>(car.snapshot_engine_torque));
    put_u16(m, 66, static_cast<std::uint16_t>(car.snapshot_tachometer));
    put_u32(m, 68, damage);
    put_u32(m, 72, control);
    put_f32(m, 76, steer);
    put_floats(m, 80, spin.data(), 4);
    put_floats(m, 96, compression.data(), 4);
    put_u32(m, 112, static_cast<std::uint32_t>(car.snapshot_time));
    put_u32(m, 116, static_cast<std::uint32_t>(static_cast<std::uint64_t>(car.snapshot_time) >> 32));
    put_f32(m, 120, car.snapshot_rate);
    put_floats(m, 124, compression_neg.data(), 4);
    put_floats(m, 140, compression_rate.data(), 4);
    put_floats(m, 156, accel.data(), 3);
    put_floats(m, 168, ang_vel.data(), 3);
    put_u8(m, 180, car.link_progress[0]);
    put_u8(m, 181, car.link_progress[1]);
    put_u8(m, 182, car.link_progress[2]);
    return m;
}

void publish_car_state(std::int16_t car_number, std::int64_t now_ticks) {
    // World objects (bit 15) publish through their own type's code.
    if (car_number < 0 || car_number >= static_cast<std::int16_t>(race_cars_used)) return;
    car_state& car = car_states[static_cast<std::size_t>(car_number)];
    take_car_snapshot(car, now_ticks, true);

    if (race_globals.solo_race.load() != 0) return;
    if (car_number != 0 && car.drone_flag == 0) return;
    if (race_globals.game_mode.load() == game_mode_linked_race) {
        const std::int64_t now_ms = game_time().now_ms.load();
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
    const std::size_t slot = n >= 0 && n < static_cast<std::int16_t>(race_cars_used) ? static_cast<std::size_t>(n) : 0;
    vector3& lift = ostrel_lift_points[slot];
    if (car.car_status == 0) {
        lift = respawn_lift_point(car.spawn_position, car.respawn_position);
        car.damage |= car_damage::hidden;
    }
    car.car_status = static_cast<std::int16_t>(car.car_status + 1);
    const std::int64_t t = game_time().now_ms.load() - car.respawn_start_time;
    const bool viewed = n >= 0 && n == race_globals.viewed_car.load();
    if (t > respawn_flight_ms) {
        car.car_status = -2;
        if (viewed || car.drone_flag != 0) car.respawning = 0;
        if (viewed && ostrel_services.set_respawn_camera != nullptr) ostrel_services.set_respawn_camera(false);
        return;
    }
    if (viewed && ostrel_services.set_respawn_camera != nullptr) ostrel_services.set_respawn_camera(true);
    car.damage &= ~car_damage::wrecked;
    place_on_respawn_flight(car, car.spawn_position, lift, t < 0 ? 0 : t);
    if (viewed && t < respawn_lift_ms && ostrel_services.scale_camera_impulse != nullptr)
        ostrel_services.scale_camera_impulse(1.0f - 2.0f * static_cast<float>(t) / static_cast<float>(respawn_flight_ms));
}

void extrapolate_remote_car(car_state& car, float t) {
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
        if (car.delta_steps > 0) {
            for (std::size_t i = 0; i < 4; ++i) car.snapshot_quaternion[i] += car.delta_quaternion[i];
            car.delta_steps = static_cast<std::int16_t>(car.delta_steps - 1);
        }
    }
    car.view_orientation = matrix_from_quaternion(car.snapshot_quaternion);
}

}  // namespace tvl
