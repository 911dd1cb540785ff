#pragma once

#include <array>
#include <cstdint>

#include "games/vennix/flow/race_display_state.h"

namespace tvl {

class player_data;

// The lines the race HUD shows under its clock before the start: the
// free-game target (green), the track's race-time record when it was set
// over this race's laps (red) and its lap record (blue), each a time text
// and a holder's name. `link_mask` picks the variant (not 1: linked).
// Without player data, on a track outside 0-7 or for a race of no laps
// every line is empty. Main thread; loads the score lists when needed.
void fill_pre_race_lines(std::array<pre_race_line, 3>& lines, player_data* data, std::int32_t track,
                         std::uint32_t link_mask, std::uint32_t laps);

}  // namespace tvl
