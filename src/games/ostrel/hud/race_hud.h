#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "runtime/game_math.h"
#include "runtime/screen/element_group.h"

namespace tvl {

struct ostrel_flow;

// The first game's race HUD: tachometer and speed, race time, time limit,
// last lap time, place, bonus banner, track map with a dot per car, traffic
// radar, markers over the other players' cars, gear shifter, wrong-way
// warning and lap flag. Every element animates itself from the race state
// once per game tick. Main thread.

// The HUD's 63 rows in drawing order, placed on the HUD block of the screen
// metrics; their behaviours read `flow`.
std::vector<element_descriptor> build_race_hud(ostrel_flow& flow);

// The race preparation's HUD: a fresh HUD state, and the group of the rows
// on screen (replacing one still up). Closing takes it off the screen and
// puts the first-place lamp and LEDs out.
void open_race_hud(ostrel_flow& flow);
void close_race_hud(ostrel_flow& flow);
// After the screen metrics changed (a window resize, the HUD position
// setting): the HUD's elements move with their rows, so none is left where
// the old window had it. Nothing while no HUD is up.
void follow_race_hud_resize();
// The HUD group; empty while no HUD is up.
const screen_element_group& race_hud_group();

// Where one of the track map's pictures sits on the HUD block, and for the
// map picture (1) the transform from published x and z to map pixels
// (pixels = origin + scale x 40 x (x, z)).
struct track_map_place {
    float x = 0.0f;
    float y = 0.0f;
    bool hidden = false;
    std::array<float, 2> scale{};
    std::array<float, 2> origin{};
};
// `track` 0..7 (held to it); `picture` 1 the map, 2 its second picture.
track_map_place place_track_map_picture(std::int32_t track, bool mirrored, std::int32_t picture);

namespace hud {
// The radar icon's heading class of a car seen from the player's car (both
// orientations as nine floats row by row, the columns the cars' axes): 3
// alongside, 2, 1, 0 more and more across; 4..7 the mirror images.
std::int32_t radar_heading_class(const matrix3& own, const matrix3& other);
}  // namespace hud

}  // namespace tvl
