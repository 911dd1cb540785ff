#pragma once

#include <array>
#include <cstdint>

#include "games/vennix/flow/race_display_state.h"

namespace tvl {

class player_table;
struct score_table;
struct team_table;

// The race's three header lines, filled at race set-up: green the
// free-game target (the team threshold of the track scaled to the race's
// laps, named "Free!"), red the track's race-time record (only when it was
// set over the same number of laps), blue its lap record, each with the
// holder's name. A line without a value stays empty.
struct pre_race_sources {
    const team_table* teams = nullptr;
    std::uint32_t team_percentage = 0;
    const score_table* scores = nullptr;
    const player_table* players = nullptr;
    std::int32_t track = 0;
    unsigned laps = 0;
    bool linked = false;  // the linked variant of the tables
};
std::array<pre_race_line, 3> make_pre_race_lines(const pre_race_sources& in);

}  // namespace tvl
