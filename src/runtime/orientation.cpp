/*
 * Turns a 3 x 3 float matrix by three angles, refreshes its 1.14 copy on each call, and removes
 * drift at intervals. Ordinary calls flow from float to fixed. When the countdown is found spent,
 * the fixed copy is re-orthonormalised and the floats are rebuilt from it, so the flow reverses
 * for that call. The countdown lives in the orientation, so each one keeps its own schedule.
 */
#include "runtime/orientation.h"

#include <algorithm>
#include <cmath>

namespace tvl {

namespace {

constexpr float one_fixed = 16384.0f;

// float -> 1.14, truncated toward zero and held within 16 bits.
std::int16_t to_fixed(float v) {
    // std::clamp lets a NaN through, and converting a NaN to an integer is undefined.
    if (std::isnan(v)) return 0;
    return static_cast<std::int16_t>(std::clamp(std::trunc(v * one_fixed), -32768.0f, 32767.0f));
}

// (a b - c d) / 2^14, truncated toward zero, as a 16-bit value.
std::int16_t product_term(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    // Two 1.14 factors give a 2.28 product, so the division returns to 1.14: 16384 * 16384 / 16384
    // = 16384, which is 1.0.
    const std::int64_t p = std::int64_t{a} * b - std::int64_t{c} * d;
    return static_cast<std::int16_t>(p / 16384);
}

using row = std::array<std::int32_t, 3>;

row get_row(const std::array<std::int16_t, 9>& m, int r) { return {m[3 * r], m[3 * r + 1], m[3 * r + 2]}; }

void set_row(std::array<std::int16_t, 9>& m, int r, const std::array<std::int16_t, 3>& v) {
    m[3 * r] = v[0];
    m[3 * r + 1] = v[1];
    m[3 * r + 2] = v[2];
}

std::array<std::int16_t, 3> cross(const row& a, const row& b) {
    return {product_term(a[1], b[2], a[2], b[1]), product_term(a[2], b[0], a[0], b[2]),
            product_term(a[0], b[1], a[1], b[0])};
}

}  // namespace

void reorthonormalise_fixed(std::array<std::int16_t, 9>& m) {
    // Each step reads the rows written before it, so the order matters: row 0 steers the result,
    // and rows 2 and 1 are rebuilt perpendicular to it.
    set_row(m, 2, cross(get_row(m, 0), get_row(m, 1)));
    set_row(m, 1, cross(get_row(m, 2), get_row(m, 0)));
    set_row(m, 0, cross(get_row(m, 1), get_row(m, 2)));
    for (int r = 0; r < 3; ++r) {
        const row v = get_row(m, r);
        const double length = std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                                        static_cast<double>(v[2]) * v[2]);
        if (length == 0.0) continue;
        const double factor = 16384.0 / length;
        std::array<std::int16_t, 3> scaled{};
        for (int c = 0; c < 3; ++c)
            scaled[c] = static_cast<std::int16_t>(std::clamp(std::trunc(v[c] * factor), -32768.0, 32767.0));
        set_row(m, r, scaled);
    }
}

void rotate_orientation(const std::array<float, 3>& angles, orientation& o) {
    auto& m = o.matrix;
    // A NaN angle counts as not zero, as in the arcade code.
    if (!(angles[2] == 0.0f)) {
        const float s = std::sin(angles[2]);
        const float k = std::cos(angles[2]);
        for (int r = 0; r < 3; ++r) {
            // The old x is copied out because the second line still needs it after the first has
            // overwritten its place.
            const float x = m[3 * r], y = m[3 * r + 1];
            m[3 * r] = x * k + y * s;
            m[3 * r + 1] = y * k - x * s;
        }
    }
    if (!(angles[1] == 0.0f)) {
        const float s = std::sin(angles[1]);
        const float k = std::cos(angles[1]);
        for (int r = 0; r < 3; ++r) {
            const float x = m[3 * r], z = m[3 * r + 2];
            m[3 * r] = x * k - z * s;
            m[3 * r + 2] = z * k + x * s;
        }
    }
    if (!(angles[0] == 0.0f)) {
        const float s = std::sin(angles[0]);
        const float k = std::cos(angles[0]);
        for (int r = 0; r < 3; ++r) {
            const float y = m[3 * r + 1], z = m[3 * r + 2];
            m[3 * r + 1] = y * k + z * s;
            m[3 * r + 2] = z * k - y * s;
        }
    }
    for (int i = 0; i < 9; ++i) o.fixed[i] = to_fixed(m[i]);

    // A fresh orientation starts at 0, so its first call re-orthonormalises. The next 250 calls
    // only count down, and the one after them does it again.
    if (o.renormalise_countdown > 0) {
        --o.renormalise_countdown;
        return;
    }
    o.renormalise_countdown = renormalise_interval;
    reorthonormalise_fixed(o.fixed);
    for (int i = 0; i < 9; ++i) o.matrix[i] = static_cast<float>(o.fixed[i]) * 0.00006103515625f;
}

}  // namespace tvl
