#pragma once

#include <cstdint>
#include <memory>

#include "runtime/screen/screen_element.h"

namespace tvl {

struct ostrel_flow;

// The car select's showroom turntable, driven by an invisible element of the
// car select panel: it turns the pads towards the car under the wheel, marks
// that pad, points the level indicator at it and, once the car is taken,
// lifts the pad's door and drives the car off. Main thread.

// The turntable's own memory (the choices it follows are in ostrel_choices).
struct turntable_state {
    // Turn position in pads (a full turn is twice the pad count) and speed.
    float position = 0.0f;
    float speed = 0.0f;
    float fraction = 0.0f;  // of a full turn
    float bob_phase = 0.0f;
    float ease = 0.95f;     // after the car is taken: how much of the turn remains
    float lift_offset = 0.0f;
    std::int16_t pad_under_pointer = -1;
    // The drive-off: ticks left in the stage, the step and the running total.
    std::int32_t stage_ticks = 0;
    float step = 0.0f;
    float total = 0.0f;
};

inline turntable_state ostrel_turntable;

std::unique_ptr<element_behaviour> make_turntable_behaviour(ostrel_flow& flow);

// The turntable's speed change for one tick: d the way left to the chosen
// pad (in pads, the shorter way), v the speed, r the frame-time ratio.
float turntable_acceleration(float d, float v, float r);

}  // namespace tvl
