/*
 * Checks the arithmetic that turns car positions and times into race results: progress markers,
 * bonus seconds, crossing times, lap records, finishing order, end-of-race music and cues,
 * checkpoint placement and the wrong-way flag. Marker tests build a layout from even_track, whose
 * round numbers let the expected positions be worked out by hand, and hand it to
 * build_progress_markers. Several lap tests and the wrong-way test pass one state object through
 * successive calls, so their steps depend on the order in which they run. The others are tables of
 * independent inputs and results.
 */
#include "games/vennix/flow/race_progress.h"

#include <gtest/gtest.h>

#include <vector>

#include "games/vennix/flow/track_checkpoints.h"
#include "games/vennix/players/best_lap_word.h"

namespace tvl {
namespace {

// A track of n checkpoints 100 progress units apart on a lap of n x 100.
struct even_track {
    // Both bonus fields of a checkpoint get the same value, so the expected marker bonus does not
    // depend on which of the two the builder reads for a given lap.
    explicit even_track(std::size_t n, float bonus_ms = 10000.0f) : rows(n, marker_checkpoint{bonus_ms, bonus_ms}) {}

    // A call such as build_progress_markers(t, even_track(5).layout(3)) may use a temporary track,
    // because the temporary lives until the end of the full expression. A layout kept in a
    // variable needs a named track that outlives it.
    marker_layout layout(unsigned laps, std::uint32_t loop_start = 0, std::uint32_t lap_line = 0) const {
        marker_layout l;
        l.checkpoints = rows;
        l.laps = laps;
        l.loop_start = loop_start;
        l.lap_line = lap_line;
        l.lap_length = 100.0f * static_cast<float>(rows.size());
        l.start_offset = 50.0f;
        l.progress_of = [](std::uint32_t i) { return 100.0f * static_cast<float>(i); };
        return l;
    }

    std::vector<marker_checkpoint> rows;
};

// Returns zero-based marker indexes, so the end of the first lap of five checkpoints shows up as
// 4, not 5.
std::vector<std::uint32_t> lap_ends(const marker_table& t) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t k = 0; k < t.count; ++k)
        if (t.markers[k].flags & marker_lap_end) out.push_back(k);
    return out;
}

// One marker is made per checkpoint passed, 5 x 3 = 15. The last one carries marker_finish in
// place of its bonus, while the others hold 10000 ms as 10 seconds. Distances count from the start
// offset: the finish is 50 + 1500 = 1550, the marker before it 1450 and the end of the first lap
// 550. Laps are numbered from 0, so marker 5 opens lap 1.
TEST(race_markers, five_checkpoints_over_three_laps_give_fifteen_markers_and_the_finish_last) {
    marker_table t;
    build_progress_markers(t, even_track(5).layout(3));
    ASSERT_EQ(t.count, 15u);
    EXPECT_EQ(lap_ends(t), (std::vector<std::uint32_t>{4, 9, 14}));
    EXPECT_EQ(t.markers[14].bonus, marker_finish);
    for (std::uint32_t k = 0; k < 14; ++k) EXPECT_EQ(t.markers[k].bonus, 10) << k;
    EXPECT_FLOAT_EQ(t.finish, 50.0f + 15 * 100.0f);
    EXPECT_FLOAT_EQ(t.pre_finish, 50.0f + 14 * 100.0f);
    EXPECT_FLOAT_EQ(t.first_pass, 50.0f + 5 * 100.0f);
    EXPECT_EQ(t.markers[5].lap, 1);
    EXPECT_EQ(t.markers[10].lap, 2);
}

// The full race would need 20 x 99 = 1980 markers. The table is cut at 1023 and its last entry,
// index 1022, still becomes the finish, so a capped race has an end even though that marker lies
// in the middle of a lap.
TEST(race_markers, a_long_race_stops_at_1023_markers) {
    marker_table t;
    build_progress_markers(t, even_track(20).layout(99));
    EXPECT_EQ(t.count, 1023u);
    EXPECT_EQ(t.markers[1022].bonus, marker_finish);
}

