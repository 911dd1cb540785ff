/*
 * Drives follow_drone_path one call at a time against small hand-made path tables and checks what
 * it leaves in the globals. A test loads its tables, places a car near a known sample, sets the
 * path state, makes the call and reads back the index, table, aim, pedals or flags. Car, path
 * state and control of a drone sit in separate global arrays that share the slot as index, and the
 * fixture resets them before each of its tests. The groups cover the walk along the samples, the
 * table choice at junctions, steering, speed control and recovery from bad state; the last two
 * check the choice weights alone.
 */
#include "runtime/drones/follow_drone_path.h"

#include <gtest/gtest.h>

#include <ctime>
#include <cmath>

#include "fixtures/drone_path_writer.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/drones/drone_test_globals.h"

namespace tvl {
namespace {

using fixtures::build_dpath_image;
using fixtures::dpath_description;
using fixtures::straight_dpath_table;

constexpr std::int16_t slot = 1;
// Milliseconds, large enough that now minus the longest stall used below, 5000, stays positive.
constexpr std::int64_t now = 100000;

// place(), state() and control() default to the same slot, so a test that leaves the argument out
// always works on one drone.
class drone_driving : public ::testing::Test {
protected:
    void SetUp() override { test::reset_drone_globals(); }

    // A drone of slot `s` at (x, y) heading +x at `speed`, stepped before.
    car_state& place(float x, float y, float speed, std::int16_t s = slot) {
        car_state& car = car_states[static_cast<std::size_t>(s)];
        car.player_slot = s;
        car.participant_slot = s;
        car.drone_flag = 1;
        car.participant_kind = 1;
        car.pace_factor = 1.0f;
        car.dt = 0.0025f;
        // Has to stay the reciprocal of dt: 1 / 0.0025 = 400.
        car.inv_dt = 400.0f;
        car.position = {x, y, 0};
        car.view_position = car.position;
        car.world_velocity = {speed, 0, 0};
        // The same vector serves as world and car velocity because the car is taken to face +x.
        car.velocity = {speed, 0, 0};
        car.speed = speed;
        return car;
    }

