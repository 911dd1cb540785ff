#pragma once

#include <cstdint>

namespace tvl {

struct ostrel_flow;

// The first game's front end: track select (mode 4) and car select (mode 6).
// Both work with the flow's cabinet link and data folders (flow.link and
// flow.assets must be set) and the choices in ostrel_choices.

// Mode 4: the front end's loads finished, the track chosen with the wheel,
// the join (alone or with the linked cabinets on the same track), and the
// group the linked cabinets agree on; ends in car select.
void run_track_select(ostrel_flow& flow);
// Mode 6: car, colour, options and transmission, the group's confirmation
// and the race set-up; ends in race preparation once the set-up arrives.
void run_car_select(ostrel_flow& flow);

// While the logo screen's front-end loads run (or their minimum showing time
// has not passed, unless abort was released) true; on the frame they end,
// the showroom is built and the logo screen taken down, and false; false
// when nothing was loading.
bool poll_front_end_loads(ostrel_flow& flow);

// Car select begins: mode 6 with its 16-second timer, the car select panel
// instead of the track select panel, and the group's confirmation afresh.
void enter_car_select(ostrel_flow& flow);

// How the other cabinets at track select stand, from the previous answer
// `state`: 0 or 1 while some still choose, 2 none on this track, 3 some, 4
// all seven (with the sounds that announce it).
std::int32_t count_linked_cabinets(ostrel_flow& flow, std::int32_t state);

}  // namespace tvl