TEST(race_markers, checkpoints_past_the_twentieth_are_never_walked) {
    marker_table t;
    build_progress_markers(t, even_track(25).layout(1));
    // Only 20 checkpoints: the walk wraps to the loop start after the 20th.
    EXPECT_EQ(t.count, 20u);
    EXPECT_EQ(lap_ends(t), (std::vector<std::uint32_t>{19}));
}

TEST(race_markers, without_a_progress_function_every_marker_sits_at_the_start_offset) {
    marker_table t;
    // The layout points into the track: keep the track alive with it.
    const auto track = even_track(4);
    marker_layout l = track.layout(2);
    l.progress_of = nullptr;
    build_progress_markers(t, l);
    ASSERT_EQ(t.count, 8u);
    for (std::uint32_t k = 0; k < t.count; ++k) EXPECT_FLOAT_EQ(t.markers[k].progress, 50.0f);
}

// After the line at 4 the walk goes to checkpoint 1, not 0, so leg 0-1 is driven only in the first
// lap. Two laps therefore give 4 + 4 = 8 markers instead of 10, and the lap ends fall on the legs
// that arrive at checkpoint 4.
TEST(race_markers, a_loop_start_passes_the_checkpoints_before_it_once) {
    marker_table t;
    // Five checkpoints, the lap loops back to 1 and the line is at 4.
    build_progress_markers(t, even_track(5).layout(2, 1, 4));
    // 0-1, 1-2, 2-3, 3-4 (line), 4-1, 1-2, 2-3, 3-4 (line, the finish).
    ASSERT_EQ(t.count, 8u);
    EXPECT_EQ(lap_ends(t), (std::vector<std::uint32_t>{3, 7}));
}

TEST(race_markers, no_checkpoints_give_an_empty_table) {
    marker_table t;
    build_progress_markers(t, even_track(0).layout(3));
    EXPECT_EQ(t.count, 0u);
}

// Rounding goes to the nearest second, with a half going up: 1499 ms gives 1 and 1500 ms gives 2.
// The lower limit of 1 applies after that, so 400 ms and even -3000 ms still give one second.
TEST(race_markers, bonus_seconds_are_rounded_and_at_least_one) {
    struct row {
        float ms;
        int seconds;
    };
    for (const row& r : {row{10600, 11}, row{400, 1}, row{499, 1}, row{1499, 1}, row{1500, 2}, row{45000, 45}, row{-3000, 1}})
        EXPECT_EQ(bonus_seconds(r.ms), r.seconds) << r.ms;
}

// The crossing is found by going back from the current sample in proportion to the distance
// overshot. In the first row the car is 5 of 10 units past the point in a 20 ms gap, so the time
// is 1000 - 20 x 5 / 10 = 990.
TEST(race_markers, a_crossing_time_lies_between_the_two_samples) {
    struct row {
        std::int64_t e;
        float p, p0;
        std::int64_t dt;
        float d;
        std::int64_t t;
    };
    for (const row& r : {
             row{1000, 110, 100, 20, 105, 990},  // half way back
             row{1000, 110, 100, 20, 110, 1000},  // at the sample
             row{1000, 110, 100, 20, 90, 980},    // before the previous sample: clamped
             row{1000, 100, 110, 20, 105, 1000},  // moving backwards: now
             row{1000, 110, 110, 20, 105, 1000},  // not moving: now
             row{1000, 110, 100, 0, 100, 999},    // a gap below 2 ms counts as 1
         })
        EXPECT_EQ(crossing_time(r.e, r.p, r.p0, r.dt, r.d), r.t) << r.d;
}

