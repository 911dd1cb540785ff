/*
 * Keeps the fast-time lists in order, removes entries that cannot be real and converts the whole
 * table to and from its stored bytes. Decoding checks the version, size and check value and then
 * copies entries as they stand; impossible values are only weeded out when validate_all runs
 * afterwards. Sorting and dropping work on the 100 ranked entries of a list, while the pending
 * slot behind them is cleared separately but stored with the rest. Emptied entries are zeroed in
 * place, so a sort has to follow to close the gaps.
 */
#include "games/vennix/players/score_table.h"

#include "games/vennix/players/byte_order.h"
#include "games/vennix/players/xor_fold.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace tvl {

using namespace vennix_save;

namespace {

// Replaces a value of 0 in the two orders where lower is better, so that entries without a time
// sort behind real times.
constexpr std::int32_t no_time = std::numeric_limits<std::int32_t>::max();
// Both limits of 30,000 ms are themselves still accepted, as is the longest race of 3,000,000 ms
// (50 minutes).
constexpr std::int32_t shortest_lap_ms = 30'000;
constexpr std::int32_t shortest_race_ms = 30'000;
constexpr std::int32_t longest_race_ms = 3'000'000;

std::int32_t best_lap_key(const score_entry& entry) { return entry.value == 0 ? no_time : entry.value; }

// The limits follow the kind in the entry's own tag, not the list it sits in. A value of 0 passes
// both time checks because it means no time. A player of -1 counts as impossible here, so results
// without a profile do not survive validation.
bool is_impossible(const score_entry& entry, std::int32_t player_count) {
    if (entry.player < 0 || entry.player >= player_count) return true;
    switch (entry.tag.list_kind()) {
        case kind_best_lap:
            return entry.value >= 1 && entry.value < shortest_lap_ms;
        case kind_race_time:
            return entry.value != 0 && (entry.value < shortest_race_ms || entry.value > longest_race_ms);
        default:
            return false;
    }
}

}  // namespace

// The division drops the remainder: 100,000 ms over 3 laps gives 33,333. An entry without a time
// but with 3 laps gets 715,827,882, still far behind real times.
std::int32_t time_per_lap_key(const score_entry& entry) {
    const std::int32_t value = entry.value == 0 ? no_time : entry.value;
    const auto laps = static_cast<std::int32_t>(entry.tag.laps());
    return laps == 0 ? value : value / laps;
}

// The arcade code compared with (index difference) + (value difference) x 1024
// in 32 bits, which overflows for large values and then is no order at all;
// these compare the pairs directly.
bool score_comes_before(score_order order, const score_entry& a, const score_entry& b) {
    switch (order) {
        case score_order::best_lap:
            return std::tuple(best_lap_key(a), a.player) < std::tuple(best_lap_key(b), b.player);
        case score_order::time_per_lap:
            return std::tuple(time_per_lap_key(a), a.player) < std::tuple(time_per_lap_key(b), b.player);
        case score_order::value_descending:
            // The values are swapped between the sides to put higher ones first; the players are
            // not, so ties still go to the lower index.
            return std::tuple(std::int64_t{b.value}, a.player) < std::tuple(std::int64_t{a.value}, b.player);
    }
    return false;
}

score_order track_list_order(unsigned list) {
    switch (list) {
        case 0:
            return score_order::best_lap;
        case 1:
            return score_order::time_per_lap;
        default:
            return score_order::value_descending;
    }
}

void validate_score_list(score_list& list, score_order order, std::int32_t player_count) {
    // Stops before the pending slot, so the last race is neither judged nor sorted in among the
    // ranked entries.
    const auto ranked_end = list.begin() + score_ranked_entries;
    for (auto it = list.begin(); it != ranked_end; ++it) {
        if (is_impossible(*it, player_count)) *it = {};
    }
    // Must come after the zeroing: only then do the emptied entries move behind the real times.
    std::sort(list.begin(), ranked_end,
              [order](const score_entry& a, const score_entry& b) { return score_comes_before(order, a, b); });
}

void score_table::clear_pending() {
    for (score_list& list : lists) list[vennix_save::score_pending_slot] = {};
}

void score_table::validate_all(std::int32_t player_count) {
    validate_score_list(overall(), score_order::value_descending, player_count);
    // The loops reach list indices 0 to 47 (6 x 7 + 3 x 1 + 2 = 47); the overall list at 48 was
    // handled above.
    for (unsigned track = 0; track < 8; ++track) {
        for (unsigned variant = 0; variant < 2; ++variant) {
            for (unsigned l = 0; l < 3; ++l) {
                validate_score_list(list(track, variant, l), track_list_order(l), player_count);
            }
        }
    }
}

