/*
 * Exercises the result rings kept per track and variant, the qualifying threshold each ring
 * yields, and their saved file form. compute_thresholds turns a ring and its two race counters
 * into one threshold; enter_result scales a time to three laps, judges it by the threshold still
 * in force, then stores it, counts it and computes the threshold anew. The percentage held in the
 * table has to equal the one passed in, or the counters restart, so cases that rely on their
 * counters set it first. Encoding and decoding carry the same blocks through bytes.
 */
#include "games/vennix/players/team_table.h"
#include "games/vennix/players/xor_fold.h"

#include <gtest/gtest.h>

#include <numeric>

namespace tvl {
namespace {

using namespace vennix_save;

// Results 100,000, 101,000, ... entered out of order.
void fill_ring(team_block& block, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // For 20 results the spread runs 0, 7, 14, 1, 8 and so on, giving each of 100,000 to
        // 119,000 once. A count divisible by 7 would repeat values and shift the sorted results
        // that the expected thresholds rest on.
        const std::size_t spread = (i * 7) % count;  // a permutation for the counts used here
        block.results[i] = 100000 + 1000 * static_cast<std::int32_t>(spread);
    }
    block.oldest_position = 0;
    // The write position is the next slot to fill and has to stay within 0 to 99, so count must be
    // below 100.
    block.write_position = static_cast<std::uint32_t>(count);
}

TEST(team_thresholds, follow_the_percentage_of_sorted_results) {
    struct threshold_case {
        const char* label;
        std::size_t results;
        std::uint32_t races, qualified, percentage;
        std::int32_t threshold;
    };
    // The share of counted races that qualified decides p. At 10 % or exactly 15 % the setting of
    // 15 stands; above it, four times the excess comes off, down to 0. A single result has no
    // neighbour to interpolate towards, and zero races give no share at all.
    const std::vector<threshold_case> cases = {
        // x = 15 x 20 / 100 = 3.0: sorted[3] - 1.
        {"20 results at 15 %", 20, 100, 10, 15, 102999},
        // x = 1.35: sorted[1] + 0.35 x (sorted[2] - sorted[1]), truncated, - 1.
        {"9 results at 15 %", 9, 100, 10, 15, 101349},
        // 30 % qualified: p = 15 - 4 x 15 < 0, so 0: the best result - 1.
        {"30 % qualified", 20, 100, 30, 15, 99999},
        {"15 % qualified stays", 20, 100, 15, 15, 102999},
        {"setting off", 20, 100, 0, 0, 99999},
        {"one result", 1, 0, 0, 15, 99999},
    };
    for (const auto& c : cases) {
        team_table table;
        // With the stored percentage already equal to the argument, the counters are not
        // restarted, and the 30 % row keeps its 30 of 100.
        table.percentage = c.percentage;
        team_block& block = table.block(2, 0);
        fill_ring(block, c.results);
        block.races = c.races;
        block.qualified = c.qualified;
        table.compute_thresholds(c.percentage);
        EXPECT_EQ(block.threshold, c.threshold) << c.label;
        EXPECT_EQ(block.races, c.races) << c.label;
    }
}

// The default goes into slot 0 and is itself the threshold, with nothing taken off. Only the next
// computation treats it as an ordinary result and subtracts 1, so computing twice differs from
// computing once.
TEST(team_thresholds, an_empty_block_gets_its_default_as_one_result) {
    team_table table;
    table.percentage = 15;
    table.compute_thresholds(15);
    const std::int32_t defaults[8] = {135000, 190000, 190000, 190000, 250000, 261000, 330000, 240000};
    for (unsigned track = 0; track < 8; ++track) {
        for (unsigned variant = 0; variant < 2; ++variant) {
            const team_block& block = table.block(track, variant);
            EXPECT_EQ(block.threshold, defaults[track]) << track;
            EXPECT_EQ(block.write_position, 1u);
            EXPECT_EQ(block.oldest_position, 0u);
            EXPECT_EQ(block.results[0], defaults[track]);
        }
    }
    // Computed again, the one result gives the default - 1.
    table.compute_thresholds(15);
    EXPECT_EQ(table.block(6, 1).threshold, 329999);
}

TEST(team_thresholds, a_changed_percentage_restarts_the_counters_and_keeps_the_rings) {
    team_table table;
    table.percentage = 15;
    fill_ring(table.block(1, 1), 20);
    table.block(1, 1).races = 500;
    table.block(1, 1).qualified = 200;
    // Passing 0 while 15 is stored causes the restart: 200 of 500 becomes 0 of 1, and the 20
    // results stay. With p at 0 the threshold is their best, 100,000, less 1.
    table.compute_thresholds(0);
    EXPECT_EQ(table.percentage, 0u);
    EXPECT_EQ(table.block(1, 1).races, 1u);
    EXPECT_EQ(table.block(1, 1).qualified, 0u);
    EXPECT_EQ(table.block(1, 1).write_position, 20u);
    EXPECT_EQ(table.block(1, 1).threshold, 99999);
}

TEST(team_results, enter_scaled_to_three_laps_and_qualify_against_the_old_threshold) {
    team_table table;
    table.percentage = 15;
    table.compute_thresholds(15);  // track 4: default 250,000 as the one result
    EXPECT_EQ(three_lap_result(250000, 5), 150000);
    // 250,000 over five laps becomes 250,000 x 3 / 5 = 150,000, under the 250,000 in force.
    // Entering it lowers the threshold to 149,999, which the same result would miss, so qualifying
    // has to be decided before the update.
    EXPECT_TRUE(table.qualifies(4, 0, 250000, 5, 15, true));
    ASSERT_TRUE(table.enter_result(4, 0, 250000, 5, 15, true));
    const team_block& block = table.block(4, 0);
    EXPECT_EQ(block.results[1], 150000);
    EXPECT_EQ(block.write_position, 2u);
    EXPECT_EQ(block.qualified, 1u);
    EXPECT_EQ(block.races, 1u);
    // All counted races qualified, so p falls to 0: the best result - 1.
    EXPECT_EQ(block.threshold, 149999);

    struct refusal_case {
        const char* label;
        unsigned track, variant;
        std::int32_t time;
        unsigned laps;
        bool valid;
    };
    for (const auto& c : std::vector<refusal_case>{{"no time", 4, 0, 0, 5, true},
                                                   {"negative time", 4, 0, -5, 5, true},
                                                   {"no laps", 4, 0, 250000, 0, true},
                                                   {"track 8", 8, 0, 250000, 5, true},
                                                   {"variant 2", 4, 2, 250000, 5, true},
                                                   {"invalid race", 4, 0, 250000, 5, false}}) {
        // A fresh copy for each row keeps one row's entry from reaching the next. Comparing whole
        // blocks shows that a refusal changes no ring, counter or threshold.
        team_table copy = table;
        EXPECT_FALSE(copy.qualifies(c.track, c.variant, c.time, c.laps, 15, c.valid)) << c.label;
        EXPECT_FALSE(copy.enter_result(c.track, c.variant, c.time, c.laps, 15, c.valid)) << c.label;
        EXPECT_EQ(copy.blocks, table.blocks) << c.label;
    }
}

TEST(team_results, with_the_setting_off_nobody_qualifies_but_results_are_entered) {
    team_table table;
    table.compute_thresholds(0);
    // 1,000 is far below track 0's default of 135,000, so the setting of 0 is what refuses it.
    EXPECT_FALSE(table.qualifies(0, 1, 1000, 3, 0, true));
    ASSERT_TRUE(table.enter_result(0, 1, 1000, 3, 0, true));
    EXPECT_EQ(table.block(0, 1).results[1], 1000);
    EXPECT_EQ(table.block(0, 1).qualified, 0u);
    EXPECT_EQ(table.block(0, 1).threshold, 999);  // p = 0: the best result - 1
}

// The value in the slot about to be written is compared with the ring's best, 90,000, not with the
// new result. So 95,000 is replaced although it beats 100,000, while 90,000 stays and the new
// result is dropped. The write position moves on in both cases.
TEST(team_results, the_best_result_is_not_overwritten) {
    struct ring_case {
        const char* label;
        std::int32_t at_write_position;
        std::int32_t stored;
    };
    for (const auto& c : std::vector<ring_case>{{"holds the minimum", 90000, 90000}, {"holds another", 95000, 100000}}) {
        team_table table;
        team_block& block = table.block(0, 0);
        block.results[0] = 120000;
        block.results[1] = 90000;
        block.results[2] = 110000;
        block.results[3] = c.at_write_position;
        block.write_position = 3;
        ASSERT_TRUE(table.enter_result(0, 0, 100000, 3, 0, true));
        EXPECT_EQ(block.results[3], c.stored) << c.label;
        EXPECT_EQ(block.write_position, 4u) << c.label;
        EXPECT_EQ(block.races, 1u) << c.label;  // counted either way
    }
}

// Writing slot 99 wraps the write position to 0, where the oldest result lies, so the oldest
// position steps to 1. The ring thus holds at most 99 results, and 200,000 drops out even though
// it was the best.
TEST(team_results, a_full_ring_drops_its_oldest_and_wraps) {
    team_table table;
    team_block& block = table.block(3, 1);
    block.write_position = 99;
    block.oldest_position = 0;
    for (std::size_t i = 0; i < 99; ++i) block.results[i] = 200000 + static_cast<std::int32_t>(i);
    ASSERT_TRUE(table.enter_result(3, 1, 250000, 3, 0, true));
    EXPECT_EQ(block.results[99], 250000);
    EXPECT_EQ(block.write_position, 0u);
    EXPECT_EQ(block.oldest_position, 1u);
}

// The new race is counted before halving: 0xFFFFFFFE becomes 0xFFFFFFFF, then 0x7FFFFFFF. Halving
// both counters keeps the qualified share nearly unchanged.
TEST(team_results, the_race_count_is_halved_at_its_top) {
    team_table table;
    table.percentage = 15;
    table.compute_thresholds(15);
    team_block& block = table.block(1, 0);
    block.races = 0xFFFFFFFEu;
    block.qualified = 1001;
    ASSERT_TRUE(table.enter_result(1, 0, 100000, 3, 15, true));  // qualifies: under 190,000
    EXPECT_EQ(block.races, 2147483647u);
    EXPECT_EQ(block.qualified, 501u);  // 1002 halved
}

TEST(teams_file, round_trip_and_damage) {
    team_table table;
    table.percentage = 15;
    fill_ring(table.block(5, 1), 9);
    table.block(5, 1).races = 0xFFFFFFF0u;
    table.compute_thresholds(15);
    const auto file = encode_teams_file(table);
    ASSERT_EQ(file.size(), teams_file_bytes);
    EXPECT_EQ(file[0], 4);
    EXPECT_EQ(file[teams_percentage_offset], 15);

    team_table read;
    EXPECT_EQ(decode_teams_file(file, read), teams_file_state::good);
    EXPECT_EQ(read.blocks, table.blocks);
    EXPECT_EQ(read.percentage, 15u);

    auto bad_ring = file;
    // Block of track 2, variant 1: oldest position 100, with a matching check.
    bad_ring[teams_table_offset + 5 * team_block_bytes + team_oldest_position_offset] = 100;
    // Without a new check the edit would be reported as bad_check and the ring positions would not
    // be what is tested. The check is stored low byte first.
    const std::uint64_t check = xor_fold8(std::span(bad_ring).subspan(teams_table_offset, team_table_bytes));
    for (int i = 0; i < 8; ++i) bad_ring[teams_check_offset + i] = static_cast<std::uint8_t>(check >> (8 * i));
    EXPECT_EQ(decode_teams_file(bad_ring, read), teams_file_state::bad_ring);
    // Only the block with the position outside 0 to 99 is emptied; its neighbours survive, and the
    // next computation gives it the track's default.
    EXPECT_EQ(read.block(2, 1), team_block{});
    EXPECT_EQ(read.block(5, 1), table.block(5, 1));
    read.compute_thresholds(15);
    EXPECT_EQ(read.block(2, 1).threshold, 190000);

    auto changed = file;
    changed[teams_table_offset + 77] ^= 1;
    auto other_version = file;
    other_version[0] = 3;
    auto cut = file;
    cut.pop_back();
    struct damage_case {
        const char* label;
        std::vector<std::uint8_t> bytes;
        teams_file_state state;
    };
    for (const auto& c : std::vector<damage_case>{{"changed byte", changed, teams_file_state::bad_check},
                                                  {"other version", other_version, teams_file_state::wrong_version},
                                                  {"cut", cut, teams_file_state::short_file},
                                                  {"three bytes", {4, 0, 0}, teams_file_state::short_file}}) {
        // The target starts with real blocks and a percentage of 7, so the comparisons show that a
        // failed read clears the old blocks, while a short file or another version leaves the
        // percentage alone.
        team_table loaded = table;
        loaded.percentage = 7;
        EXPECT_EQ(decode_teams_file(c.bytes, loaded), c.state) << c.label;
        EXPECT_EQ(loaded.blocks, team_table{}.blocks) << c.label;
        if (c.state != teams_file_state::bad_check) EXPECT_EQ(loaded.percentage, 7u) << c.label;
    }
}

}  // namespace
}  // namespace tvl
