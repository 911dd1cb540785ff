#pragma once

#include <cstdint>

namespace tvl {

// Publishes the car of player slot `slot` (0-7) into its player record in the
// form drawing, HUD, effects and sounds read: its extrapolated pose in the
// drawing axes, and, for a car this cabinet runs (car 0 or a drone), the
// surface under it voted from its wheels, its drawing and damage bits and its
// race progress bytes for the link; then its place along drone path table 0
// with the lap-wrap count, and its racing and solid flags (starting the
// blink clock when it turns into a ghost). A remote car's votes, damage bits
// and progress bytes are those its link messages stored.
//
// Main thread with the game mutex held (the race view), or the second
// game's car start under it. Slots outside 0-7 are ignored.
void publish_car_pose(std::int32_t slot, std::int64_t now_ms);
void publish_car_pose(std::int32_t slot);

}  // namespace tvl
