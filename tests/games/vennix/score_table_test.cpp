/*
 * Pins down how score lists are ordered, validated, edited, stored and consulted for the options
 * hint. The comparison is tested first because validation sorts with it, and the later tests rely
 * on the resulting slots. Each list has 100 ranked slots plus a pending slot, which validation and
 * player removal must leave alone. Most tests build entries with one helper and compare whole
 * entries, so a changed tag, value or player index shows up.
 */
#include "games/vennix/players/score_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

namespace tvl {
namespace {

using namespace vennix_save;

constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();

score_entry entry(std::int32_t value, std::int32_t player, unsigned kind = kind_race_time, unsigned laps = 0,
                  unsigned option_class = 0) {
    return {pack_race_tag({.option_class = option_class, .laps = laps}).with_list_kind(kind), value, player};
}

TEST(score_orders, decide_by_value_then_player_index) {
    struct order_case {
        const char* label;
        score_order order;
        score_entry a, b;
        bool a_first;
    };
    // Per-lap cases compare time divided by laps: 300000 over 3 and 400000 over 4 both give
    // 100000, so the player index decides, while 380000 over 4 gives 95000 and wins despite the
    // longer total. A value of 0 means an empty entry in the two time orders and ranks behind real
    // times, although it is the smallest number.
    const std::vector<order_case> cases = {
        {"lap before empty", score_order::best_lap, entry(30000, 5), entry(0, 0), true},
        {"empty after lap", score_order::best_lap, entry(0, 0), entry(30000, 5), false},
        {"two empties by index", score_order::best_lap, entry(0, 1), entry(0, 2), true},
        {"faster lap", score_order::best_lap, entry(30000, 9), entry(30001, 1), true},
        {"equal laps by index", score_order::best_lap, entry(40000, 3), entry(40000, 2), false},
        {"per-lap tie by index", score_order::time_per_lap, entry(300000, 3, kind_race_time, 3),
         entry(400000, 2, kind_race_time, 4), false},
        {"per-lap tie, lower index", score_order::time_per_lap, entry(400000, 2, kind_race_time, 4),
         entry(300000, 3, kind_race_time, 3), true},
        {"slower total, faster per lap", score_order::time_per_lap, entry(380000, 9, kind_race_time, 4),
         entry(300000, 1, kind_race_time, 3), true},
        {"time before empty", score_order::time_per_lap, entry(3000000, 9, kind_race_time, 1), entry(0, 0), true},
        {"higher value first", score_order::value_descending, entry(7, 1), entry(5, 0), true},
        {"equal values by index", score_order::value_descending, entry(5, 0), entry(5, 1), true},
        // (index difference) + (value difference) x 1024 overflows 32 bits here.
        {"extremes", score_order::value_descending, entry(int_max, 0), entry(int_min, 1), true},
        {"extremes reversed", score_order::value_descending, entry(int_min, 1), entry(int_max, 0), false},
        {"large gap", score_order::value_descending, entry(3'000'000, 4), entry(1, 3), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(score_comes_before(c.order, c.a, c.b), c.a_first) << c.label;
        EXPECT_FALSE(score_comes_before(c.order, c.a, c.a)) << c.label;
        // The reverse is checked only for a true case, because a false one may simply be the same
        // pair seen from the other side.
        if (c.a_first) EXPECT_FALSE(score_comes_before(c.order, c.b, c.a)) << c.label;
    }
}

TEST(score_orders, are_strict_weak_orders_over_extreme_values) {
    std::mt19937 random(7);
    // The list mixes the limits of the type with the edges of the valid times. Subtracting the
    // extremes does not fit in 32 bits, so an order based on plain differences would fail here.
    const std::vector<std::int32_t> values = {int_min, int_min + 1, -1, 0, 1, 29999, 30000, 3000000, int_max - 1, int_max};
    for (const score_order order : {score_order::best_lap, score_order::time_per_lap, score_order::value_descending}) {
        score_list list{};
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Lap counts run from 0 to 31, so the per-lap order also meets entries without laps.
            // Player indexes run from -1 to 1024.
            list[i] = {pack_race_tag({.laps = static_cast<unsigned>(random() % 32)}),
                       values[random() % values.size()], static_cast<std::int32_t>(random() % 1026) - 1};
        }
        auto before = [order](const score_entry& a, const score_entry& b) { return score_comes_before(order, a, b); };
        for (const auto& a : list) {
            for (const auto& b : list) {
                ASSERT_FALSE(before(a, b) && before(b, a));
                // Every pair is checked, but the third entry comes from three fixed slots, so
                // transitivity is only sampled.
                for (const auto& c : {list[0], list[50], list[99]}) {
                    if (before(a, b) && before(b, c)) ASSERT_TRUE(before(a, c));
                }
            }
        }
        // Sorting with an inconsistent comparison is undefined behaviour. The assertions above
        // leave the test before this point if they find one.
        std::sort(list.begin(), list.end(), before);
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), before));
    }
}

