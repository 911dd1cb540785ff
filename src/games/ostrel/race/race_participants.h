#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "games/ostrel/link/link_stations.h"

namespace tvl {

// Start places: entries 0-7 the grid, 8-15 the restart lanes. Along the
// road (world units, negative behind) and across it (scaled by the road's
// width / 75 when restarting).
struct lane_offset {
    float along;
    float across;
};
inline constexpr std::array<lane_offset, 16> lane_table{{
    {0, 0}, {0, 17}, {-20, -8.5f}, {-20, 8.5f}, {-40, 0}, {-40, 17}, {-60, -8.5f}, {-60, 8.5f},
    {0, -23.8f}, {0, -17}, {0, -10.2f}, {0, -3.4f}, {0, 3.4f}, {0, 10.2f}, {0, 17}, {0, 23.8f},
}};

// Who races: each joining station's car record gets its participant fields,
// the race's participants are counted in station order, and the local,
// remote and drone lists are rebuilt. A station joins when it is present
// (flag bit 7) or its car source is below 8 (a drone some cabinet runs);
// car source 0 is a drone this cabinet runs, 8 and up a player's car.
// Main thread; holds the game mutex while it writes the car records.
void build_race_car_lists(std::span<const link_station, link_slot_count> stations);
// The same on the first game's link.
void build_race_car_lists();

}  // namespace tvl
