/*
 * Checks the built-in checkpoint tables and the race logic that runs on them: placing checkpoints
 * on a road, noticing crossings, counting laps, extending the race clock and queuing sounds. The
 * table tests read the rows directly, while the others use an artificial straight road on which
 * nodes, directions and distances can be worked out by hand. In the fixture, set_up comes first:
 * it fills the track, scales its times and puts car 0 at checkpoint 0; then pass_next or direct
 * calls move the race on. Car and player records are process-wide, so the fixture resets them
 * around each test.
 */
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "games/ostrel/race/race_track.h"
#include "games/ostrel/race/track_checkpoints.h"
#include "games/ostrel/sound/sound_recorder.h"
#include "runtime/car_state.h"
#include "runtime/drones/drone_path_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/road/road_block.h"

namespace tvl {
namespace {

// The built-in checkpoints as the track designers listed them: track,
// checkpoint, x, y, z, squared radius, order, first-lap s, later-lap s.
constexpr const char* designer_checkpoints = R"(
0 0 -1630 276 5972 250000 0 0 0
0 1 -1621 78 2640 250000 1 20 0
0 2 -1988 83 -1037 250000 2 17 17
0 3 -1679 12 -2655 250000 3 17 17
0 4 1389 -116 670 250000 0 19 19
0 5 -491 -14 1514 250000 1 0 17
1 0 -420 0 -300 250000 0 18 18
1 1 1140 143 2240 250000 1 22 17
1 2 720 0 4320 250000 2 11 11
1 3 -3183 50 2899 250000 3 18 18
1 4 -5605 1 1690 250000 4 17 17
1 5 -4176 0 -197 810000 5 16 16
2 0 -3067 0 0 250000 0 16 16
2 1 -5419 -31 67 250000 1 17 12
2 2 -7111 198 2918 250000 2 20 20
2 3 -7924 173 2962 250000 3 11 11
2 4 -6376 140 575 250000 4 24 24
2 5 -4936 61 524 250000 5 21 21
2 6 -3888 227 2680 250000 6 13 13
2 7 -1661 258 3104 1000000 7 19 19
2 8 -2527 290 1359 250000 8 13 13
3 0 701 112 -838 76000 6 0 0
3 1 517 160 446 22500 0 12 7
3 2 -367 350 1705 10000 1 9 9
3 3 -653 276 -347 12000 2 11 11
3 4 240 373 -1487 62000 3 11 11
3 5 -664 48 518 16000 4 18 18
3 6 158 -17 -2163 30000 5 13 13
3 7 701 112 -838 76000 6 9 9
4 0 3690 145 258 250000 0 18 18
4 1 2957 253 3340 250000 1 22 18
4 2 50 235 2578 250000 2 22 22
4 3 200 145 258 250000 3 23 23
5 0 2960 65 -20 250000 0 27 27
5 1 4591 20 2581 250000 1 25 20
5 2 1400 350 4458 250000 2 30 30
5 3 0 320 1638 250000 3 24 24
6 0 0 40 0 10000 0 20 20
6 1 0 40 -2000 10000 1 14 10
6 2 2458 111 -5126 10000 2 34 34
6 3 60 40 -2000 10000 3 25 25
6 4 60 40 0 10000 4 12 12
6 5 1565 380 2201 10000 5 31 31
7 0 700 215 -835 76000 0 11 11
7 1 -368 380 1705 10000 5 16 16
7 2 -653 306 -347 12000 4 17 12
7 3 240 405 -1487 62000 3 20 20
7 4 -664 78 518 16000 2 11 11
7 5 159 13 -2163 30000 1 11 11
)";

// Extraction stops at the first row that does not parse, so a damaged line would quietly end the
// loop; the total of 49 rows afterwards is what catches that.
TEST(checkpoint_tables, match_the_designers_list) {
    std::istringstream in(designer_checkpoints);
    std::vector<std::size_t> per_track(ostrel_track_count, 0);
    std::int32_t track = 0, index = 0, radius = 0, order = 0;
    float x = 0, y = 0, z = 0, first = 0, later = 0;
    std::size_t rows = 0;
    while (in >> track >> index >> x >> y >> z >> radius >> order >> first >> later) {
        SCOPED_TRACE(std::to_string(track) + "/" + std::to_string(index));
        const auto table = checkpoint_rows_of(track);
        ASSERT_LT(static_cast<std::size_t>(index), table.size());
        const checkpoint_row& r = table[static_cast<std::size_t>(index)];
        EXPECT_EQ(r.x, x);
        EXPECT_EQ(r.y, y);
        EXPECT_EQ(r.z, z);
        EXPECT_EQ(r.squared_radius, radius);
        EXPECT_EQ(r.order, order);
        EXPECT_EQ(r.first_lap_s, first);
        EXPECT_EQ(r.later_lap_s, later);
        ++per_track[static_cast<std::size_t>(track)];
        ++rows;
    }
    EXPECT_EQ(rows, 49u);  // 6, 6, 9, 8, 4, 4, 6 and 6 checkpoints
    // Compares in the other direction: a table with an extra, unlisted row would pass the loop
    // above but not this size check.
    for (std::int32_t t = 0; t < ostrel_track_count; ++t) EXPECT_EQ(checkpoint_rows_of(t).size(), per_track[t]);
}

TEST(checkpoint_tables, track_rows_and_lap_counts) {
    struct row {
        std::int32_t track;
        std::int16_t wrap, finish, trigger;
        std::int32_t allowance0, allowance4, allowance7;
    };
    // allowance_s is indexed by difficulty, and entries 0, 4 and 7 are sampled. The budgets of the
    // whole-race test below depend on them.
    const std::vector<row> rows = {
        {0, 2, 4, 3, 70, 20, 5}, {1, 0, 0, 5, 70, 20, 5}, {2, 0, 0, 8, 70, 20, 5}, {3, 1, 1, 7, 60, 16, 5},
        {4, 0, 0, 3, 70, 20, 5}, {5, 0, 0, 3, 70, 20, 5}, {6, 0, 0, 5, 70, 20, 5}, {7, 0, 0, 5, 70, 20, 5},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.track);
        const track_time_row& t = track_time_row_of(r.track);
        EXPECT_EQ(t.wrap_index, r.wrap);
        EXPECT_EQ(t.finish_index, r.finish);
        EXPECT_EQ(t.final_lap_trigger, r.trigger);
        EXPECT_EQ(t.allowance_s[0], r.allowance0);
        EXPECT_EQ(t.allowance_s[4], r.allowance4);
        EXPECT_EQ(t.allowance_s[7], r.allowance7);
        for (std::int32_t s : t.initial_s) EXPECT_EQ(s, 60);
    }
    // The arguments are the track, the laps set and a flag that overrides both with 99. Track 3
    // runs one lap more than set, and zero laps on track 2 still gives one.
    EXPECT_EQ(race_lap_count(3, 3, false), 4);
    EXPECT_EQ(race_lap_count(0, 3, false), 3);
    EXPECT_EQ(race_lap_count(3, 3, true), 99);
    EXPECT_EQ(race_lap_count(2, 0, false), 1);
}

