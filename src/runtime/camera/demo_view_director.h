#pragma once

#include <cstdint>

namespace tvl {

// The camera director of both games' demo races: it changes the view no
// sooner than 3001 ms after its last change (5001 ms after the orbiting and
// the lookout views), each time drawing the next view from the C library's
// rand. Each game maps the picks onto its own view modes.

enum class demo_view_pick : std::uint8_t {
    button,      // press view button 1, 2 or 3 (`button`)
    orbit,       // circle the car
    far_chase,   // the chase camera from the demo's distance and height
    far_chase_alternate, // the other of the two far chase views
    fly_along,   // fly along the track's path
    lookout,     // a fixed spot ahead of the car
};

struct demo_view_choice {
    demo_view_pick pick = demo_view_pick::lookout;
    std::uint8_t button = 0;             // 1-3 for a button press
    std::int64_t extra_hold_ms = 0;      // added to the next change's wait
};

// Whether the director changes the view now.
bool demo_view_due(std::int64_t now_ms, std::int64_t last_change_ms);
// The view for a draw of the C library's rand (its low 15 bits count).
demo_view_choice pick_demo_view(std::uint32_t draw);

}  // namespace tvl
