#pragma once

#include <cstdint>

namespace tvl {

struct race_start_memory;
struct vennix_flow;

// Game state 16, one pass: the wheel centred, the lamp chase, the linked
// stations watched and, when the wait is over, the race's stations, master
// and grid agreed, the clocks re-based, state 12 entered and the race load
// begun (road data, drone paths, track paths, and one request to the upload
// worker for the race's model sets). Main thread.
void run_race_start_state(vennix_flow& flow);

// The race mask of the stations (bit = link slot) as the race start computes
// it, and its master slot.
void compute_race_mask(race_start_memory& memory, bool solo_race);

// The grid word the master announces: low half, per station number, the
// car's source nibble; high half its grid position.
std::uint64_t build_grid_word(const race_start_memory& memory, std::uint32_t mask, bool shared_grid);

}  // namespace tvl
