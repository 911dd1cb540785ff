#pragma once

#include "games/vennix/players/race_tag.h"
#include "games/vennix/players/save_file_formats.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tvl {

// One entry of a score list. Player is the profile's slot index, -1 for a
// result without a profile; an all-zero entry is empty.
struct score_entry {
    race_tag tag;  // bits 30-31: the list kind
    std::int32_t value = 0;
    std::int32_t player = 0;

    bool operator==(const score_entry&) const = default;
};

// 100 ranked entries in list order and the pending slot holding this
// cabinet's last race.
using score_list = std::array<score_entry, vennix_save::score_list_entries>;

enum class score_order {
    best_lap,          // lower laps first, empty last
    time_per_lap,      // lower time per lap first, empty last
    value_descending,  // higher values first
};

// Whether a comes before b in the order; ties of value go to the lower player
// index. Strict weak orders for any values, so they can drive std::sort.
bool score_comes_before(score_order order, const score_entry& a, const score_entry& b);

// The order of list l (0 best lap, 1 race time, 2 coins or wins).
score_order track_list_order(unsigned list);

// A value as the per-lap order sees it: 0 counts as 2147483647, divided by
// the entry's own lap count when that is not 0.
std::int32_t time_per_lap_key(const score_entry& entry);

// Zeroes the ranked entries that name no existing profile or hold impossible
// times, then sorts them by the order. The pending slot is left alone.
void validate_score_list(score_list& list, score_order order, std::int32_t player_count);

// The fast-time lists of every track and variant and the overall list.
struct score_table {
    std::array<score_list, vennix_save::score_lists> lists{};

    // List l (0-2) of track t (0-7) and variant v (0-1).
    score_list& list(unsigned track, unsigned variant, unsigned l) { return lists[6 * track + 3 * variant + l]; }
    const score_list& list(unsigned track, unsigned variant, unsigned l) const {
        return lists[6 * track + 3 * variant + l];
    }
    score_list& overall() { return lists[vennix_save::overall_score_list]; }
    const score_list& overall() const { return lists[vennix_save::overall_score_list]; }

    void clear() { lists = {}; }
    // Empties the pending slot of every list: the cabinet's latest race is
    // about to be entered.
    void clear_pending();
    // The overall list, then per track and variant lists 0, 1 and 2.
    void validate_all(std::int32_t player_count);
    // Empties the ranked entries of one player (pending slots untouched) and
    // validates every list again.
    void drop_player(std::int32_t index, std::int32_t player_count);
    // The same for several players at once, validating only once.
    void drop_players(std::span<const std::int32_t> indices, std::int32_t player_count);
};

// The 59,388 table bytes as stored.
std::vector<std::uint8_t> encode_score_table(const score_table& table);
void decode_score_table(std::span<const std::uint8_t, vennix_save::score_table_bytes> bytes, score_table& table);

enum class scores_file_state {
    good,
    wrong_version,  // the caller clears every player's best times
    short_file,
    bad_check,
};

// scores.rwm: version 31, the table, the fold of the table.
std::vector<std::uint8_t> encode_scores_file(const score_table& table);
// The same into `out`, reusing its memory.
void encode_scores_file(const score_table& table, std::vector<std::uint8_t>& out);
// What a file's version byte, size and check value say of it (an empty file
// is short).
scores_file_state check_scores_file(std::span<const std::uint8_t> file);
// Fills the table from a file; anything but a good file leaves it empty.
scores_file_state decode_scores_file(std::span<const std::uint8_t> file, score_table& table);

// The race HUD's hint that other options would place a time: true only when
// the time does not beat the 100th race-time entry of (track, variant) and
// every ranked entry of that list has an option class above `option_class`.
bool options_hint_due(const score_table& table, unsigned track, unsigned variant, std::int32_t race_time,
                      unsigned laps, unsigned option_class);

}  // namespace tvl
