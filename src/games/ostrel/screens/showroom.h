#pragma once

#include <cstdint>

namespace tvl {

struct ostrel_flow;

// The showroom of the first game's front end: a room with a turntable whose
// four pads each carry three of the twelve cars (pad j the cars j, j + 4 and
// j + 8, one set shown at a time). Main thread; the scene is the
// process-wide one.

// The room, the screen, the door and the turntable with its posts and level
// (the front end's folders are loaded).
void build_showroom_scene(ostrel_flow& flow);
// The twelve cars on their pads at rest, the first set shown, the cage over
// the last pad, every car in the chosen colour.
void place_showroom_cars(ostrel_flow& flow);
// Every car's parts in `colour`'s texture set (a car without that colour
// keeps its own textures).
void apply_showroom_colour(ostrel_flow& flow, std::int32_t colour);
// Every car's body back at its place on its pad, unturned.
void rest_showroom_cars();
// The pads change from the cars of set `from` (0, 4 or 8) to those of `to`.
void switch_showroom_set(std::int32_t from, std::int32_t to);

}  // namespace tvl
