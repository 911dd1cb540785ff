#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "games/ostrel/link/link_stations.h"

namespace tvl {

// The race set-up that the cabinet leading a group builds and the link sends
// to every member (command 275).
struct race_setup_words {
    // Bits 2-6 only where every member has them, bits 0-1 where any has them
    // (bit 1: drones); bit 7 marks a built set-up.
    std::uint8_t options = 0;
    // One nibble per link slot: 8 + slot when that slot's own cabinet drives
    // its car, else the slot of the cabinet that runs it as a drone.
    std::uint32_t car_sources = 0;
    // One nibble per link slot: its start position.
    std::uint32_t grid_positions = 0;
    // Exactly one racer.
    bool solo = false;
};

// Builds the set-up from the stations' flags (slot 0 this cabinet; bit 7
// marks a racer) and the group's members. With drones every other slot is
// run by the racers in turn and starts in front of them; the start order in
// each part is drawn with `random15` (0..32767) as the C library's rand()
// would give it.
race_setup_words build_race_setup(const std::array<std::uint8_t, link_slot_count>& flags, std::uint32_t members,
                                  const std::function<std::uint32_t()>& random15);

}  // namespace tvl
