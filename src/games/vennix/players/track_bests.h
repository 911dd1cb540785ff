#pragma once

#include "games/vennix/players/player_record.h"

#include <cstdint>

namespace tvl {

// The signed-in player's bests for the race about to run, as the race
// globals hold them.
struct track_bests {
    std::uint32_t best_race_ms = 0;
    std::uint32_t best_lap_word = 0;
    std::uint16_t wins = 0;  // capped at 65535
    std::int32_t mileage = 0;  // the record's mileage + this race's distance
};

// `record` null or the guest gives all zeros; a track of 8 or more gives no
// bests and no wins. `linked` picks the "Linked" variant: another present
// station takes part in this race or drives the same track.
track_bests player_track_bests(const player_record* record, bool is_guest, unsigned track, bool linked,
                               double race_distance);

}  // namespace tvl
