#pragma once

#include <cstdint>

namespace tvl {

// The car side of a first-game race's set-up, once the participants are
// listed (build_race_car_lists) and their records have their race defaults:
// the drone paths (`mirror_paths`: negate the candidate tables' y, once per
// loaded file) and the simulation thread's drone schedule; car 0 and this
// cabinet's drones on the start grid; every joined car's parts, effect
// slots, shadow and puff nodes; the track's camera path from drone path
// table 0; the race camera's start; and the cars marked ready for the
// simulation thread. Main thread; the game mutex is taken for the car
// records. Called by the race preparation of the race flow.
void place_race_cars(bool mirror_paths, std::int64_t now_ms);

// The cars leave the scene at the race's end: every effect ends, each car's
// effect slots are released and its body hidden, and the simulation thread
// stops stepping them.
void release_race_cars();

}  // namespace tvl
