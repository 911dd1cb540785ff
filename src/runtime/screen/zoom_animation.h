#pragma once

#include <cstdint>

#include "runtime/screen/screen_element.h"

namespace tvl {

class game_clock;

// Grows an element from its centre to full size, holds it (optionally
// blinking) and shrinks it away, at 45 steps per second of the game clock;
// then takes it (and its followers) off the list.
struct zoom_animation {
    std::int32_t step = 0;
    std::int32_t left = 0;  // full-size top-left corner
    std::int32_t top = 0;
    std::int32_t full_width = 0;
    std::int32_t full_height = 0;
    std::int32_t grow_steps = 0;
    std::int32_t hold_steps = 0;
    std::int32_t shrink_steps = 0;
    std::uint8_t blink = 0;
    screen_element_ref element;
    double start_ms = 0.0;  // the clock's elapsed milliseconds

    // One tick; false once the animation ended and the element was removed.
    bool update();
    bool update(const game_clock& clock);
};

}  // namespace tvl
