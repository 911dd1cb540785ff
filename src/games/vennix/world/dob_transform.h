#pragma once

#include <array>

#include "games/vennix/world/dob_records.h"

namespace tvl {

struct collision_instance;

// Rewrites a transform into other axes: every vector v becomes P v and the
// rotation P R P-transposed; half-extents and scales are permuted like
// vectors but keep their signs; the flags are kept. File axes are world axes
// with y and z swapped; collision axes are world (x, y, z) as (z, x, -y).
void convert_axes(dob_transform& transform, dob_axes target);
// A world-axes vector in collision axes.
vector3 world_to_collision(const vector3& v);
vector3 collision_to_world(const vector3& v);

// A transform as the dobs file stores it (rotation rows, then the position,
// in file axes), with each row of non-zero length made unit: when a length
// differs from 1 by more than 0.00001 the scale (the three lengths) and its
// inverse are kept and the scaled flag set; rows within 0.00001 of the
// identity set the identity flag. Still in file axes.
dob_transform normalise_file_transform(const std::array<float, 12>& values);

// Writes a transform's place into an instance: position, scale and the
// rotation with the dob's rows as the instance's local axes.
void set_instance_place(collision_instance& instance, const dob_transform& transform);
// The place and the box (extents and centre).
void set_instance_box(collision_instance& instance, const dob_transform& transform);

}  // namespace tvl