// A straight road along the drawing z axis (the table's z): a node every
// 100 units from z = -8000 to 8000, at x = 0 and height 0.
road_block straight_road(std::int32_t nodes = 161) {
    road_block road;
    for (std::int32_t k = 0; k < nodes; ++k) {
        road_segment s{};
        // Origins are stored at 40 units to one drawing unit, with the table's z in the first
        // component: node 140 holds (-8000 + 14000) * 40 = 240000 and comes back as z 6000.
        s.origin_units = {(-8000 + 100 * k) * 40, 0, 0};
        road.segments.push_back(s);
    }
    road.range_first = 0;
    road.range_end = static_cast<std::int16_t>(nodes - 1);
    road.wrap_segment = 0;
    return road;
}

TEST(track_checkpoints, nearest_nodes_direction_and_road_heading) {
    const road_block road = straight_road();
    ostrel_track_route track;
    ostrel_checkpoint_race race;
    set_up_track_checkpoints(track, race, 0, &road, false);
    ASSERT_EQ(track.checkpoint_count, 6);
    // Finish 4 and wrap 2 describe a lap that does not return to checkpoint 0: a car goes 0, 1, 2,
    // 3, 4, then 5, then back to 2, so checkpoints 0 and 1 belong to the opening lap alone.
    EXPECT_EQ(track.wrap_index, 2);
    EXPECT_EQ(track.finish_index, 4);
    // Track 0's checkpoints run z 5972, 2640, -1037, -2655, 670, 1514: three
    // steps down the node numbers, so the race runs against them.
    EXPECT_EQ(track.direction, -1);
    // Each checkpoint takes the node nearest to its z, as x is the same for all nodes. Checkpoint
    // 0 at z 5972 gives (5972 + 8000) / 100 = 139.72, so node 140, and its z becomes the node's
    // 6000.
    const std::vector<std::int16_t> nodes = {140, 106, 70, 53, 87, 95};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        const track_checkpoint& c = track.checkpoints[i];
        EXPECT_EQ(c.road_node, nodes[i]);
        EXPECT_FLOAT_EQ(c.position[2], static_cast<float>(-8000 + 100 * nodes[i]));
        EXPECT_FLOAT_EQ(c.rows[2][2], -1.0f);  // forward: down the z axis
        // Turning about the height axis reverses the sideways axis together with forward;
        // reversing z alone would give a mirrored frame.
        EXPECT_FLOAT_EQ(c.rows[0][0], -1.0f);
    }
    EXPECT_EQ(race.initial_ms[3], 60000);
    EXPECT_EQ(race.allowance_ms[0], 70000);
    EXPECT_EQ(race.final_lap_trigger, 3);
}

