#pragma once

#include "games/vennix/players/player_record.h"
#include "games/vennix/players/race_tag.h"

#include <cstdint>

namespace tvl {

// What the race-end step knows of the signed-in player's finished race.
struct race_end_facts {
    race_tag tag;
    std::int32_t race_time = 0;  // ms; 0 when the player did not finish
    std::int32_t first_lap = 0;  // ms; 0 when no lap was completed
    std::int32_t best_lap = 0;   // ms
    std::int32_t distance = 0;   // whole miles driven in the race
    std::int32_t place = 0;      // finishing place, 1 the winner
    std::int32_t human_players = 0;
    std::int32_t drones = 0;
};

struct race_end_changes {
    bool updated = false;        // the record changed
    bool new_best_race = false;  // the best race time of the track and variant was replaced
    bool new_best_lap = false;   // the race's best lap is the stored best lap now
};

// Updates a signed-in player's record at the end of a race: bests of the
// race's track and variant, the track's settings word, wins and grades (with
// at least two human players), mileage, race count and last used (`now`, on
// the game calendar). A race whose tag records no lap count, or names a track
// of 8 or more, changes nothing.
race_end_changes update_record_after_race(player_record& record, const race_end_facts& race, std::uint32_t now);

}  // namespace tvl
