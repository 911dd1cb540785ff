#pragma once

#include <array>
#include <cstdint>
#include <random>

namespace tvl {

// 3x3 float matrices rows first; vectors (x, y, z); quaternions four floats.
using matrix3 = std::array<float, 9>;
using vector3 = std::array<float, 3>;
using quaternion = std::array<float, 4>;

// A uniform value 0..n-1 from the process-wide Mersenne Twister, seeded once
// from the random device; n = 0 gives the raw 32-bit output.
std::int32_t random_below(std::uint32_t n);
// The same draw from a given generator (tests, seeded sources).
std::int32_t random_below(std::mt19937& generator, std::uint32_t n);

// A colour cycling through the hues over 2^(k mod 32) milliseconds of the
// game clock: R in the lowest byte, alpha 0xFF in the highest.
std::uint32_t color_cycle(std::uint32_t offset, std::uint32_t k);
std::uint32_t color_cycle_at(std::uint32_t offset, std::uint32_t k, std::int64_t now_ms);

// Row 2 forward along d, row 1 up, row 0 right; a nearly vertical d takes the
// x axis as its horizontal.
void basis_from_direction(matrix3& m, const vector3& d);

// An unnormalised quaternion (scalar first) of a rotation matrix.
void matrix_to_quaternion(const matrix3& m, quaternion& q);

// The rotation matrix of a quaternion (x, y, z, w), divided by its squared
// length; all zero for a zero quaternion.
matrix3 quaternion_xyzw_to_matrix(const quaternion& q);

// `received`, or its negation when that is nearer to `stored`.
quaternion nearer_quaternion(const quaternion& stored, const quaternion& received);

// The fields of a remote car's packed status word.
struct remote_car_status {
    std::uint8_t gear = 0;             // bits 0-3
    bool flag_a = false;               // bit 8
    bool flag_b = false;               // bit 9
    std::array<std::uint8_t, 4> wheel{};  // bits 10-12, 13-15, 16-18, 19-21
};
remote_car_status unpack_remote_car_status(std::uint32_t word);

// A car's road speed in miles per hour from its first two wheel speeds.
float road_speed_mph(float first_wheel, float second_wheel);
// The second game's odometer: grows by the road speed x factor / 3600 while
// |road speed| < 300, never by a negative step and never below 0.
float advance_distance(float distance, float road_speed, float distance_factor);

}  // namespace tvl