TEST(track_checkpoints, unusable_centre_line_fails_as_bad_road_data) {
    struct row {
        const char* what;
        std::int16_t first, end;
        std::uint16_t wrap;
    };
    const std::vector<row> rows = {
        {"end past the segments", 0, 200, 0}, {"negative first", -1, 10, 0}, {"end before first", 10, 5, 5},
        {"wrap outside", 0, 100, 150},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each case starts from a valid road and replaces the range and wrap fields alone. In the
        // last case segment 150 exists but lies past the range's end at 100.
        road_block road = straight_road();
        road.range_first = r.first;
        road.range_end = r.end;
        road.wrap_segment = r.wrap;
        ostrel_track_route track;
        ostrel_checkpoint_race race;
        try {
            set_up_track_checkpoints(track, race, 0, &road, false);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid road data file");
        }
    }
    ostrel_track_route track;
    ostrel_checkpoint_race race;
    EXPECT_THROW(set_up_track_checkpoints(track, race, 0, nullptr, false), std::runtime_error);
}

// The race records of a race of car 0 alone (a player's car) on a track
// set up from the tables; restored afterwards.
class checkpoint_race_test : public ::testing::Test {
protected:
    // Prepares one player's car. Status -1 counts as racing for cross_checkpoints, and the race
    // clock starts at 1000, so an elapsed time is now_ms - 1000.
    void SetUp() override {
        road_ = straight_road();
        car_states = {};
        player_race_states = {};
        race_globals.race_car_count = 1;
        race_globals.viewed_car = 0;
        race_globals.timer.set(60000, 1000);
        times_ = {};
        car_states[0].participant_slot = 0;
        car_states[0].participant_kind = 2;
        car_states[0].player_slot = 0;
        car_states[0].car_status = -1;
        car_states[0].joined = 1;
        frame_.sound = &sound_;
        frame_.race_clock_start_ms = 1000;
    }
    void TearDown() override {
        car_states = {};
        player_race_states = {};
        race_globals.race_car_count = 0;
        race_globals.selected_track = 0;
        race_globals.timer.set(0, 0);
        // The final-lap test leaves this flag at 1, and it would otherwise carry over into a later
        // test.
        last_lap_marker_flag = 0;
    }

    // Order matters: lap_count must be stored before scale_checkpoint_times, which is given no lap
    // argument although its budget depends on the laps: 83 s for one lap of track 0 at difficulty
    // 0, 153 s for two.
    void set_up(std::int32_t track_number, std::int32_t laps, std::int32_t difficulty) {
        race_globals.selected_track = static_cast<std::int16_t>(track_number);
        set_up_track_checkpoints(track_, race_, track_number, &road_, false);
        track_.lap_count = static_cast<std::int16_t>(laps);
        budget_ = scale_checkpoint_times(track_, race_, difficulty);
        // race_checkpoint is the checkpoint whose extension the race as a whole earns next, so it
        // starts one ahead of the car's own checkpoint 0.
        race_.race_checkpoint = 1;
        race_.race_lap = 0;
        car_states[0].checkpoint = 0;
        car_states[0].next_checkpoint = next_checkpoint_of(track_, 0);
        car_states[0].lap = 0;
    }