// The times passed in are race times since the start, and each lap is the difference from the one
// before: 58000 - 30000 = 28000 and 90000 - 58000 = 32000. A null word pointer stands for a player
// without stored records; the laps are still kept in the table.
TEST(lap_times, a_guest_records_laps_and_the_best_in_the_hundredth_slot) {
    lap_table laps;
    for (std::int32_t t : {30000, 58000, 90000}) EXPECT_TRUE(record_lap_time(laps, t, nullptr, 1, false).recorded);
    EXPECT_EQ(laps.laps, 3u);
    EXPECT_EQ(laps.times[0], 30000);
    EXPECT_EQ(laps.times[1], 28000);
    EXPECT_EQ(laps.times[2], 32000);
    EXPECT_EQ(laps.best_lap(), 28000);
    EXPECT_EQ(laps.times[lap_table::best_slot], 28000);
}

// The limit is checked on the number of laps already stored. Call 100 reports recorded as false
// and leaves both the count and the best lap as they were.
TEST(lap_times, no_lap_beyond_the_ninety_ninth_is_recorded) {
    lap_table laps;
    for (std::int32_t n = 1; n <= 99; ++n) record_lap_time(laps, n * 1000, nullptr, 0, false);
    EXPECT_EQ(laps.laps, 99u);
    EXPECT_FALSE(record_lap_time(laps, 100 * 1000 + 1, nullptr, 0, false).recorded);
    EXPECT_EQ(laps.laps, 99u);
    EXPECT_EQ(laps.best_lap(), 1000);
}

// With the last argument true, a lap of 30000 ms does not reach the best lap slot, which stays at
// its starting value of 0.
TEST(lap_times, an_invalid_race_keeps_the_best_lap_slot) {
    lap_table laps;
    record_lap_time(laps, 30000, nullptr, 0, true);
    EXPECT_EQ(laps.best_lap(), 0);
}

// The word holds the best lap together with the first lap as an offset from it. When the best
// drops from 31000 to 29000 the offset has to grow by 2000, or the first lap read back would
// change too. The race times 31000, 60000 and 95000 give laps of 31000, 29000 and 35000.
TEST(lap_times, the_best_lap_word_follows_the_player_records) {
    const unsigned track = 2;
    std::uint32_t word = 0;
    lap_table laps;
    // The first lap with no stored word makes one.
    record_lap_time(laps, 31000, &word, track, false);
    EXPECT_EQ(best_lap_of(word), 31000);
    EXPECT_EQ(first_lap_of(word, track), 31000);
    EXPECT_EQ(laps.record_flags[0], 1);
    // A faster second lap beats the stored best and says so.
    const lap_record_outcome faster = record_lap_time(laps, 31000 + 29000, &word, track, false);
    EXPECT_TRUE(faster.improved);
    EXPECT_EQ(best_lap_of(word), 29000);
    EXPECT_EQ(first_lap_of(word, track), 31000);
    EXPECT_EQ(laps.record_flags[1], 1);
    // A slower lap leaves the word alone.
    const std::uint32_t before = word;
    const lap_record_outcome slower = record_lap_time(laps, 60000 + 35000, &word, track, false);
    EXPECT_FALSE(slower.improved);
    EXPECT_EQ(word, before);
    EXPECT_EQ(laps.record_flags[2], 0);
    EXPECT_EQ(laps.laps, 3u);
}

// The first lap is 70 s slower than the best, more than the offset field can hold. The offset
// stops at max_first_lap_offset instead of spilling into the other bits, so the best lap stays
// exact while the first lap can no longer be recovered.
TEST(lap_times, a_first_lap_far_from_the_best_is_clamped_into_the_word) {
    std::uint32_t word = 0;
    lap_table laps;
    record_lap_time(laps, 90000, &word, 0, false);  // first lap 90 s
    record_lap_time(laps, 90000 + 20000, &word, 0, false);  // best 20 s
    EXPECT_EQ(best_lap_of(word), 20000);
    EXPECT_EQ(first_lap_offset_of(word), max_first_lap_offset);
}

