/*
 * Holds one race result as raw bytes and enters its values into the score lists. The player's
 * number is first turned into a table index; then the best lap, track value, race time and mileage
 * each become an entry for their own list. Within a list a player keeps one ranked entry, replaced
 * only by a better one, while the pending slot takes the values of a race that is to be shown.
 */
#include "games/vennix/players/race_result.h"

#include "games/vennix/players/byte_order.h"
#include "games/vennix/players/player_table.h"
#include "games/vennix/players/score_table.h"

#include <algorithm>
#include <limits>

namespace tvl {

using namespace vennix_save;

player_number race_result::number() const {
    player_number number{};
    std::copy_n(bytes.begin() + number_offset, number.size(), number.begin());
    return number;
}

void race_result::set_number(const player_number& number) {
    std::copy(number.begin(), number.end(), bytes.begin() + number_offset);
}

// The accessors convert at fixed byte offsets on each call, so the array stays in its
// little-endian layout and can be passed on as it is.
race_tag race_result::tag() const { return {le::load_u32(bytes.data() + tag_offset)}; }
void race_result::set_tag(race_tag tag) { le::store_u32(bytes.data() + tag_offset, tag.word); }
std::int32_t race_result::distance() const { return le::load_i32(bytes.data() + distance_offset); }
void race_result::set_distance(std::int32_t miles) { le::store_i32(bytes.data() + distance_offset, miles); }
std::int32_t race_result::total_mileage() const { return le::load_i32(bytes.data() + total_mileage_offset); }
void race_result::set_total_mileage(std::int32_t miles) {
    le::store_i32(bytes.data() + total_mileage_offset, miles);
}
std::int32_t race_result::first_lap() const { return le::load_i32(bytes.data() + first_lap_offset); }
void race_result::set_first_lap(std::int32_t ms) { le::store_i32(bytes.data() + first_lap_offset, ms); }
std::int32_t race_result::best_lap() const { return le::load_i32(bytes.data() + best_lap_offset); }
void race_result::set_best_lap(std::int32_t ms) { le::store_i32(bytes.data() + best_lap_offset, ms); }
std::int32_t race_result::race_time() const { return le::load_i32(bytes.data() + race_time_offset); }
void race_result::set_race_time(std::int32_t ms) { le::store_i32(bytes.data() + race_time_offset, ms); }
std::int32_t race_result::track_value() const { return le::load_i32(bytes.data() + track_value_offset); }
void race_result::set_track_value(std::int32_t value) { le::store_i32(bytes.data() + track_value_offset, value); }

namespace {

// Whether a new entry of the same player is better than the stored one.
bool improves(score_order order, const score_entry& entry, const score_entry& stored) {
    switch (order) {
        case score_order::best_lap:
            // A stored 0 means no lap yet and counts as the slowest possible time, so a first lap
            // of 62000 ms beats it; compared directly, 62000 < 0 would lose.
            return entry.value < (stored.value == 0 ? std::numeric_limits<std::int32_t>::max() : stored.value);
        case score_order::time_per_lap:
            return time_per_lap_key(entry) < time_per_lap_key(stored);
        case score_order::value_descending:
            return entry.value > stored.value;
    }
    return false;
}

void enter_into_list(score_list& list, score_order order, const score_entry& entry, bool show,
                     std::int32_t player_count) {
    score_entry& pending = list[score_pending_slot];
    // A result without a profile goes to the pending slot alone and takes no ranked place. The
    // caller lets a negative index through only when the race is to be shown, so the slot may be
    // overwritten here.
    if (entry.player < 0) {
        pending = entry;
        return;
    }
    const auto ranked_begin = list.begin();
    const auto ranked_end = list.begin() + score_ranked_entries;
    score_entry& last_ranked = list[score_ranked_entries - 1];
    const auto before = [order](const score_entry& a, const score_entry& b) {
        return score_comes_before(order, a, b);
    };

    // A player who already has a ranked place can only improve that entry. A worse result leaves
    // the ranking as it was, but is still put in the pending slot when shown.
    const auto own = std::find_if(ranked_begin, ranked_end,
                                  [&](const score_entry& e) { return e.player == entry.player; });
    if (own != ranked_end) {
        if (improves(order, entry, *own)) {
            *own = entry;
            validate_score_list(list, order, player_count);
        }
        if (show) pending = entry;
        return;
    }
    // A result that is not shown must leave the pending slot alone, so it takes the last ranked
    // place directly, and only if it comes before the entry there.
    if (!show) {
        if (before(entry, last_ranked)) {
            last_ranked = entry;
            validate_score_list(list, order, player_count);
        }
        return;
    }
    if (before(entry, last_ranked)) {
        for (auto it = ranked_begin; it != ranked_end; ++it) {
            if (it->player == -1) *it = {};
        }
        validate_score_list(list, order, player_count);
    }
    // Sort the new entry into the list; whatever falls to place 101 leaves.
    pending = entry;
    std::sort(list.begin(), list.end(), before);
    // The sort moved the new entry to its rank and left the lowest entry in the pending slot.
    // Writing the entry again discards that one and shows this race's value, also when the new
    // entry itself came last.
    pending = entry;
    // The list is in rank order here, so clearing later repeats leaves each player the best place:
    // with player 7 at places 3 and 9, place 9 is emptied. Entries of value 0 are passed over on
    // both sides, as blanks may share a player index.
    for (auto i = ranked_begin; i != ranked_end; ++i) {
        if (i->value == 0) continue;
        for (auto j = i + 1; j != ranked_end; ++j) {
            if (j->player == i->player && j->value != 0) *j = {};
        }
    }
    validate_score_list(list, order, player_count);
}

}  // namespace

bool enter_race_result(score_table& scores, player_table& players, const race_result& result, bool show) {
    const race_tag tag = result.tag();
    // A linked cabinet's tag could name a track past the table.
    if (tag.track() >= 8) return false;
    std::int32_t index = -1;
    if (player_record* record = players.find_by_number(result.number())) index = players.index_of(record);
    // Index -1 stands for a player without a profile here; such a result goes on only for a race
    // that is shown.
    if (index < 0 && !show) return false;

    const unsigned track = tag.track();
    const unsigned variant = tag.variant();
    struct list_step {
        score_list& list;
        score_order order;
        std::int32_t value;
        score_list_kind kind;
    };
    // A list's number and the kind in its tags differ: list 0 carries kind 1, list 1 kind 0, list
    // 2 kind 3 and the overall list kind 2. Only the top two bits of the tag change, so 0x00038010
    // entered as a best lap becomes 0x40038010.
    const list_step steps[] = {
        {scores.list(track, variant, 0), score_order::best_lap, result.best_lap(), kind_best_lap},
        {scores.list(track, variant, 2), score_order::value_descending, result.track_value(), kind_coins_or_wins},
        {scores.list(track, variant, 1), score_order::time_per_lap, result.race_time(), kind_race_time},
        {scores.overall(), score_order::value_descending, result.total_mileage(), kind_mileage},
    };
    for (const auto& step : steps) {
        // Each value is judged by itself: an unfinished race with time 0 skips the race-time list
        // but can still enter its best lap and mileage.
        if (step.value == 0) continue;
        enter_into_list(step.list, step.order, {tag.with_list_kind(step.kind), step.value, index}, show,
                        players.count());
    }
    return true;
}

}  // namespace tvl