    // The description is turned into an image and loaded from there, so later edits to it have no
    // effect; a test finishes its tables before this call.
    static void load(const dpath_description& tables) { load_dpath_image(build_dpath_image(tables)); }
    static drone_path_state& state(std::int16_t s = slot) { return drone_path_states[static_cast<std::size_t>(s)]; }
    static drone_control& control(std::int16_t s = slot) { return drone_controls[static_cast<std::size_t>(s)]; }
};

TEST_F(drone_driving, passing_the_last_sample_goes_on_at_the_loop_index) {
    dpath_description tables{};
    tables[0] = straight_dpath_table(10, 10, 60, 0, 0, 2);  // sample 9 at x = 90 is followed by sample 2 at x = 20
    load(tables);
    // The closing segment runs towards -x, from 90 to 20, so a car at x = 10 has passed its end
    // even though it drives towards +x.
    car_state& car = place(10, 0, 60);  // 80 along the 70-unit closing segment
    state().point_index = 9;
    // A marker value unlike now, so the check below proves that the advance wrote the time.
    state().last_advance_ms = 5;
    follow_drone_path(car, now);
    EXPECT_EQ(state().point_index, 2);
    EXPECT_EQ(state().last_advance_ms, now);
    EXPECT_NEAR(state().along, -10.0f, 1e-4);  // measured again on the new segment (20 -> 30)
    EXPECT_NEAR(state().segment_length, 10.0f, 1e-4);
}

// Index expected after a car drops behind the start of segment `from`, with last sample 9 and loop
// index 2. Under game_ostrel only index 0 wraps to 9, so 2 becomes 1. Under game_vennix the loop
// index wraps, so 2 becomes 9, while 0 stays where it is. Both go from 5 to 4.
struct step_back_case {
    std::uint8_t game;
    std::int32_t from;
    std::int32_t to;
};

class drone_stepping_back : public drone_driving, public ::testing::WithParamInterface<step_back_case> {};

TEST_P(drone_stepping_back, follows_each_games_rule) {
    // SetUp has already reset with the default game; this second reset selects the game and must
    // come before the tables are loaded and the car is placed.
    test::reset_drone_globals(GetParam().game);
    dpath_description tables{};
    tables[0] = straight_dpath_table(10, 10, 60, 0, 0, 2);  // last 9, loop 2
    load(tables);
    // Half a segment behind the sample: from = 5 puts the car at x = 45, between samples 4 and 5.
    car_state& car = place(10.0f * static_cast<float>(GetParam().from) - 5.0f, 0, 60);
    state().point_index = GetParam().from;
    state().last_advance_ms = 5;
    follow_drone_path(car, now);
    EXPECT_EQ(state().point_index, GetParam().to);
    EXPECT_EQ(state().last_advance_ms, 5);  // a step back is no progress
}

INSTANTIATE_TEST_SUITE_P(table, drone_stepping_back,
                         ::testing::Values(step_back_case{game_ostrel, 0, 9}, step_back_case{game_ostrel, 2, 1},
                                           step_back_case{game_ostrel, 5, 4}, step_back_case{game_vennix, 2, 9},
                                           step_back_case{game_vennix, 0, 0}, step_back_case{game_vennix, 5, 4}));

// Three tables along the same line, meeting at junction row 5: sample 5 of
// table 0, sample 7 of table 1 and sample 3 of table 2 lie at x = 50.
dpath_description junction_tables() {
    dpath_description tables{};
    const float shifts[3] = {0, -2, 2};
    const std::int16_t links[3] = {5, 7, 3};
    for (std::size_t t = 0; t < 3; ++t) {
        // The fourth argument shifts the whole table along x. Table 1 starts at -20, so its sample
        // 7 lies at -20 + 7 x 10 = 50; table 2 starts at 20 and reaches 50 at sample 3.
        tables[t] = straight_dpath_table(20, 10, 60, 10.0f * shifts[t]);
        // Links are stored under the row number, not under the table's own sample: entry 5 of
        // table 1 holds 7, the sample where that table meets row 5.
        tables[t].points[5].link = links[t];
    }
    // A drone on sample 5 of table 0 learns from this row that it is at a junction; the links of
    // the candidates are then read at that row.
    tables[0].points[5].row = 5;
    return tables;
}

// One junction decision: the drone starts on table 0 at sample 5, and `table` and `point` say
// where it must be afterwards. The point changes with the table, since the same spot has another
// index in each.
struct choice_case {
    const char* name;
    std::int16_t assigned;
    std::array<std::int16_t, 3> candidates;
    bool only_heading_weight;  // every candidate scores the same
    bool table_1_unlinked;
    std::int16_t table;
    std::int32_t point;
};

class drone_path_choice : public drone_driving, public ::testing::WithParamInterface<choice_case> {};

TEST_P(drone_path_choice, takes_the_best_scoring_table_at_a_junction) {
    const choice_case& c = GetParam();
    dpath_description tables = junction_tables();
    // Without a link table 1 cannot be entered at row 5, so it drops out although it is first in
    // the candidate order, and table 2 wins at sample 3.
    if (c.table_1_unlinked) tables[1].points[5].link = -1;
    load(tables);
    drone_path_candidates.count = 3;
    drone_path_candidates.tables = {c.candidates[0], c.candidates[1], c.candidates[2]};
    // Moves all the weight from the assigned table to the heading, which cannot tell the
    // candidates apart for a slow car. The tie cases assign table 0 and list it last, so any
    // weight left on the assignment would show as table 0 winning.
    if (c.only_heading_weight)
        for (auto& row : path_choice_weights)
            for (auto& entry : row) entry.w = {0, 1, 0, 0, 0, 0};
    // The right to choose goes round the cars of this list, so the drone is entered before the
    // call.
    local_car_list.push(slot);
    car_state& car = place(52, 0, 20);  // slow: no heading
    state().point_index = 5;
    state().assigned_table = c.assigned;
    follow_drone_path(car, now);
    EXPECT_EQ(state().path_table, c.table);
    EXPECT_EQ(state().point_index, c.point);
    // All three tables have their junction sample at x = 50, so the car at 52 is 2 along whichever
    // table wins.
    EXPECT_NEAR(state().along, 2.0f, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    table, drone_path_choice,
    ::testing::Values(choice_case{"assigned_table_taken", 2, {0, 1, 2}, false, false, 2, 3},
                      choice_case{"assigned_current_kept", 0, {0, 1, 2}, false, false, 0, 5},
                      choice_case{"assigned_not_a_candidate", 4, {0, 1, 2}, false, false, 0, 5},
                      choice_case{"tie_keeps_the_earlier", 0, {1, 2, 0}, true, false, 1, 7},
                      choice_case{"unlinked_candidate_skipped", 0, {1, 2, 0}, true, true, 2, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(drone_driving, no_path_choice_away_from_junction_rows) {
    load(junction_tables());
    drone_path_candidates.count = 3;
    drone_path_candidates.tables = {0, 1, 2};
    car_state& car = place(62, 0, 20);
    state().point_index = 6;  // row -1
    // Table 2 is both assigned and a candidate, so staying on table 0 comes from the sample having
    // no junction row.
    state().assigned_table = 2;
    follow_drone_path(car, now);
    EXPECT_EQ(state().path_table, 0);
    EXPECT_EQ(path_choice_clock, now);  // the turn was taken all the same
}

TEST_F(drone_driving, drones_of_the_local_list_choose_in_turn_at_most_every_501_ms) {
    load(junction_tables());
    for (std::int16_t s : {1, 2, 3}) local_car_list.push(s);
    place(52, 0, 20, 1);
    place(52, 0, 20, 3);
    car_states[2].drone_flag = 0;  // listed, but not a drone of this cabinet
    // `chooses` is observed through path_choice_clock, which moves when a turn is taken.
    // `turn_after` is an index into the list and not a slot: 0 stands for slot 1 and 2 for slot 3.
    struct call {
        std::int16_t slot;
        std::int64_t at;
        bool chooses;
        std::int16_t turn_after;
    };
    path_choice_clock = 0;
    // From the start the turn moves on to the first drone of the list, which
    // is the one that just chose; then on past slot 2 to slot 3, and round.
    const call calls[] = {{1, 1000, true, 0},  {3, 1200, false, 0}, {1, 1600, true, 2},  {3, 2000, false, 2},
                          {1, 2200, false, 2}, {3, 2200, true, 0},  {3, 2800, false, 0}, {1, 2800, true, 2}};
    // Two conditions have to hold together, the turn and the waiting time. After the choice at
    // 1600 the turn is at slot 3, which is refused at 2000 because only 400 ms have passed. At
    // 2200 the 600 ms suffice, yet slot 1 is refused because it is not its turn; slot 3 then
    // chooses and the turn wraps to index 0.
    for (const call& c : calls) {
        const std::int64_t clock_before = path_choice_clock;
        follow_drone_path(car_states[static_cast<std::size_t>(c.slot)], c.at);
        EXPECT_EQ(path_choice_clock != clock_before, c.chooses) << "slot " << c.slot << " at " << c.at;
        EXPECT_EQ(path_choice_turn, c.turn_after) << "slot " << c.slot << " at " << c.at;
    }
}

TEST_F(drone_driving, a_pending_row_puts_the_drone_on_its_tables_sample_or_on_table_0) {
    dpath_description tables = junction_tables();
    tables[1].points[6].link = -1;
    load(tables);
    car_state& car = place(52, 0, 20);
    state().path_table = 1;
    state().pending_row = 5;  // table 1 links row 5 to its sample 7
    follow_drone_path(car, now);
    EXPECT_EQ(state().path_table, 1);
    EXPECT_EQ(state().point_index, 7);
    EXPECT_EQ(state().pending_row, -1);
    EXPECT_EQ(state().last_advance_ms, now);

    // Places the car between samples 6 and 7 of table 0, so the walk along the path leaves the
    // index that the pending row sets.
    car.position = {62, 0, 0};
    state().pending_row = 6;  // no link: table 0 at that index
    follow_drone_path(car, now + 5);
    EXPECT_EQ(state().path_table, 0);
    EXPECT_EQ(state().point_index, 6);
    EXPECT_EQ(state().pending_row, -1);
}

class drone_aiming_behind : public drone_driving, public ::testing::WithParamInterface<float> {};

// Offsets of -5, 0 and 5 all expect +4096: with the aim point behind the car, the steering sign no
// longer follows the side on which the path lies.
TEST_P(drone_aiming_behind, steers_fully_whatever_the_side) {
    dpath_description tables{};
    tables[0] = straight_dpath_table(40, 10, 60);
    load(tables);
    car_state& car = place(100, GetParam(), 50);
    car.orientation.matrix = {-1, 0, 0, 0, -1, 0, 0, 0, 1};  // facing -x, the path runs +x
    state().point_index = 10;
    follow_drone_path(car, now);
    EXPECT_LT(state().aim[0], 0.0f);
    EXPECT_EQ(control().steer, 4096);
    EXPECT_EQ(car.steering_input, 4096);
}

INSTANTIATE_TEST_SUITE_P(sides, drone_aiming_behind, ::testing::Values(-5.0f, 0.0f, 5.0f));

TEST_F(drone_driving, a_stopped_drone_aims_straight_at_target_speed_100) {
    dpath_description tables{};
    tables[0] = straight_dpath_table(40, 10, 60);
    load(tables);
    car_state& car = place(100, 3, 0);
    state().point_index = 10;
    // A non-zero history, so the zero vector expected below shows that the stopped case clears it.
    control().previous_aim = {1, 2, 3};
    follow_drone_path(car, now);
    // The table asks for 60, so 100 can only come from the rule for a stopped drone.
    EXPECT_EQ(state().target_speed, 100.0f);
    // The car stands 3 units beside the path, but the aim has no sideways part and the steering
    // stays at 0.
    EXPECT_EQ(state().aim[1], 0.0f);
    EXPECT_NEAR(state().aim[0], 80.0f, 1e-3);
    EXPECT_EQ(control().steer, 0);
    EXPECT_EQ(car.steering_input, 0);
    EXPECT_EQ(control().previous_aim, (vector3{0, 0, 0}));
}

// Levels run from 0 to 4096 and carry over from call to call, so each case gives the levels before
// and after one step. The balance point is 1.05 x 100 = 105: below it the throttle gains 750 per
// unit of speed, above it it loses 375 per unit.
struct pedal_case {
    const char* name;
    float speed;           // along the path, at target speed 100
    std::int32_t throttle_before;
    std::int32_t brake_before;
    std::int32_t throttle_after;
    std::int32_t brake_after;
};

class drone_pedals : public drone_driving, public ::testing::WithParamInterface<pedal_case> {};

TEST_P(drone_pedals, integrate_the_speed_error) {
    const pedal_case& c = GetParam();
    dpath_description tables{};
    tables[0] = straight_dpath_table(40, 10, 100);
    load(tables);
    car_state& car = place(100, 0, c.speed);
    state().point_index = 10;
    control().throttle_level = c.throttle_before;
    control().brake_level = c.brake_before;
    follow_drone_path(car, now);
    EXPECT_EQ(state().target_speed, 100.0f);
    EXPECT_EQ(control().throttle_level, c.throttle_after);
    EXPECT_EQ(control().brake_level, c.brake_after);
    // The car takes the throttle as a fraction of 4096 but the brake as the raw level; 2125
    // becomes about 0.519.
    EXPECT_FLOAT_EQ(car.throttle, static_cast<float>(c.throttle_after) / 4096.0f);
    EXPECT_EQ(car.brake_input, c.brake_after);
}

// At 115 the throttle sum is 375 x (105 - 115) = -3750; the throttle is held at 0 and the brake
// grows by a twentieth, 187 after truncation, so a second step reaches 374. At 111 the sum is only
// -2250 and the brake is released. At 100.1234 the gain is 750 x 4.8766 = 3657, and at 110 the
// level falls from 4000 by 1875 to 2125.
INSTANTIATE_TEST_SUITE_P(
    table, drone_pedals,
    ::testing::Values(pedal_case{"falls_to_minus_3750_and_brakes", 115, 0, 0, 0, 187},
                      pedal_case{"keeps_braking_harder", 115, 0, 187, 0, 374},
                      pedal_case{"eases_without_braking", 111, 0, 300, 0, 0},
                      pedal_case{"accelerates", 100.1234f, 0, 0, 3657, 0},
                      pedal_case{"full_throttle_at_most", 95, 3000, 0, 4096, 0},
                      pedal_case{"lifts_off", 110, 4000, 0, 2125, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(drone_driving, a_sliding_front_wheel_releases_both_pedals) {
    dpath_description tables{};
    tables[0] = straight_dpath_table(40, 10, 100);
    load(tables);
    // At 50 against a target of 100 the speed error alone would ask for full throttle, so the
    // zeros below show that the slip rule overrides it.
    car_state& car = place(100, 0, 50);
    car.wheel[1].slip_state = 40;
    state().point_index = 10;
    control().throttle_level = 2000;
    control().brake_level = 500;
    follow_drone_path(car, now);
    EXPECT_EQ(control().throttle_level, 0);
    EXPECT_EQ(control().brake_level, 0);
    EXPECT_EQ(car.throttle, 0.0f);
    EXPECT_EQ(car.brake_input, 0);
}

TEST_F(drone_driving, the_last_lap_marker_slows_drones_on_track_0_only) {
    dpath_description tables{};
    tables[0] = straight_dpath_table(40, 10, 100);
    load(tables);
    last_lap_marker_flag = 1;
    for (std::int16_t track : {0, 2}) {
        race_globals.selected_track = track;
        car_state& car = place(100, 0, 91.37f);
        state().point_index = 10;
        // The throttle builds on its previous level, so without this the second pass would start
        // from the 2347 of the first.
        control() = {};
        follow_drone_path(car, now);
        // Limit 90 on track 0: 750 x (1.05 x 90 - 91.37) = 2347.5; elsewhere
        // 750 x (1.05 x 100 - 91.37) = 10222.5, held to 4096.
        EXPECT_EQ(control().throttle_level, track == 0 ? 2347 : 4096) << "track " << track;
    }
}

struct blocking_case {
    const char* name;
    float ahead;
    float side;
    float target_speed;
};

class drone_blocking : public drone_driving, public ::testing::WithParamInterface<blocking_case> {};

// Race cars are reached through the participant_slot of the entries below race_car_count: entry 0
// names the drone itself and entry 1 names slot 2, the other car.
TEST_P(drone_blocking, a_car_just_ahead_in_the_lane_lowers_the_target_speed) {
    dpath_description tables{};
    tables[0] = straight_dpath_table(40, 10, 100);
    for (auto& p : tables[0].points) p.steer_mode = 2;
    load(tables);
    race_globals.race_car_count = 2;
    car_state& car = place(100, 0, 100);
    car_states[0].participant_slot = slot;
    // Entry 1 is also the drone's own car, and place() has just written its own slot here, so this
    // line has to come after place().
    car_states[1].participant_slot = 2;
    car_states[2].position = {100 + GetParam().ahead, GetParam().side, 0};
    state().point_index = 10;
    control().previous_aim = {1, 0.5f, 0};  // a smoothing history, so the mode applies
    follow_drone_path(car, now);
    EXPECT_NEAR(state().target_speed, GetParam().target_speed, 1e-3);
}

// The reduction fades with distance: 3 percent at 10 ahead, 1.5 percent at 60, none at 100. A side
// offset of 2 still counts as in the lane, 9 does not, and a car behind has no effect.
INSTANTIATE_TEST_SUITE_P(
    table, drone_blocking,
    ::testing::Values(blocking_case{"close_ahead", 10, 0, 97.0f}, blocking_case{"at_60", 60, 2, 98.5f},
                      blocking_case{"at_100", 100, 0, 100.0f}, blocking_case{"beside", 10, 9, 100.0f},
                      blocking_case{"behind", -10, 0, 100.0f}),
    [](const auto& info) { return std::string(info.param.name); });

struct off_path_case {
    const char* name;
    std::int32_t point;
    std::int64_t since_advance;
    float side;
    bool off;
};

class drone_off_path : public drone_driving, public ::testing::WithParamInterface<off_path_case> {};

TEST_P(drone_off_path, is_flagged_when_stalled_or_far_from_the_segment) {
    dpath_description tables{};
    tables[0] = straight_dpath_table(40, 10, 100);
    load(tables);
    const off_path_case& c = GetParam();
    // Halfway along segment `point`, so the call neither advances nor steps back and the age of
    // the last advance stays as set.
    car_state& car = place(10.0f * static_cast<float>(c.point) + 5.0f, c.side, 50);
    state().point_index = c.point;
    state().last_advance_ms = now - c.since_advance;
    follow_drone_path(car, now);
    EXPECT_EQ(car.off_path, c.off ? 1 : 0);
}

// A stall counts from over 1000 ms and not near the start of the path: sample 20 is flagged after
// 1001 ms, sample 11 is not after 1000, and sample 10 is not even after 5000. Distance is judged
// separately, so 101 to the side is flagged with no stall at all.
INSTANTIATE_TEST_SUITE_P(table, drone_off_path,
                         ::testing::Values(off_path_case{"moving", 20, 500, 0, false},
                                           off_path_case{"stalled", 20, 1001, 0, true},
                                           off_path_case{"stalled_near_start", 10, 5000, 0, false},
                                           off_path_case{"stalled_just_short", 11, 1000, 0, false},
                                           off_path_case{"far_to_the_side", 5, 0, 101, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(drone_driving, a_path_of_zero_length_segments_still_ends_the_step) {
    dpath_description tables{};
    // With spacing 0 no segment has a length, so a walk that waits to get past or into a segment
    // would never finish, and a division by the length would give no finite aim.
    tables[0] = straight_dpath_table(1999, 0, 60, 5.0f, 5.0f, 0);  // every sample on one spot
    load(tables);
    car_state& car = place(0, 0, 50);
    // CPU time of this thread, so a loaded machine cannot fail it while an endless walk would.
    const std::clock_t start = std::clock();
    for (int i = 0; i < 20; ++i) follow_drone_path(car, now + i);
    EXPECT_LT(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC, 2.0);
    EXPECT_TRUE(std::isfinite(state().aim[0]));
    EXPECT_GE(car.steering_input, -4096);
    EXPECT_LE(car.steering_input, 4096);
}

TEST_F(drone_driving, out_of_range_state_is_brought_back_onto_the_tables) {
    dpath_description tables{};
    tables[0] = straight_dpath_table(40, 10, 100);
    load(tables);
    car_state& car = place(100, 0, 50);
    // All three values are out of range at once, so each has to be corrected before it is used as
    // an index.
    state().path_table = 6;  // not in use
    state().point_index = 5000;
    state().pending_row = 2500;
    follow_drone_path(car, now);
    EXPECT_EQ(state().path_table, 0);
    // The exact sample is left open; only the range 0 to 39 of the loaded table is required.
    EXPECT_GE(state().point_index, 0);
    EXPECT_LE(state().point_index, 39);
    EXPECT_EQ(state().pending_row, -1);
}

// The weights form 7 rows by 8 columns. A track or order outside its range falls back to 0 on its
// own: track 7 with order 4 gives row 0, column 4, and track 2 with order 8 gives row 2, column 0.
struct weight_row_case {
    std::int32_t track;
    std::int32_t order;
    std::size_t row;
    std::size_t column;
};

class path_choice_weight_rows : public ::testing::TestWithParam<weight_row_case> {};

TEST_P(path_choice_weight_rows, cover_every_track_of_both_games) {
    const auto& c = GetParam();
    // Compares addresses, since entries with equal weights could not be told apart by value.
    EXPECT_EQ(&path_choice_weights_for(c.track, c.order), &path_choice_weights[c.row][c.column]);
}

INSTANTIATE_TEST_SUITE_P(table, path_choice_weight_rows,
                         ::testing::Values(weight_row_case{0, 0, 0, 0}, weight_row_case{6, 7, 6, 7},
                                           weight_row_case{3, 2, 3, 2}, weight_row_case{7, 4, 0, 4},
                                           weight_row_case{-1, 1, 0, 1}, weight_row_case{2, 8, 2, 0},
                                           weight_row_case{2, -1, 2, 0}));

TEST(path_choice_weights_reset, gives_every_entry_only_the_assigned_table_weight) {
    // Fills every weight with a value that the reset must overwrite, so an entry it missed would
    // still hold 5.
    for (auto& row : path_choice_weights)
        for (auto& entry : row) entry.w = {5, 5, 5, 5, 5, 5};
    reset_path_choice_weights();
    for (const auto& row : path_choice_weights)
        for (const auto& entry : row) EXPECT_EQ(entry.w, (std::array<float, 6>{0, 0, 0, 1, 0, 0}));
}

}  // namespace
}  // namespace tvl
