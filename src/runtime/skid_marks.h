#pragma once

#include <array>
#include <cstdint>

#include "runtime/game_math.h"

namespace tvl {

// The rule both games draw skid marks by: a wheel's mark is a strip of
// segments, each stretched from where it started to the wheel's track
// point; a segment ends and the next begins where the wheel leaves the
// segment's straight line by more than a unit or moves back. Each game
// keeps its own pool of segments, its track points and the strip's height
// above them.

inline constexpr float skid_mark_half_width = 0.75f;
inline constexpr float skid_mark_corridor = 1.0f;

// A mark's alpha (0 to 254.00): i x i / 256, i the larger of the wheel's
// two skid intensities (0-255) for cars whose intensities this cabinet
// keeps (the viewed car and the drones), 255 for the others. The quad's
// opacity is that / 255.
float skid_mark_alpha(bool own_intensities, std::int32_t skid, std::int32_t smoke);

// The two corners of a mark's edge at a track point: half the mark's width
// to each side along the axle (a unit vector), raised by `lift`.
std::array<vector3, 2> skid_mark_edge(const vector3& point, const vector3& axle, float lift);

// Whether a segment that runs from `start` along `direction` (a unit
// vector), `length` long so far, goes on to `point`: the point lies within
// the corridor of the segment's line and no nearer along it than `length`.
bool skid_mark_continues(const vector3& start, const vector3& direction, float length, const vector3& point);

}  // namespace tvl
