#pragma once

#include "games/vennix/players/player_record.h"
#include "games/vennix/players/race_tag.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvl {

class player_table;
struct score_table;

// One player's result of a race as the race-end step fills it and as linked
// cabinets send it: 88 little-endian bytes. A value of 0 enters no list.
struct race_result {
    static constexpr std::size_t size = 88;
    static constexpr std::size_t number_offset = 49;
    static constexpr std::size_t tag_offset = 60;
    static constexpr std::size_t distance_offset = 64;
    static constexpr std::size_t total_mileage_offset = 68;
    static constexpr std::size_t first_lap_offset = 72;
    static constexpr std::size_t best_lap_offset = 76;
    static constexpr std::size_t race_time_offset = 80;
    static constexpr std::size_t track_value_offset = 84;

    std::array<std::uint8_t, size> bytes{};

    // All zero for a guest.
    player_number number() const;
    void set_number(const player_number& number);
    race_tag tag() const;
    void set_tag(race_tag tag);
    // Whole miles driven in this race.
    std::int32_t distance() const;
    void set_distance(std::int32_t miles);
    // The player's mileage after the race: the overall list's value.
    std::int32_t total_mileage() const;
    void set_total_mileage(std::int32_t miles);
    std::int32_t first_lap() const;
    void set_first_lap(std::int32_t ms);
    // List 0's value.
    std::int32_t best_lap() const;
    void set_best_lap(std::int32_t ms);
    // List 1's value; 0 when the player did not finish.
    std::int32_t race_time() const;
    void set_race_time(std::int32_t ms);
    // List 2's value: coins on the track ("Solo") or wins on it ("Linked").
    std::int32_t track_value() const;
    void set_track_value(std::int32_t value);
};

static_assert(sizeof(race_result) == race_result::size);

// Enters a result into the fast-time lists of its track and variant and the
// overall list, in memory. `show` is true for this cabinet's race: its values
// also go to the pending slots and a result without a profile is allowed
// there. A result of another cabinet without a profile here is dropped, and
// so is any tag naming a track of 8 or more. Returns whether the table
// changed.
bool enter_race_result(score_table& scores, player_table& players, const race_result& result, bool show);

}  // namespace tvl