    // Car 0 crosses its next checkpoint, then the race-wide extension runs.
    void pass_next(std::int64_t now_ms) {
        frame_.now_ms = now_ms;
        // Calling advance_checkpoint directly makes the car cross wherever it stands; the position
        // test belongs to cross_checkpoints. extend_race_time must follow, since it looks at the
        // progress just recorded.
        advance_checkpoint(track_, race_, car_states[0], player_race_states[0], frame_);
        extend_race_time(track_, race_, times_, frame_);
    }

    road_block road_;
    ostrel_track_route track_;
    ostrel_checkpoint_race race_;
    ostrel_race_time times_;
    test::sound_recorder sound_;
    checkpoint_frame frame_;
    std::int64_t budget_ = 0;
};

TEST_F(checkpoint_race_test, a_whole_race_earns_exactly_its_budget) {
    struct row {
        std::int32_t track, laps, difficulty;
        std::int64_t budget_ms;  // the course's time sum - 60 s + the allowance
    };
    // Track 0, 1 lap: 20 + 17 + 17 + 19 = 73 s; 2 laps: + 17 + 17 + 17 + 19 = 143 s.
    // Track 1, 1 lap: 22 + 11 + 18 + 17 + 16 + 18 = 102 s.
    // Track 3 sets 2 laps as 3: 12 | 9 + 11 + 11 + 18 + 13 + 9 + 7 | 9 + ... + 7 = 12 + 78 + 78 = 168 s.
    const std::vector<row> rows = {
        {0, 1, 0, 83000}, {0, 1, 7, 18000}, {0, 2, 0, 153000}, {0, 2, 7, 88000},
        {1, 1, 0, 112000}, {1, 1, 4, 62000}, {3, 3, 0, 168000}, {3, 3, 7, 113000},
    };
    // set_up leaves times_ and the timer alone, so both are put back for each row; otherwise one
    // race's extensions would count towards the next.
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.track) + " laps " + std::to_string(r.laps) + " difficulty " +
                     std::to_string(r.difficulty));
        set_up(r.track, r.laps, r.difficulty);
        times_ = {};
        EXPECT_EQ(budget_, r.budget_ms);
        std::int64_t now = 2000;
        // One lap of track 0 takes four passes, checkpoints 1 to 4. The guard ends the loop if the
        // lap count never rises, so that shows up as a failed expectation and not as a hang.
        for (int guard = 0; guard < 200 && car_states[0].lap < r.laps; ++guard) pass_next(now += 1000);
        EXPECT_EQ(car_states[0].lap, r.laps);
        // The total has to match to the millisecond, so rounding of the single scaled times must
        // not lose or add anything over a race.
        EXPECT_EQ(times_.extended_total_ms, r.budget_ms);
        EXPECT_EQ(race_globals.timer.duration_ms.load(), 60000 + r.budget_ms);
        race_globals.timer.set(60000, 1000);
    }
}

TEST_F(checkpoint_race_test, a_bonus_carried_in_reduces_the_next_extensions) {
    set_up(0, 1, 0);
    const std::int64_t first = track_.checkpoints[1].first_lap_ms;  // 20 s scaled
    const std::int64_t second = track_.checkpoints[2].first_lap_ms;
    // The carried bonus is set against extensions before any time is added. It covers the whole
    // first one and leaves 500 ms, so nothing is marked; the second is shortened by those 500 ms
    // and the carry is used up.
    times_.carry_ms = first + 500;
    pass_next(2000);
    EXPECT_EQ(times_.extended_total_ms, 0);
    EXPECT_EQ(times_.carry_ms, 500);
    EXPECT_EQ(race_.extension_marked, 0);
    pass_next(3000);
    EXPECT_EQ(times_.carry_ms, 0);
    EXPECT_NEAR(times_.extended_total_ms, second - 500, 1);
    // One sound, not two: the first pass added no time and so queued none. The bonus display lasts
    // 3000 ms from the pass at 3000.
    EXPECT_EQ(sound_.queued({0x8085}).size(), 1u);
    EXPECT_EQ(race_.bonus_shown_until_ms, 6000);
}

