#pragma once

#include <cstdint>

namespace tvl {

// Once per race frame, main thread: asks for the restart of this cabinet's
// cars (car 0 and its drones) that stand still too long or left their path
// (the player's restart-pending flag, with the crash time and spot stored),
// and keeps the viewed player's wrong-way angle. Nothing during the race's
// first five seconds. `held` is the frame's game-control mask (reverse held
// makes a stuck car wait longer). Holds the game mutex throughout.
void check_stuck_cars(std::uint64_t held, std::int64_t now_ms);

}  // namespace tvl
