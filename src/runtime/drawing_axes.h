#pragma once

#include "runtime/game_math.h"

namespace tvl {

// The drawing frame (published poses, scene nodes, camera) has the
// simulation's y, negated z and x as its axes: p becomes S p and an
// orientation M becomes S M S-transposed, S the rows (0, 1, 0), (0, 0, -1),
// (1, 0, 0).
constexpr vector3 to_drawing_axes(const vector3& p) { return {p[1], -p[2], p[0]}; }

constexpr matrix3 to_drawing_axes(const matrix3& m) {
    // Row and column i of the result come from simulation axis source[i],
    // with sign[i].
    constexpr int source[3] = {1, 2, 0};
    constexpr float sign[3] = {1.0f, -1.0f, 1.0f};
    matrix3 out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i * 3 + j] = sign[i] * sign[j] * m[source[i] * 3 + source[j]];
    return out;
}

// And back: drawing (x, y, z) is simulation (z, x, -y); an orientation D
// becomes S-transposed D S.
constexpr vector3 to_simulation_axes(const vector3& p) { return {p[2], p[0], -p[1]}; }

constexpr matrix3 to_simulation_axes(const matrix3& d) {
    constexpr int source[3] = {1, 2, 0};
    constexpr float sign[3] = {1.0f, -1.0f, 1.0f};
    matrix3 out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[source[i] * 3 + source[j]] = sign[i] * sign[j] * d[i * 3 + j];
    return out;
}

}  // namespace tvl