void score_table::drop_player(std::int32_t index, std::int32_t player_count) {
    drop_players(std::span(&index, 1), player_count);
}

void score_table::drop_players(std::span<const std::int32_t> indices, std::int32_t player_count) {
    // A sorted copy allows a binary search per entry and leaves the caller's order alone.
    // Duplicate indices do no harm.
    std::vector<std::int32_t> sorted(indices.begin(), indices.end());
    std::sort(sorted.begin(), sorted.end());
    for (auto& one : lists) {
        for (std::size_t i = 0; i < score_ranked_entries; ++i) {
            if (std::binary_search(sorted.begin(), sorted.end(), one[i].player)) one[i] = {};
        }
    }
    // Sorts the zeroed gaps to the end. Players are not renumbered here, so the remaining entries
    // keep their slot indices.
    validate_all(player_count);
}

namespace {

// Writes field by field, so the stored form does not depend on the host's byte order or struct
// padding. The caller must provide score_table_bytes at p.
void store_score_table(const score_table& table, std::uint8_t* p) {
    for (const auto& list : table.lists) {
        for (const auto& entry : list) {
            le::store_u32(p, entry.tag.word);
            le::store_i32(p + 4, entry.value);
            le::store_i32(p + 8, entry.player);
            p += score_entry_bytes;
        }
    }
}

}  // namespace

std::vector<std::uint8_t> encode_score_table(const score_table& table) {
    std::vector<std::uint8_t> bytes(score_table_bytes);
    store_score_table(table, bytes.data());
    return bytes;
}

void decode_score_table(std::span<const std::uint8_t, score_table_bytes> bytes, score_table& table) {
    const std::uint8_t* p = bytes.data();
    for (auto& list : table.lists) {
        for (auto& entry : list) {
            entry = {{le::load_u32(p)}, le::load_i32(p + 4), le::load_i32(p + 8)};
            p += score_entry_bytes;
        }
    }
}

std::vector<std::uint8_t> encode_scores_file(const score_table& table) {
    std::vector<std::uint8_t> bytes;
    encode_scores_file(table, bytes);
    return bytes;
}

void encode_scores_file(const score_table& table, std::vector<std::uint8_t>& out) {
    // Every byte is overwritten below (1 + 59,388 + 8 = 59,397), so nothing stays behind from an
    // earlier use of the buffer.
    out.resize(scores_file_bytes);
    out[0] = scores_version;
    store_score_table(table, out.data() + 1);
    le::store_u64(out.data() + 1 + score_table_bytes, xor_fold8(std::span(out.data() + 1, score_table_bytes)));
}

scores_file_state check_scores_file(std::span<const std::uint8_t> file) {
    if (file.empty()) return scores_file_state::short_file;
    // Checked before the size, so a truncated file of another version is reported as
    // wrong_version, not as short.
    if (file[0] != scores_version) return scores_file_state::wrong_version;
    // The fixed-size subspan and the load of the check value below rely on this. Bytes beyond the
    // expected size are ignored.
    if (file.size() < scores_file_bytes) return scores_file_state::short_file;
    const auto stored = file.subspan<1, score_table_bytes>();
    if (xor_fold8(stored) != le::load_u64(file.data() + 1 + score_table_bytes)) return scores_file_state::bad_check;
    return scores_file_state::good;
}

scores_file_state decode_scores_file(std::span<const std::uint8_t> file, score_table& table) {
    table.clear();
    const scores_file_state state = check_scores_file(file);
    if (state == scores_file_state::good) decode_score_table(file.subspan<1, score_table_bytes>(), table);
    return state;
}

bool options_hint_due(const score_table& table, unsigned track, unsigned variant, std::int32_t race_time,
                      unsigned laps, unsigned option_class) {
    if (track >= 8 || variant >= 2) return false;
    const score_list& list = table.list(track, variant, 1);
    const score_entry& last = list[score_ranked_entries - 1];
    // Treated like the entries' keys: no time counts as 2147483647 and is then divided by the
    // laps.
    std::int64_t time = race_time == 0 ? no_time : race_time;
    if (laps != 0) time /= static_cast<std::int64_t>(laps);
    const std::int64_t entry_time = time_per_lap_key(last);
    if (time < entry_time) return false;
    // A tie with a 100th entry that has a profile gives no hint; a tie with one whose player is -1
    // goes on to the class check.
    if (time == entry_time && last.player >= 0) return false;
    return std::all_of(list.begin(), list.begin() + score_ranked_entries,
                       [option_class](const score_entry& e) { return e.tag.option_class() > option_class; });
}

}  // namespace tvl