TEST(score_validation, zeroes_impossible_entries) {
    struct validity_case {
        const char* label;
        score_entry entry;
        std::int32_t player_count;
        bool kept;
    };
    // With 4 players the valid indexes are 0 to 3. Laps start at 30000 and races span 30000 to
    // 3000000, both ends included; 0 passes as an empty lap. Coins and mileage have no such floor,
    // so 5 and even -5 stay.
    const std::vector<validity_case> cases = {
        {"lap of 29,999 ms", entry(29999, 1, kind_best_lap), 4, false},
        {"lap of 30,000 ms", entry(30000, 1, kind_best_lap), 4, true},
        {"lap of 1 ms", entry(1, 1, kind_best_lap), 4, false},
        {"empty lap of a valid player", entry(0, 2, kind_best_lap), 4, true},
        {"race of 3,000,000 ms", entry(3000000, 1, kind_race_time), 4, true},
        {"race of 3,000,001 ms", entry(3000001, 1, kind_race_time), 4, false},
        {"race of 29,999 ms", entry(29999, 1, kind_race_time), 4, false},
        {"race of 30,000 ms", entry(30000, 1, kind_race_time), 4, true},
        {"coins of player_count", entry(5, 4, kind_coins_or_wins), 4, false},
        {"coins of the last player", entry(5, 3, kind_coins_or_wins), 4, true},
        {"mileage without a profile", entry(900, -1, kind_mileage), 4, false},
        {"negative mileage", entry(-5, 0, kind_mileage), 4, true},
        {"no players at all", entry(40000, 0, kind_best_lap), 0, false},
    };
    for (const auto& c : cases) {
        score_list list{};
        list[0] = c.entry;
        validate_score_list(list, score_order::value_descending, c.player_count);
        // Validation also sorts, so the entry may have left slot 0: mileage of -5 sinks below 99
        // zeroed entries to slot 99. Hence the search through all ranked slots.
        const bool kept = std::find(list.begin(), list.begin() + 100, c.entry) != list.begin() + 100;
        EXPECT_EQ(kept, c.kept) << c.label;
    }
}

TEST(score_validation, sorts_ranked_entries_and_leaves_the_pending_slot) {
    score_list list{};
    list[0] = entry(0, 2, kind_best_lap);
    list[5] = entry(45000, 1, kind_best_lap);
    list[7] = entry(31000, 3, kind_best_lap);
    list[score_pending_slot] = entry(29000, -1, kind_best_lap);  // not validated
    validate_score_list(list, score_order::best_lap, 4);
    EXPECT_EQ(list[0], entry(31000, 3, kind_best_lap));
    EXPECT_EQ(list[1], entry(45000, 1, kind_best_lap));
    // Empty entries sink: the zeroed ones (player 0) before player 2's.
    EXPECT_EQ(list[98], score_entry{});
    EXPECT_EQ(list[99], entry(0, 2, kind_best_lap));
    // This entry is too fast and has no player, so it would have been zeroed in a ranked slot. It
    // survives because of its position.
    EXPECT_EQ(list[score_pending_slot], entry(29000, -1, kind_best_lap));
}

TEST(score_table, drop_player_keeps_pending_entries) {
    score_table table;
    table.list(2, 1, 1)[0] = entry(200000, 3, kind_race_time, 3);
    table.list(2, 1, 1)[1] = entry(210000, 1, kind_race_time, 3);
    // A copy of the ranked entry that is about to go, so only the slot can explain why one is
    // removed and the other stays.
    table.list(2, 1, 1)[score_pending_slot] = entry(200000, 3, kind_race_time, 3);
    table.overall()[0] = entry(900, 3, kind_mileage);
    table.overall()[1] = entry(800, 2, kind_mileage);
    table.drop_player(3, 4);
    // Removal closes the gap: the entry from slot 1 moves up to slot 0.
    EXPECT_EQ(table.list(2, 1, 1)[0], entry(210000, 1, kind_race_time, 3));
    EXPECT_EQ(table.list(2, 1, 1)[score_pending_slot], entry(200000, 3, kind_race_time, 3));
    EXPECT_EQ(table.overall()[0], entry(800, 2, kind_mileage));
}

