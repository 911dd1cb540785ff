/*
 * Copies a player's saved results for one track and variant into a plain value struct, narrowing
 * each number to its field.
 */
#include "games/vennix/players/track_bests.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tvl {

track_bests player_track_bests(const player_record* record, bool is_guest, unsigned track, bool linked,
                               double race_distance) {
    track_bests bests;
    if (record == nullptr || is_guest) return bests;
    if (track < player_record::tracks) {
        bests.wins = static_cast<std::uint16_t>(std::clamp(record->wins(track), 0, 65535));
        const unsigned variant = linked ? 1 : 0;
        bests.best_race_ms = record->best_race(track, variant).value;
        bests.best_lap_word = record->best_lap(track, variant).value;
    }
    // An infinite or NaN distance counts as zero, because casting NaN to an integer is undefined.
    if (!std::isfinite(race_distance)) race_distance = 0.0;
    // The sum is cut toward zero, so a mileage of 120 and a distance of 3.9 give 123.
    const double miles = std::trunc(static_cast<double>(record->mileage()) + race_distance);
    bests.mileage = static_cast<std::int32_t>(std::clamp(miles, double{std::numeric_limits<std::int32_t>::min()},
                                                         double{std::numeric_limits<std::int32_t>::max()}));
    return bests;
}

}  // namespace tvl
