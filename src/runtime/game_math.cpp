/*
 * Small calculations for the games that keep nothing between calls, apart from one process-wide
 * random generator built on first use. The colour cycle reads the game clock in a thin wrapper and
 * computes from a passed time. Quaternion layouts differ: the conversion from a matrix writes the
 * scalar first, the one back to a matrix reads it last, so components need reordering in between.
 */
#include "runtime/game_math.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "runtime/game_clock.h"
#include "runtime/vector_ops.h"

namespace tvl {

namespace {

std::mt19937& shared_generator() {
    static std::mt19937 generator = [] {
        std::random_device device("default");
        return std::mt19937(device());
    }();
    return generator;
}

vector3 normalised(const vector3& v) {
    const float l = length(v);
    if (l == 0.0f) return v;
    return {v[0] / l, v[1] / l, v[2] / l};
}

std::uint32_t channel(double angle) {
    if (angle > 2.0 * std::numbers::pi) angle -= 2.0 * std::numbers::pi;
    return static_cast<std::uint32_t>((std::cos(angle) * 0.5 + 0.5) * 255.0);
}

}  // namespace

std::int32_t random_below(std::mt19937& generator, std::uint32_t n) {
    if (n == 0) return static_cast<std::int32_t>(generator());
    std::uniform_int_distribution<std::uint32_t> draw(0, n - 1);
    return static_cast<std::int32_t>(draw(generator));
}

std::int32_t random_below(std::uint32_t n) { return random_below(shared_generator(), n); }

std::uint32_t color_cycle_at(std::uint32_t offset, std::uint32_t k, std::int64_t now_ms) {
    const std::uint32_t period = std::uint32_t{1} << (k % 32);
    // The period is a power of two, so the mask is a modulo that stays continuous when the 32-bit
    // sum wraps. With k 10, offset 0 and time 65792 the phase is 256 of 1024, a quarter turn, and
    // red is 127.
    const std::uint32_t phase = (offset + static_cast<std::uint32_t>(now_ms)) & (period - 1);
    const double angle = static_cast<double>(phase) / static_cast<double>(period) * 2.0 * std::numbers::pi;
    const std::uint32_t red = channel(angle);
    const std::uint32_t green = channel(angle + 2.0 * std::numbers::pi / 3.0);
    const std::uint32_t blue = channel(angle + 4.0 * std::numbers::pi / 3.0);
    return red | green << 8 | blue << 16 | 0xFFu << 24;
}

std::uint32_t color_cycle(std::uint32_t offset, std::uint32_t k) {
    return color_cycle_at(offset, k, game_time().now_ms.load());
}

void basis_from_direction(matrix3& m, const vector3& d) {
    const vector3 forward = normalised(d);
    vector3 h{d[2], 0.0f, -d[0]};
    // The limit is measured on d as passed, so a unit d falls back to the x axis within about 6
    // degrees of vertical. Right is rebuilt below to stand square to forward even then.
    if (length(h) <= 0.1f) h = {1.0f, 0.0f, 0.0f};
    h = normalised(h);
    const vector3 up = cross(forward, h);
    const vector3 right = cross(up, forward);
    m = {right[0], right[1], right[2], up[0], up[1], up[2], forward[0], forward[1], forward[2]};
}

void matrix_to_quaternion(const matrix3& m, quaternion& q) {
    const float m00 = m[0], m01 = m[1], m02 = m[2];
    const float m10 = m[3], m11 = m[4], m12 = m[5];
    const float m20 = m[6], m21 = m[7], m22 = m[8];
    // The signs pick the branch whose 1.0f component comes to at least 1, which keeps the result
    // away from zero. The identity takes the first branch and gives (4, 0, 0, 0).
    if (m00 >= 0.0f) {
        if (m11 + m22 >= 0.0f)
            q = {1.0f + m00 + m11 + m22, m21 - m12, m02 - m20, m10 - m01};
        else
            q = {m21 - m12, 1.0f + m00 - m11 - m22, m10 + m01, m02 + m20};
    } else {
        if (m11 - m22 >= 0.0f)
            q = {m02 - m20, m10 + m01, 1.0f - m00 + m11 - m22, m21 + m12};
        else
            q = {m10 - m01, m02 + m20, m21 + m12, 1.0f - m00 - m11 + m22};
    }
}

matrix3 quaternion_xyzw_to_matrix(const quaternion& q) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float n = x * x + y * y + z * z + w * w;
    if (!(n > 0.0f)) return {};
    const float s = 2.0f / n;
    return {1.0f - s * (y * y + z * z), s * (x * y - z * w),         s * (x * z + y * w),
            s * (x * y + z * w),         1.0f - s * (x * x + z * z), s * (y * z - x * w),
            s * (x * z - y * w),         s * (y * z + x * w),         1.0f - s * (x * x + y * y)};
}

quaternion nearer_quaternion(const quaternion& stored, const quaternion& received) {
    float sum = 0.0f, difference = 0.0f;
    for (int i = 0; i < 4; ++i) {
        sum += std::fabs(stored[i] + received[i]);
        difference += std::fabs(stored[i] - received[i]);
    }
    // A quaternion and its negation are the same rotation. Stored (1, 0, 0, 0) and received (-1,
    // 0, 0, 0) give sum 0 and difference 2, so the negation is returned; a tie keeps the received
    // signs.
    if (sum < difference) return {-received[0], -received[1], -received[2], -received[3]};
    return received;
}

remote_car_status unpack_remote_car_status(std::uint32_t word) {
    remote_car_status s;
    s.gear = static_cast<std::uint8_t>(word & 0xF);
    s.flag_a = (word >> 8 & 1) != 0;
    s.flag_b = (word >> 9 & 1) != 0;
    for (int i = 0; i < 4; ++i) s.wheel[i] = static_cast<std::uint8_t>(word >> (10 + 3 * i) & 7);
    return s;
}

float road_speed_mph(float first_wheel, float second_wheel) {
    return (first_wheel + second_wheel) * 0.5f * 0.6818182f;
}

float advance_distance(float distance, float road_speed, float distance_factor) {
    // A NaN speed fails this test too and adds nothing; a speed of 36 with factor 10 adds 0.1.
    if (std::fabs(road_speed) < 300.0f) {
        const float step = road_speed * distance_factor * 0.00027777778f;
        if (step >= 0.0f) distance += step;
    }
    return distance < 0.0f ? 0.0f : distance;
}

}  // namespace tvl