// Entries hold a finished mark, a value, a tie byte and the resulting place, which counts from 0.
// Car 1 comes first despite its tie byte of 200, because the tie byte matters only between equal
// values.
TEST(race_order, finished_cars_order_by_time_then_tie_byte_then_car) {
    std::array<order_entry, 8> cars{};
    auto finish = [&](std::size_t s, std::uint32_t value, std::uint8_t tie) { cars[s] = {1, value, tie, 0}; };
    finish(0, 50000, 9);
    finish(1, 40000, 200);
    finish(2, 50000, 3);
    finish(5, 50000, 3);
    cars[3] = {0, 0, 0, 0};
    // Car 4 has the lower index but a larger value than cars 6 and 7, which stay at zero, so it
    // drops behind both of them to the last place.
    cars[4] = {0, 10, 0, 0};
    order_race_places(cars);
    EXPECT_EQ(cars[1].place, 0);
    EXPECT_EQ(cars[2].place, 1);  // tie byte 3 before 9
    EXPECT_EQ(cars[5].place, 2);  // same tie byte: car index
    EXPECT_EQ(cars[0].place, 3);
    // The others by value, then car.
    EXPECT_EQ(cars[3].place, 4);
    EXPECT_EQ(cars[6].place, 5);
    EXPECT_EQ(cars[7].place, 6);
    EXPECT_EQ(cars[4].place, 7);
}

// The third flag wins over everything else and gives 26. Without it, a false first flag gives 21
// and a true second flag gives 22. Only then does the place count: 0, 1 and 2 select 23, 24 and
// 25, place 5 falls back to 22 and the negative place to 21.
TEST(race_end_music, the_place_picks_the_track) {
    struct row {
        end_music_facts facts;
        int music;
    };
    for (const row& r : {
             row{{true, false, false, 0}, 23},
             row{{true, false, false, 1}, 24},
             row{{true, false, false, 2}, 25},
             row{{true, false, false, 5}, 22},
             row{{true, false, false, -1}, 21},
             row{{true, false, true, 0}, 26},
             row{{true, true, false, 0}, 22},
             row{{true, true, true, 0}, 26},
             row{{false, false, false, 0}, 21},
             row{{false, false, true, 0}, 26},
         })
        EXPECT_EQ(end_music_track(r.facts), r.music) << r.facts.place;
}

// From 2 to 4 the cue numbers run in step with the argument, 4101 to 4103. The values just outside
// that range, 1 and 5, give -20 instead of a neighbouring cue number. The second argument replaces
// the counted cue, shown here with 3 giving 4096 rather than 4102.
TEST(race_end_music, lap_end_cues_count_the_laps_left) {
    EXPECT_EQ(lap_end_cue(2, false), 4101);
    EXPECT_EQ(lap_end_cue(3, false), 4102);
    EXPECT_EQ(lap_end_cue(4, false), 4103);
    EXPECT_EQ(lap_end_cue(5, false), -20);
    EXPECT_EQ(lap_end_cue(1, false), -20);
    EXPECT_EQ(lap_end_cue(3, true), 4096);
}