TEST_F(checkpoint_race_test, only_the_first_car_at_a_checkpoint_extends_the_time) {
    set_up(0, 2, 0);
    // A second player's car, driven by another cabinet, reporting its place.
    race_globals.race_car_count = 2;
    car_states[1].participant_slot = 1;
    car_states[1].participant_kind = 2;
    car_states[1].player_slot = 1;
    pass_next(2000);  // car 0 at checkpoint 1
    const std::int64_t after_first = times_.extended_total_ms;
    EXPECT_GT(after_first, 0);
    player_race_states[1].published_checkpoint = 1;
    player_race_states[1].published_lap = 0;
    // Car 0 has already taken the race past checkpoint 1, so a second car reporting it on the same
    // lap adds nothing. Car 1's progress comes from its published fields, not from
    // advance_checkpoint.
    extend_race_time(track_, race_, times_, frame_);
    EXPECT_EQ(times_.extended_total_ms, after_first);
    // Ahead of car 0, it earns the next one.
    player_race_states[1].published_checkpoint = 2;
    extend_race_time(track_, race_, times_, frame_);
    EXPECT_GT(times_.extended_total_ms, after_first);
    EXPECT_EQ(race_.race_checkpoint, 3);
}

TEST_F(checkpoint_race_test, lap_callouts_by_laps_left) {
    // Track 3 set to 9 laps races 10: its start lies just before the line,
    // so the first crossing leaves nine laps.
    set_up(3, 10, 0);
    std::int64_t now = 2000;
    std::vector<std::uint16_t> at_line;
    for (int guard = 0; guard < 200 && car_states[0].lap < 10; ++guard) {
        // Read before the pass, because pass_next moves next_checkpoint on and the crossing could
        // not be recognised afterwards.
        const bool line = car_states[0].next_checkpoint == track_.finish_index;
        // Clearing for each pass leaves the latest calls alone; after the loop these are the
        // finish's, which the tune count below relies on.
        sound_.calls.clear();
        pass_next(now += 1000);
        if (!line) continue;
        // 0x8084, the ordinary checkpoint chime, is in the filter but not in the expected list, so
        // a chime at the line would fail the test.
        for (const auto& words : sound_.queued({0x80A2, 0x80A3, 0x80A4, 0x80A5, 0x80A6, 0x80A7, 0x80A8, 0x80A9,
                                                0x80AA, 0x803C, 0x8084}))
            at_line.push_back(words[0]);
    }
    // The word falls by one with the laps left: 0x80AA with nine to go, down to 0x80A2 with one.
    // The tenth crossing is the finish and queues 0x803C instead.
    const std::vector<std::uint16_t> expected = {0x80AA, 0x80A9, 0x80A8, 0x80A7, 0x80A6,
                                                 0x80A5, 0x80A4, 0x80A3, 0x80A2, 0x803C};
    EXPECT_EQ(at_line, expected);
    EXPECT_EQ(race_.lap_counter_visible, 0);
    // The finish stops the race tunes.
    EXPECT_EQ(sound_.of_kind('m').size(), 7u);
}

TEST_F(checkpoint_race_test, the_final_lap_trigger_changes_the_world_and_marks_the_last_lap) {
    set_up(0, 2, 0);  // track 0: the trigger is checkpoint 3
    int world_changes = 0;
    frame_.final_lap_world_change = [&] { ++world_changes; };
    struct row {
        std::uint8_t lap;
        std::int16_t next;
        bool change;
        std::uint8_t marker;
    };
    // With two laps, lap index 1 is the last. The row that raises the marker has to come last, as
    // the loop does not reset last_lap_marker_flag.
    const std::vector<row> rows = {
        {0, 3, false, 0},  // first lap: two left
        {1, 2, false, 0},  // last lap, another checkpoint
        {1, 3, true, 1},   // last lap at the trigger
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.lap) + "/" + std::to_string(r.next));
        sound_.calls.clear();
        world_changes = 0;
        car_states[0].lap = r.lap;
        car_states[0].next_checkpoint = r.next;
        advance_checkpoint(track_, race_, car_states[0], player_race_states[0], frame_);
        EXPECT_EQ(world_changes, r.change ? 1 : 0);
        EXPECT_EQ(last_lap_marker_flag.load(), r.marker);
        EXPECT_EQ(sound_.queued({0x8084}).size(), 1u);  // the checkpoint chime
    }
}