TEST(scores_file, round_trip_and_damage) {
    score_table table;
    // A track takes 7272 bytes: two variants of 3636, each with three lists of 1212, which is 101
    // entries of 12 bytes. The value starts 4 bytes into its entry, lowest byte first.
    table.list(7, 1, 2)[3] = entry(12, 1, kind_coins_or_wins);
    // Decoding must return even this extreme entry unchanged, so reading a file does not validate
    // it.
    table.overall()[score_pending_slot] = entry(int_min, -1, kind_mileage);
    const auto file = encode_scores_file(table);
    ASSERT_EQ(file.size(), scores_file_bytes);
    EXPECT_EQ(file[0], 31);
    // List 2 of track 7, variant 1, slot 3: offset 1 + 7272 x 7 + 3636 + 2424 + 36.
    EXPECT_EQ(file[1 + 7272 * 7 + 3636 + 2424 + 36 + 4], 12);

    score_table read;
    EXPECT_EQ(decode_scores_file(file, read), scores_file_state::good);
    EXPECT_EQ(read.lists, table.lists);

    struct damage_case {
        const char* label;
        std::size_t at;  // byte to change, or the size to cut to
        bool cut;
        scores_file_state state;
    };
    for (const auto& c : std::vector<damage_case>{{"table byte", 5000, false, scores_file_state::bad_check},
                                                  {"check byte", scores_file_bytes - 1, false, scores_file_state::bad_check},
                                                  {"version", 0, false, scores_file_state::wrong_version},
                                                  {"cut", scores_file_bytes - 1, true, scores_file_state::short_file},
                                                  {"empty", 0, true, scores_file_state::short_file}}) {
        auto damaged = file;
        if (c.cut) {
            damaged.resize(c.at);
        } else {
            // The flip always changes the byte; version 31 becomes 63, for instance.
            damaged[c.at] ^= 0x20;
        }
        // Starting from a filled table shows that a failed read clears the destination instead of
        // leaving old scores in it.
        score_table loaded = table;
        EXPECT_EQ(decode_scores_file(damaged, loaded), c.state) << c.label;
        EXPECT_EQ(loaded.lists, score_table{}.lists) << c.label;
    }
}

TEST(options_hint, needs_a_time_outside_a_list_of_higher_classes) {
    auto full_list = [](unsigned option_class) {
        score_table table;
        for (std::int32_t i = 0; i < 100; ++i) {
            // Per lap these times are 100000 + i, so the 100th entry stands at 100099. A time of
            // 400396 over 4 laps gives exactly that and counts as a tie, which brings no hint.
            table.list(3, 0, 1)[static_cast<std::size_t>(i)] = entry(300000 + 3 * i, i, kind_race_time, 3, option_class);
        }
        return table;
    };
    const auto classes_above = full_list(5);
    struct hint_case {
        const char* label;
        // Held by reference, so the tables must outlive the cases.
        const score_table& table;
        std::int32_t time;
        unsigned laps;
        unsigned option_class;
        bool due;
    };
    score_table one_low = full_list(5);
    // A single entry of the player's own class among 99 higher ones is enough to suppress the
    // hint.
    one_low.list(3, 0, 1)[40].tag = pack_race_tag({.option_class = 2, .laps = 3});
    const score_table empty;
    const std::vector<hint_case> cases = {
        {"slower than the 100th", classes_above, 400000, 3, 2, true},
        {"not finished", classes_above, 0, 3, 2, true},
        {"faster than the 100th", classes_above, 300000, 3, 2, false},
        {"ties the 100th per lap", classes_above, 400396, 4, 2, false},
        {"class not below the list's", classes_above, 400000, 3, 5, false},
        {"one entry of that class", one_low, 400000, 3, 2, false},
        {"unfilled list", empty, 400000, 3, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(options_hint_due(c.table, 3, 0, c.time, c.laps, c.option_class), c.due) << c.label;
    }
    EXPECT_FALSE(options_hint_due(classes_above, 3, 1, 400000, 3, 2)) << "other variant";
    // Track 7 is in use above, so 8 probes the first index past it, which must give false.
    EXPECT_FALSE(options_hint_due(classes_above, 8, 0, 400000, 3, 2)) << "no such track";
}

}  // namespace
}  // namespace tvl