TEST(track_checkpoints, rows_are_placed_on_their_nearest_road_point_and_face_along_it) {
    // A straight road along -a (x after the axis change) from 2000 to -7000,
    // which track 0's rows follow in order.
    std::vector<road_centre_point> points;
    for (int i = 0; i < 10; ++i) points.push_back({2000.0f - 1000.0f * static_cast<float>(i), 1800.0f, -500.0f});
    race_checkpoints cps;
    setup_track_checkpoints(cps, 0, {points, 9, 0});
    ASSERT_EQ(cps.count, 5);
    EXPECT_EQ(cps.direction, 1);
    // Track 0's first row (1823, 532, 1868) is nearest to point 0 (b 1800, -c 500, a 2000).
    EXPECT_EQ(cps.entries[0].nearest, 0);
    EXPECT_FLOAT_EQ(cps.entries[0].position[0], 1800.0f);
    EXPECT_FLOAT_EQ(cps.entries[0].position[1], 500.0f);
    EXPECT_FLOAT_EQ(cps.entries[0].position[2], 2000.0f);
    // The last row (1400, 520, -825) is nearest to point 3 (a -1000).
    EXPECT_EQ(cps.entries[4].nearest, 3);
    // Row 1 (nearest point 1) faces along -a: e = (-1, 0), rows (-1,0,0),
    // (0,1,0), (0,0,-1).
    EXPECT_EQ(cps.entries[1].nearest, 1);
    // Elements 0 and 8 are the first and last diagonal entries of the 3 x 3 matrix stored row by
    // row.
    EXPECT_FLOAT_EQ(cps.entries[1].orientation[0], -1.0f);
    EXPECT_FLOAT_EQ(cps.entries[1].orientation[8], -1.0f);
    EXPECT_FLOAT_EQ(cps.entries[0].first_lap_bonus_ms, 10000.0f);
    EXPECT_FLOAT_EQ(cps.time_limit_ms[3], 60000.0f);
    EXPECT_FLOAT_EQ(cps.second_table_ms[0], 70000.0f);
}

TEST(track_checkpoints, built_in_tables_have_the_tracks_counts_and_track_six_loops) {
    const std::array<std::size_t, 8> counts{5, 5, 4, 5, 4, 6, 5, 6};
    for (unsigned t = 0; t < 8; ++t) {
        EXPECT_EQ(track_checkpoint_source(t).size(), counts[t]) << t;
        for (const checkpoint_row& r : track_checkpoint_source(t)) {
            EXPECT_GE(r.first_lap_bonus_s, 9.0f);
            EXPECT_LE(r.first_lap_bonus_s, 45.0f);
        }
    }
    EXPECT_TRUE(track_checkpoint_source(8).empty());
    EXPECT_EQ(track_start_block_of(6).loop_start, 1);
    EXPECT_EQ(track_start_block_of(6).lap_line, 4);
    EXPECT_EQ(track_start_block_of(0).lap_line, 0);
}

}  // namespace
}  // namespace tvl

namespace tvl {
namespace {

// Facing is read from the progress here against the progress a little ahead. The remembered
// progress is not lowered while the car faces back: had 4990 replaced 5000, the loss at 4799 would
// be only 191 and the flag would stay off.
TEST(wrong_way, facing_back_is_flagged_only_after_losing_more_than_200_units) {
    struct step {
        float here, ahead;
        bool normal;
        float progress;
        bool flagged;
    };
    wrong_way_state s;
    const step steps[] = {
        {5000, 5040, true, 5000, false},   // forwards: remembers 5000
        {4990, 4950, true, 4990, false},   // facing back, 10 lost
        {4850, 4810, true, 4800, false},   // exactly 200 lost
        {4840, 4800, true, 4799, true},    // more than 200
        {4700, 4660, true, 4700, true},    // stays set
        {4700, 4740, true, 4700, false},   // facing forwards again
        {100, 5900, true, 100, true},      // wrapping backwards over the line: remembered 4700 > 100 + 200
    };
    // The same state goes through all the steps, so each expected flag depends on the rows before
    // it. In the last row the point ahead is 5800 higher, and such a jump is taken as crossing the
    // line backwards, not as driving forwards.
    for (const step& st : steps) {
        update_wrong_way(s, st.here, st.ahead, st.normal, st.progress);
        EXPECT_EQ(s.flag, st.flagged) << st.progress;
    }
    EXPECT_TRUE(s.flag);
    update_wrong_way(s, -1.0f, 50.0f, true, 40.0f);  // unknown progress clears it
    EXPECT_FALSE(s.flag);
    // The car faces back and its progress is far below the remembered one, so only the false third
    // argument keeps the flag off.
    update_wrong_way(s, 20.0f, 0.0f, false, -500.0f);  // crashed or finished: never
    EXPECT_FALSE(s.flag);
}

}  // namespace
}  // namespace tvl