TEST_F(checkpoint_race_test, split_digits_and_finish_time_correction) {
    set_up(0, 1, 0);
    struct row {
        std::int64_t elapsed_ms;
        std::array<std::uint8_t, 5> digits;
    };
    // The digits are minutes, two for seconds and two for hundredths, cut and not rounded: 83456
    // ms is 1:23.456 and shows 1 23 45. Minutes keep their last digit alone, so 3599999 ms
    // (59:59.999) begins with 9 and 3600000 ms gives all zeros, as does a time before the start.
    const std::vector<row> rows = {
        {83456, {1, 2, 3, 4, 5}}, {0, {0, 0, 0, 0, 0}}, {-500, {0, 0, 0, 0, 0}}, {3599999, {9, 5, 9, 9, 9}},
        {3600000, {0, 0, 0, 0, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.elapsed_ms);
        car_states[0].checkpoint = 0;
        car_states[0].next_checkpoint = 1;
        frame_.now_ms = frame_.race_clock_start_ms + r.elapsed_ms;
        advance_checkpoint(track_, race_, car_states[0], player_race_states[0], frame_);
        EXPECT_EQ(race_.split_digits, r.digits);
        EXPECT_EQ(race_.split_shown_until_ms, frame_.now_ms + 3000);
    }

    // The finish: 2 units past the line at 40 units/s forward is 50 ms late.
    set_up(0, 1, 0);
    car_states[0].checkpoint = 3;
    car_states[0].next_checkpoint = 4;
    const track_checkpoint& line = track_.checkpoints[4];
    // Forward is -z, so 2 units past the line is z - 2. The car took 2 / 40 = 0.05 s to get there,
    // and that is taken off: (91000 - 1000) - 50 = 89950 ms.
    player_race_states[0].position = {line.position[0], line.position[1], line.position[2] - 2.0f};
    player_race_states[0].velocity = {0.0f, 0.0f, -40.0f};
    frame_.now_ms = 91000;
    advance_checkpoint(track_, race_, car_states[0], player_race_states[0], frame_);
    EXPECT_EQ(player_race_states[0].pending_finish_time, 90000 - 50);
}

TEST_F(checkpoint_race_test, a_car_crosses_only_inside_the_circle_and_past_the_plane) {
    set_up(0, 1, 0);
    const track_checkpoint& c = track_.checkpoints[1];  // forward is -z, radius 500
    struct row {
        const char* where;
        float x, z;  // offset from the checkpoint
        bool crosses;
    };
    // The squared radius is 250000. (499, -40) gives 249001 + 1600 = 250601 and is outside, though
    // each offset alone is under 500; (300, -10) gives 90100 and is inside. Standing exactly on
    // the plane does not yet count.
    const std::vector<row> rows = {
        {"just past", 0, -1, true}, {"behind the plane", 0, 1, false}, {"on the plane", 0, 0, false},
        {"past but outside", 499, -40, false}, {"past, to the side", 300, -10, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.where);
        car_states[0].checkpoint = 0;
        car_states[0].next_checkpoint = 1;
        car_states[0].lap = 0;
        player_race_states[0].position = {c.position[0] + r.x, c.position[1], c.position[2] + r.z};
        cross_checkpoints(track_, race_, frame_);
        EXPECT_EQ(car_states[0].checkpoint == 1, r.crosses);
    }
    // A car that is not racing (respawning) never crosses.
    car_states[0].checkpoint = 0;
    car_states[0].next_checkpoint = 1;
    // The position set below is that of the first row, which does cross, so the status is the one
    // thing that can stop the car.
    car_states[0].car_status = 0;
    player_race_states[0].position = {c.position[0], c.position[1], c.position[2] - 1.0f};
    cross_checkpoints(track_, race_, frame_);
    EXPECT_EQ(car_states[0].checkpoint, 0);
}

}  // namespace
}  // namespace tvl
