/*
 * Moves a dob's placement between file, world and collision axes and copies it into collision
 * instances. Every conversion passes through world axes, so each other system needs only its
 * change to and from world. Transforms read from a file are normalised first and stay in file
 * axes; the instance setters copy numbers as they stand, so the caller converts beforehand.
 */
#include "games/vennix/world/dob_transform.h"

#include <cmath>

#include "runtime/road/collision_instance.h"

namespace tvl {

namespace {

// A signed permutation: component i of the result is sign[i] times
// component source[i].
struct axis_change {
    std::array<std::size_t, 3> source;
    std::array<float, 3> sign;
};

constexpr axis_change file_to_world{{0, 2, 1}, {1, 1, 1}};
// Swapping y and z twice restores the vector, so one table serves both directions.
constexpr axis_change world_to_file = file_to_world;
constexpr axis_change world_to_collision_axes{{2, 0, 1}, {1, 1, -1}};
// Undoes the table above: world (1, 2, 3) becomes (3, 1, -2) there, and this one turns it back
// into (1, 2, 3).
constexpr axis_change collision_to_world_axes{{1, 2, 0}, {1, -1, 1}};

constexpr float unit_tolerance = 0.00001f;

vector3 moved(const axis_change& p, const vector3& v) {
    return {p.sign[0] * v[p.source[0]], p.sign[1] * v[p.source[1]], p.sign[2] * v[p.source[2]]};
}

// Sizes change places without taking the sign: a half-extent of 2 along world y stays 2 on the
// third collision axis, not -2.
vector3 permute(const axis_change& p, const vector3& v) {
    return {v[p.source[0]], v[p.source[1]], v[p.source[2]]};
}

void change(dob_transform& t, const axis_change& p) {
    // Built apart from t.rotation, since each element reads an old one that writing in place could
    // already have replaced.
    matrix3 r{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            r[3 * i + j] = p.sign[i] * p.sign[j] * t.rotation[3 * p.source[i] + p.source[j]];
    t.rotation = r;
    t.position = moved(p, t.position);
    t.centre_offset = moved(p, t.centre_offset);
    t.half_extents = permute(p, t.half_extents);
    t.scale = permute(p, t.scale);
    t.inverse_scale = permute(p, t.inverse_scale);
}

}  // namespace

void convert_axes(dob_transform& t, dob_axes target) {
    if (t.axes == target) return;
    if (t.axes == dob_axes::file) change(t, file_to_world);
    if (t.axes == dob_axes::collision) change(t, collision_to_world_axes);
    if (target == dob_axes::file) change(t, world_to_file);
    if (target == dob_axes::collision) change(t, world_to_collision_axes);
    t.axes = target;
}

vector3 world_to_collision(const vector3& v) { return moved(world_to_collision_axes, v); }

vector3 collision_to_world(const vector3& v) { return moved(collision_to_world_axes, v); }

dob_transform normalise_file_transform(const std::array<float, 12>& values) {
    dob_transform t;
    t.axes = dob_axes::file;
    bool scaled = false;
    for (std::size_t r = 0; r < 3; ++r) {
        vector3 row{values[3 * r], values[3 * r + 1], values[3 * r + 2]};
        float length = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        // Snapping near-unit lengths to exactly 1 keeps rounding noise in the file from marking a
        // transform as scaled.
        if (std::fabs(length - 1.0f) <= unit_tolerance) length = 1.0f;
        // A zero row skips the division and gets scale and inverse 0; a row (0, 0, 2) becomes (0,
        // 0, 1) with scale 2 and inverse 0.5.
        if (length != 0.0f && length != 1.0f)
            for (float& c : row) c /= length;
        if (length != 1.0f) scaled = true;
        t.set_row(r, row);
        t.scale[r] = length;
        t.inverse_scale[r] = length != 0.0f ? 1.0f / length : 0.0f;
    }
    if (scaled) {
        t.flags |= dob_transform_flag::scaled;
    } else {
        // Unscaled transforms have both cleared rather than left at 1, so test the scaled flag
        // before using either.
        t.scale = {};
        t.inverse_scale = {};
    }
    bool identity = true;
    // Indices 0, 4 and 8 are the diagonal. The rows are already unit length, so a pure stretch can
    // carry both the identity and scaled flags.
    for (std::size_t i = 0; i < 9; ++i)
        if (std::fabs(t.rotation[i] - (i % 4 == 0 ? 1.0f : 0.0f)) > unit_tolerance) identity = false;
    if (identity) t.flags |= dob_transform_flag::identity;
    t.position = {values[9], values[10], values[11]};
    return t;
}

void set_instance_place(collision_instance& c, const dob_transform& t) {
    // The queries take a point into the instance's frame through the
    // transpose of its orientation, whose columns are the local axes; a
    // dob's rows are its axes.
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) c.orientation[3 * i + j] = t.rotation[3 * j + i];
    c.position = t.position;
    // The instance's scale takes the inverse lengths, while depth_scale takes the lengths
    // themselves.
    c.scale = t.inverse_scale;
    c.depth_scale = t.scale;
    c.flags = (t.identity() ? collision_flag::identity : 0u) | (t.scaled() ? collision_flag::scaled : 0u);
}

void set_instance_box(collision_instance& c, const dob_transform& t) {
    set_instance_place(c, t);
    c.half_extents = t.half_extents;
    c.centre_offset = t.centre_offset;
}

}  // namespace tvl
