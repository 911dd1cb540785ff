/*
 * Packs one car's snapshot into fixed byte offsets of a link record. Multi-byte values go through
 * one writer that puts the lowest byte first, so the layout does not depend on the host's byte
 * order. Values bound for signed sixteen-bit fields from floats are clamped and truncated before
 * the cast, with NaN stored as zero.
 */
#include "games/vennix/race/car_record.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tvl {

namespace {

constexpr double field_limit = 127.0;
constexpr float accel_limit = 120.0f;

void put(car_record& r, std::size_t at, std::uint64_t v, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) r[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_f32(car_record& r, std::size_t at, float v) { put(r, at, std::bit_cast<std::uint32_t>(v), 4); }
void put_i16(car_record& r, std::size_t at, std::int16_t v) { put(r, at, static_cast<std::uint16_t>(v), 2); }

// A part of 1.0 becomes 4096 and -0.5 becomes -2048. The clamp precedes the cast because
// converting an out-of-range double to an integer is undefined.
std::int16_t pack_quaternion_part(float value) {
    const double scaled = static_cast<double>(value) * 4096.0;
    if (std::isnan(scaled)) return 0;
    return static_cast<std::int16_t>(std::clamp(std::trunc(scaled), -32768.0, 32767.0));
}

}  // namespace

std::int16_t pack_record_value(double value) {
    if (std::isnan(value)) return 0;
    // Clamping first keeps the product within 32512, which fits the field: 1.5 becomes 384.
    const double held = std::clamp(value, -field_limit, field_limit);
    return static_cast<std::int16_t>(std::trunc(held * 256.0));
}

void fill_car_record(car_record& r, const car_state& car, std::uint8_t station, float progress) {
    put(r, 16, car_record_size, 2);
    r[18] = car_record_kind;
    r[19] = station;
    put(r, 24, static_cast<std::uint64_t>(car.snapshot_time), 8);
    put_f32(r, 32, car.snapshot_rate);
    put_f32(r, 36, progress);
    for (std::size_t a = 0; a < 3; ++a) {
        put_f32(r, 40 + 4 * a, car.snapshot_position[a]);
        put_f32(r, 52 + 4 * a, car.snapshot_velocity[a]);
        const float accel = car.snapshot_accel[a];
        // NaN is tested apart because a clamp would let it through.
        put_f32(r, 64 + 4 * a, std::isnan(accel) ? 0.0f : std::clamp(accel, -accel_limit, accel_limit));
    }
    put(r, 76, car.control_word, 4);
    put(r, 80, car.snapshot_damage, 4);
    put_i16(r, 84, car.snapshot_engine_torque);
    put_i16(r, 86, car.snapshot_tachometer);
    for (std::size_t a = 0; a < 3; ++a) put_i16(r, 88 + 2 * a, pack_record_value(car.snapshot_ang_vel[a]));
    put_i16(r, 94, pack_record_value(car.snapshot_steer_angle));
    for (std::size_t i = 0; i < 4; ++i) {
        put_i16(r, 96 + 2 * i, pack_quaternion_part(car.snapshot_quaternion[i]));
        put_i16(r, 104 + 2 * i, pack_record_value(car.snapshot_compression_neg[i]));
        put_i16(r, 112 + 2 * i, pack_record_value(car.snapshot_compression_rate[i]));
    }
    double spin = 0.0;
    for (const float s : car.snapshot_wheel_spin) spin += s;
    put_i16(r, 120, pack_record_value(spin / 4.0));
    // Two six-bit values share the field: 5 in link_progress[2] and 3 in link_progress[1] give 5 +
    // 3 * 64 = 197.
    const auto laps = static_cast<std::uint16_t>((car.link_progress[2] & 0x3Fu) | (car.link_progress[1] & 0x3Fu) << 6);
    put(r, 122, laps, 2);
}

}  // namespace tvl
