/*
 * Copies a car's live state into its snapshot fields as of one tick count. The flags and surface
 * kinds are packed into one control word and the engine torque is narrowed to 16 bits on the way.
 * The stored time stamp and rate are what seconds_since_snapshot later measures from.
 */
#include "runtime/car_physics/car_snapshot.h"

#include <algorithm>
#include <cmath>

#include "runtime/saturating_math.h"

namespace tvl {

namespace {

// Lower rates are raised to this: -25 is stored as -10, while positive rates pass unchanged.
constexpr float least_compression_rate = -10.0f;

}  // namespace

std::uint32_t car_control_word(const car_state& car, bool with_setup) {
    std::uint32_t w = static_cast<std::uint32_t>(car.car_type) & 0xFu;
    if (with_setup) w |= (static_cast<std::uint32_t>(car.car_setup) & 7u) << 4;
    if (car.collisions_on != 0) w |= 1u << 8;
    if (car.respawning != 0) w |= 1u << 9;
    // Wheel 0 lands in bits 19-21 and wheel 3 in bits 10-12. The mask keeps a large kind out of
    // its neighbour's bits.
    for (std::size_t i = 0; i < 4; ++i) w |= (static_cast<std::uint32_t>(car.surface_kind[i]) & 7u) << (19 - 3 * i);
    return w;
}

std::int16_t saturate_engine_word(float value) {
    // NaN would pass through the clamp, and converting it to an integer is undefined.
    if (std::isnan(value)) return 0;
    return static_cast<std::int16_t>(std::clamp(value, -32768.0f, 32767.0f));
}

void take_car_snapshot(car_state& car, std::int64_t ticks, bool with_setup) {
    car.snapshot_time = ticks;
    car.snapshot_rate = car.rate;
    car.snapshot_accel = car.world_accel;
    car.snapshot_velocity = car.world_velocity;
    car.snapshot_position = car.position;
    car.snapshot_ang_vel = car.ang_vel;
    car.snapshot_orientation = car.orientation.matrix;
    car.view_orientation = car.orientation.matrix;
    car.snapshot_compression_neg = car.compression_neg;
    for (std::size_t i = 0; i < 4; ++i)
        car.snapshot_compression_rate[i] = std::max(car.compression_rate[i], least_compression_rate);
    matrix_to_quaternion(car.orientation.matrix, car.snapshot_quaternion);
    car.snapshot_engine_torque = saturate_engine_word(car.engine_torque);
    car.snapshot_tachometer = car.tachometer;
    car.snapshot_steer_angle = car.steer_angle;
    for (std::size_t i = 0; i < 4; ++i) car.snapshot_wheel_spin[i] = car.wheel[i].spin_rate;
    car.view_compression = car.compression;
    car.control_word = car_control_word(car, with_setup);
    car.snapshot_damage = car.damage;
    // This has to follow the copies above, because it overwrites them. The live motion stays
    // untouched, and x and y of the snapshot position are kept.
    if (car.car_status >= 0) {
        car.snapshot_accel = {};
        car.snapshot_velocity = {};
        car.snapshot_ang_vel = {};
        car.snapshot_compression_rate = {};
        car.snapshot_position[2] = respawn_snapshot_z;
    }
}

// 100000 ticks at rate 1.5 give 1.5 s, and a stamp later than `ticks` gives a negative time.
float seconds_since_snapshot(const car_state& car, std::int64_t ticks) {
    // The snapshot's time stamp came from the car's cabinet: any value.
    return static_cast<float>(static_cast<double>(saturating_sub(ticks, car.snapshot_time)) * 1e-5 *
                              car.snapshot_rate);
}

}  // namespace tvl
