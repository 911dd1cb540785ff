/*
 * Grants a car type its number of colour levels from a player's record on one track. statistics_of
 * first boils the record down to a few figures, whose defaults stand for a player who has done
 * nothing. car_level_limit then applies the rule of the car type to them: lap times, counts or a
 * fixed number. The overload with use_profile only finds the track and the player and passes them
 * on. Nothing is kept between calls.
 */
#include "games/vennix/cars/car_levels.h"

#include <algorithm>
#include <array>
#include <limits>

#include "games/vennix/players/player_record.h"
#include "games/vennix/race/race_flow_inputs.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

// Per track (ms): average-lap thresholds of car type 1 and best-lap
// thresholds of car type 2; track 7 has none.
struct level_thresholds {
    // Limits in rising order; a time must be strictly below one to earn its level: 7, 6 or 5, else
    // 4.
    std::array<std::uint32_t, 3> average_lap;
    std::array<std::uint32_t, 2> best_lap;
};
constexpr std::array<level_thresholds, 8> track_level_thresholds = {{
    {{48333, 50000, 51666}, {45000, 50000}},
    {{66666, 68333, 70000}, {60000, 65000}},
    {{65000, 66666, 70000}, {60000, 70000}},
    {{66666, 70000, 73333}, {65000, 70000}},
    {{91666, 93333, 95000}, {85000, 95000}},
    {{82000, 84000, 85500}, {80000, 84000}},
    {{105000, 107500, 109000}, {101000, 106000}},
    {{0, 0, 0}, {0, 0}},
}};

// Car types 0-10 when no rule of their own applies; other types 0.
constexpr std::array<std::int32_t, 11> default_car_levels = {6, 7, 6, 7, 8, 8, 8, 4, 4, 4, 2};

// Stands for no time set: no limit lies above it, so every "less than" test fails and the lowest
// level results.
constexpr std::uint64_t unbounded_time = std::numeric_limits<std::uint64_t>::max();
// Keeps the low 18 bits of the stored lap, at most 262143, which still leaves room for the largest
// limit, 106000.
constexpr std::uint32_t best_lap_mask = 0x3FFFF;

struct level_statistics {
    std::int32_t coins = 0;
    std::int32_t races = 0;
    std::int32_t mileage = 0;
    std::int32_t track_races = 0;
    std::uint64_t average_lap = unbounded_time;
    std::uint64_t best_lap = unbounded_time;
};

level_statistics statistics_of(const player_record* player, unsigned track) {
    level_statistics s;
    if (player == nullptr || track >= player_record::tracks) return s;
    s.coins = player->coins(track);
    s.races = player->races();
    s.mileage = player->mileage();
    // The profile counts races per track only as wins.
    s.track_races = player->wins(track);
    // The better of the solo and linked entries.
    for (unsigned variant = 0; variant < player_record::variants; ++variant) {
        const best_entry race = player->best_race(track, variant);
        // An entry with no laps is skipped, as it would divide by zero. The remainder is dropped:
        // 145000 ms over 3 laps gives 48333, which is not below 48333, so type 1 gets 6 on track
        // 0.
        if (race.tag.laps() != 0) s.average_lap = std::min<std::uint64_t>(s.average_lap, race.value / race.tag.laps());
        const std::uint32_t lap = player->best_lap(track, variant).value & best_lap_mask;
        if (lap != 0) s.best_lap = std::min<std::uint64_t>(s.best_lap, lap);
    }
    return s;
}

std::int32_t level_by_count(std::int32_t value, std::initializer_list<std::pair<std::int32_t, std::int32_t>> steps,
                            std::int32_t otherwise) {
    // The first step reached wins, so steps must run from the highest count down: 60 coins miss
    // 100 and 75 and stop at 50, level 6.
    for (const auto& [at_least, level] : steps) {
        if (value >= at_least) return level;
    }
    return otherwise;
}

}  // namespace

std::int32_t car_level_limit(const player_record* player, unsigned track, std::int32_t car_type) {
    const level_statistics s = statistics_of(player, track);
    // A track past the end takes the last row. No unsigned time is below its zeros, so types 1 and
    // 2 stay at 4 there.
    const level_thresholds& t = track_level_thresholds[std::min<std::size_t>(track, track_level_thresholds.size() - 1)];
    switch (car_type) {
        case 1:
            if (s.average_lap < t.average_lap[0]) return 7;
            if (s.average_lap < t.average_lap[1]) return 6;
            if (s.average_lap < t.average_lap[2]) return 5;
            return 4;
        case 2:
            if (s.best_lap < t.best_lap[0]) return 6;
            if (s.best_lap < t.best_lap[1]) return 5;
            return 4;
        case 3: return level_by_count(s.races, {{100, 7}, {10, 6}}, 5);
        case 4: return level_by_count(s.coins, {{100, 8}, {75, 7}, {50, 6}, {25, 5}}, 4);
        case 5: return level_by_count(s.track_races, {{200, 8}, {50, 7}, {20, 6}, {8, 5}}, 4);
        case 6:
            return level_by_count(s.mileage, {{10000, 8}, {5000, 7}, {2049, 6}, {1500, 5}, {1000, 4}, {400, 3}, {200, 2}},
                                  1);
        case 7: return level_by_count(s.mileage, {{500, 4}, {250, 3}}, 2);
        case 8: return level_by_count(s.mileage, {{600, 4}, {300, 3}}, 2);
        case 9: return level_by_count(s.mileage, {{750, 4}, {350, 3}}, 2);
        case 10: return s.mileage < 900 ? 1 : 2;
        default:
            return car_type >= 0 && static_cast<std::size_t>(car_type) < default_car_levels.size()
                       ? default_car_levels[static_cast<std::size_t>(car_type)]
                       : 0;
    }
}

std::int32_t car_level_limit(bool use_profile, std::int32_t car_type) {
    // Clamped while still signed, so a negative selection becomes track 0 and not a huge unsigned
    // number.
    const auto track = static_cast<unsigned>(std::max<std::int16_t>(race_globals.selected_track.load(), 0));
    return car_level_limit(use_profile ? race_flow().signed_in_player() : nullptr, track, car_type);
}

}  // namespace tvl
