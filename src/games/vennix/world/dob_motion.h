#pragma once

#include <cstdint>

#include "games/vennix/world/dob_records.h"

// How dobs move. The motion handlers read the dob clock themselves; they
// change only the dob (its pose, motion state and what it asks of its
// node), never the scene: the race frame copies poses into the nodes. A
// segment's end may start a positional sound, so callers hold the game mutex.

namespace tvl {

// The value (distance or angle) of a follow or spin motion after `dt` more
// ticks, stepping the motion's states: 0 loop forward, 1 loop backward,
// 2 ramp up, 3 cruise, 4 ramp down, 5-7 the same back. Several phases may
// pass in one step; a segment's end plays the dob's end sound and stops the
// dob when it is to stop at the end.
float motion_value(dob& d, std::int64_t dt);

void follow_motion(dob& d);
void spin_motion(dob& d);
// A struck dob: flies, turns, and fades out 2.1 s after its launch.
void flight_motion(dob& d);
// One frame at most per step; the last frame stays when the book does not loop.
void flipbook_motion(dob& d);

// The dob's motion handler, when it has one.
void run_dob_motion(dob& d);

// A follow or spin dob's rate now (units or radians per tick); 0 for other
// dobs and during a segment's pause.
float motion_rate(const dob& d);

// Turns rows b and c of a rotation about row a by `angle`:
// b' = cos b - sin c, c' = cos c + sin b.
void turn_rows(matrix3& rotation, std::size_t a, float angle);

}  // namespace tvl
