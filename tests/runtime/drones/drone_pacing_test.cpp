/*
 * Checks how drones are matched to human players, given path tables, and sped up or slowed down to
 * keep a race close. Tests describe a race by place with set_up_race, which fills the shared
 * global records, then call assign_drone_targets once or many times and read the results back
 * through car_at and player_at. Race distances drive the pace and time factors, while positions
 * decide which drones chase a human. The globals outlive each test, so the fixture resets them
 * first. The last two tests cover prepare_drone_paths, which readies the paths before a race.
 */
#include "runtime/drones/drone_pacing.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "fixtures/drone_path_writer.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/drones/drone_test_globals.h"

namespace tvl {
namespace {

// Well past the first five seconds, in which drones get fixed factors instead of paced ones.
constexpr std::int64_t after_start = 10000;  // the mode timer started at 0

// Handed to each assign_drone_targets call; the tests do not hold it themselves at that point.
std::mutex game_mutex;

// A race laid out by place: layout[p] is 'H' for a player's car, 'D' for a
// drone of this cabinet, 'R' for a drone run elsewhere; car p sits in place p
// with `distance[p]` covered. Car records are in a different order from the
// places to show that only the places count.
struct race_car {
    char kind;
    float distance;
    vector3 position;
};

void set_up_race(const std::vector<race_car>& cars, std::int16_t track = 1) {
    const auto n = static_cast<std::int32_t>(cars.size());
    race_globals.race_car_count = static_cast<std::uint8_t>(n);
    race_globals.selected_track = track;
    for (std::int32_t p = 0; p < n; ++p) {
        // With four cars, place 0 is in slot 3 and place 3 in slot 0. Code that mistakes a place
        // for a slot therefore reads the wrong car.
        const std::size_t slot = static_cast<std::size_t>(n - 1 - p);  // records in reverse place order
        // This one field is indexed by place and gives the slot found there. The fields written
        // below belong to the slot's own record.
        car_states[static_cast<std::size_t>(p)].participant_slot = static_cast<std::int16_t>(slot);
        car_state& car = car_states[slot];
        car.player_slot = static_cast<std::int16_t>(slot);
        // Drones run elsewhere share kind 1 with this cabinet's drones, and only drone_flag tells
        // them apart.
        car.participant_kind = cars[static_cast<std::size_t>(p)].kind == 'H' ? 2 : 1;
        car.drone_flag = cars[static_cast<std::size_t>(p)].kind == 'D' ? 1 : 0;
        car.pace_factor = 1.0f;
        car.time_factor = 1.0f;
        player_race_state& player = player_race_states[slot];
        player.race_position = static_cast<std::int8_t>(p);
        player.race_distance = cars[static_cast<std::size_t>(p)].distance;
        player.position = cars[static_cast<std::size_t>(p)].position;
        // A marker that differs from the human places in the pairing cases, so a drone that no
        // human takes still shows 6.
        player.served_position = 6;
    }
}

// Reads the car count that set_up_race stored, so it gives a valid slot only after that call and
// for a place below the count.
std::size_t slot_at(std::int32_t place) {
    return static_cast<std::size_t>(race_globals.race_car_count.load() - 1 - place);
}
car_state& car_at(std::int32_t place) { return car_states[slot_at(place)]; }
player_race_state& player_at(std::int32_t place) { return player_race_states[slot_at(place)]; }

std::vector<race_car> layout(const std::string& kinds) {
    std::vector<race_car> cars;
    // Each place is 100 behind the one before in race distance and 1000 units further along z.
    for (std::size_t p = 0; p < kinds.size(); ++p)
        cars.push_back({kinds[p], 1000.0f - 100.0f * static_cast<float>(p), {0, 0, 1000.0f * static_cast<float>(p)}});
    return cars;
}

// Builds one path table per rating, numbered by its index, and lists all of them as candidates in
// that order. An empty list leaves no candidates.
void load_ratings(const std::vector<std::int8_t>& ratings) {
    fixtures::dpath_description tables{};
    for (std::size_t t = 0; t < ratings.size(); ++t) {
        tables[t] = fixtures::straight_dpath_table(4, 10, 50);
        tables[t].rating = ratings[t];
    }
    load_dpath_image(fixtures::build_dpath_image(tables));
    drone_path_candidates = {};
    for (std::size_t t = 0; t < ratings.size(); ++t)
        drone_path_candidates.tables[static_cast<std::size_t>(drone_path_candidates.count++)] =
            static_cast<std::int16_t>(t);
}

class drone_pacing_test : public ::testing::Test {
protected:
    void SetUp() override { test::reset_drone_globals(); }
};

struct pairing_case {
    const char* name;
    const char* kinds;
    std::vector<std::int8_t> served;  // of the drones, in place order
};

// Takes the parameter through an interface class so that it can also inherit the reset in
// drone_pacing_test.
class drone_pairing : public drone_pacing_test, public ::testing::WithParamInterface<pairing_case> {};

TEST_P(drone_pairing, each_human_takes_the_rounded_share_of_drones_in_place_order) {
    const std::string kinds = GetParam().kinds;
    set_up_race(layout(kinds));
    assign_drone_targets(game_mutex, after_start);
    std::vector<std::int8_t> served;
    std::int16_t order = 0;
    for (std::int32_t p = 0; p < static_cast<std::int32_t>(kinds.size()); ++p) {
        if (kinds[static_cast<std::size_t>(p)] == 'H') continue;
        served.push_back(player_at(p).served_position);
        // The order counts drones only, so it runs 0, 1, 2 without a gap where a human stands
        // between them.
        EXPECT_EQ(player_at(p).drone_order, order++);
    }
    EXPECT_EQ(served, GetParam().served);
}

// Each human takes drones / humans, rounded, and the last one gets what remains. Five drones for
// two humans is 2.5, rounded to 3, so the human in place 1 serves three and the one in place 5
// serves two. One drone for three humans rounds to 0, and the drone keeps its marker.
INSTANTIATE_TEST_SUITE_P(table, drone_pairing,
                         ::testing::Values(pairing_case{"four_drones_one_human", "DHDDD", {1, 1, 1, 1}},
                                           pairing_case{"three_drones_two_humans", "HDDHD", {0, 0, 3}},
                                           pairing_case{"five_drones_two_humans", "DHDDDHD", {1, 1, 1, 5, 5}},
                                           pairing_case{"two_drones_two_humans", "HHDD", {0, 1}},
                                           pairing_case{"one_drone_three_humans", "HHHD", {6}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(drone_pacing_test, the_first_five_seconds_spread_the_drones_time_factors) {
    set_up_race(layout("DHDRD"));
    for (std::int32_t p : {0, 2, 3, 4}) {
        // Starting at 0.5 shows that the opening factors are set outright, because a step of 0.01
        // could not reach them in one call.
        car_at(p).time_factor = 0.5f;
        car_at(p).pace_factor = 0.5f;
    }
    assign_drone_targets(game_mutex, 4999);
    // The time factor starts at 1.04 and drops by 0.02 for each further drone in place order. The
    // drone run elsewhere, in place 3, takes its turn as well.
    const std::pair<std::int32_t, float> expected[] = {{0, 1.04f}, {2, 1.02f}, {3, 1.00f}, {4, 0.98f}};
    for (const auto& [place, factor] : expected) {
        EXPECT_FLOAT_EQ(car_at(place).time_factor, factor) << "place " << place;
        EXPECT_FLOAT_EQ(car_at(place).pace_factor, 1.0f) << "place " << place;
    }
    EXPECT_FLOAT_EQ(car_at(1).time_factor, 1.0f);  // the human's own car
}

TEST_F(drone_pacing_test, factors_move_at_most_001_per_call) {
    // A drone 1000 ahead of the human it chases is held back to c = 0.9.
    set_up_race({{'D', 1000, {0, 0, 0}}, {'H', 0, {0, 0, 500}}});
    const float expected_pace[] = {0.99f, 0.98f, 0.97f, 0.96f, 0.95f};
    for (float pace : expected_pace) {
        assign_drone_targets(game_mutex, after_start);
        EXPECT_NEAR(car_at(0).pace_factor, pace, 1e-5);
        EXPECT_FLOAT_EQ(car_at(0).time_factor, 1.0f);
    }
    // Ten steps of 0.01 lead from 1.0 to 0.9. These calls bring the total to 25, so the remaining
    // ones show that the factor stops at its target.
    for (int i = 0; i < 20; ++i) assign_drone_targets(game_mutex, after_start);
    EXPECT_NEAR(car_at(0).pace_factor, 0.9f, 1e-5);
    EXPECT_EQ(car_at(0).chase_target, static_cast<std::int16_t>(slot_at(1)));
}

struct table_case {
    const char* name;
    std::vector<std::int8_t> ratings;
    std::vector<std::int16_t> tables;  // of the three drones in place order
};

class drone_tables : public drone_pacing_test, public ::testing::WithParamInterface<table_case> {};

TEST_P(drone_tables, rotate_over_the_usable_candidates) {
    load_ratings(GetParam().ratings);
    set_up_race(layout("DHDD"));
    assign_drone_targets(game_mutex, after_start);
    std::vector<std::int16_t> tables;
    // The drones stand in places 0, 2 and 3, so these are drone orders 0, 1 and 2.
    for (std::int32_t p : {0, 2, 3}) tables.push_back(drone_path_states[slot_at(p)].assigned_table);
    EXPECT_EQ(tables, GetParam().tables);
}

// A rating of 5 does not make a table usable, while 6 does. Usable tables are dealt out in turn:
// tables 1 and 3 give 1, 3, 1 to three drones. With none usable, the four-table case deals out 0,
// 1, 2 and the eight-table case gives table 0 to all.
INSTANTIATE_TEST_SUITE_P(
    table, drone_tables,
    ::testing::Values(table_case{"none_usable_of_eight", {0, 0, 5, 0, 0, 0, 0, -1}, {0, 0, 0}},
                      table_case{"none_usable_of_four", {0, 0, 5, 0}, {0, 1, 2}},
                      table_case{"two_usable", {0, 6, 0, 7}, {1, 3, 1}},
                      table_case{"one_usable", {9, 0, 0}, {0, 0, 0}},
                      table_case{"no_candidates", {}, {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(drone_pacing_test, a_second_game_race_without_humans_is_left_alone) {
    for (std::uint8_t game : {game_ostrel, game_vennix}) {
        test::reset_drone_globals(game);
        // Only table 1 is usable, so a paced drone moves to it, while one left alone keeps the 0
        // from the reset.
        load_ratings({0, 8});
        set_up_race({{'D', 500, {}}, {'D', 0, {}}});
        assign_drone_targets(game_mutex, after_start);
        const bool paced = game == game_ostrel;
        EXPECT_EQ(drone_path_states[slot_at(0)].assigned_table, paced ? 1 : 0) << int(game);
        EXPECT_EQ(car_at(0).pace_factor != 1.0f, paced) << int(game);  // the leader pulls away
    }
}

struct chaser_case {
    const char* name;
    std::int16_t track;
    float ahead_distance;  // from the human to the drones ahead and behind
    float behind_distance;
    bool ahead_chases;
    bool behind_chases;
};

class drone_chasers : public drone_pacing_test, public ::testing::WithParamInterface<chaser_case> {};

TEST_P(drone_chasers, shadow_the_human_from_the_nearer_side) {
    const chaser_case& c = GetParam();
    // Race distances are the same in every case and only the z positions change, which shows that
    // nearness is judged by position.
    set_up_race({{'D', 1010, {0, 0, -c.ahead_distance}}, {'H', 1000, {0, 0, 0}}, {'D', 990, {0, 0, c.behind_distance}}},
                c.track);
    assign_drone_targets(game_mutex, after_start);
    const auto human = static_cast<std::int16_t>(slot_at(1));
    // A drone that chases nobody has its own slot as its target.
    EXPECT_EQ(car_at(0).chase_target, c.ahead_chases ? human : static_cast<std::int16_t>(slot_at(0)));
    EXPECT_EQ(car_at(2).chase_target, c.behind_chases ? human : static_cast<std::int16_t>(slot_at(2)));
}

// On track 1 a human takes a single chaser, the nearer one, and a tie goes to the drone ahead. On
// track 0 both sides may chase at once.
INSTANTIATE_TEST_SUITE_P(table, drone_chasers,
                         ::testing::Values(chaser_case{"behind_nearer", 1, 30, 20, false, true},
                                           chaser_case{"equal_takes_ahead", 1, 20, 20, true, false},
                                           chaser_case{"ahead_nearer", 1, 10, 20, true, false},
                                           chaser_case{"track_0_takes_both", 0, 30, 20, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(drone_pacing_test, humans_close_together_take_no_chasers) {
    // The humans are 69 units apart, just inside the limit of 70. The drones are only 5 and 6
    // units from the nearest human, so distance to the human is not what stops them.
    set_up_race({{'D', 1010, {0, 0, -5}}, {'H', 1000, {0, 0, 0}}, {'H', 995, {0, 0, 69}}, {'D', 990, {0, 0, 75}}});
    assign_drone_targets(game_mutex, after_start);
    EXPECT_EQ(car_at(0).chase_target, static_cast<std::int16_t>(slot_at(0)));
    EXPECT_EQ(car_at(3).chase_target, static_cast<std::int16_t>(slot_at(3)));
}

struct target_case {
    const char* name;
    std::vector<race_car> cars;  // humans first, close together; drone_place is paced
    std::int32_t drone_place;
    float pace;
    float time;
    bool time_ended = false;
    bool pace_limit = false;
};

class drone_targets : public drone_pacing_test, public ::testing::WithParamInterface<target_case> {};

TEST_P(drone_targets, settle_where_the_gaps_put_them) {
    const target_case& c = GetParam();
    set_up_race(c.cars);
    drone_pacing.time_ended[1] = c.time_ended ? 1 : 0;
    drone_pacing.pace_limit = c.pace_limit ? 1 : 0;
    // Factors move by at most 0.01 per call, and the longest way here, from 1.0 to 1.26, takes 26
    // calls. Sixty calls let every case settle.
    for (int i = 0; i < 60; ++i) assign_drone_targets(game_mutex, after_start);
    EXPECT_NEAR(car_at(c.drone_place).pace_factor, c.pace, 1e-4);
    EXPECT_NEAR(car_at(c.drone_place).time_factor, c.time, 1e-4);
}

// Two humans within 70 units take no chasers. Last drone of "HHD": served
// place 0, relative place 1: a = 1.05, b = 0.98, c = 0.8, d = 0.98.
std::vector<race_car> last_drone(float gap) {
    // The gap is the drone's race distance relative to both humans, negative when it is behind.
    // Its z of 3000 does not follow the gap.
    return {{'H', 1000, {0, 0, 0}}, {'H', 1000, {0, 0, 10}}, {'D', 1000 + gap, {0, 0, 3000}}};
}
// Middle drone of "HHDDD": served place 0, relative place 0.75:
// a = 1.0625, b = 0.985, c = 0.825, d = 0.985.
std::vector<race_car> middle_drone(float ahead, float behind) {
    // The paced drone is in place 3, `ahead` behind the drone in front and `behind` in front of
    // the last one. For 30 and 90 the distances are 1000, 970 and 880.
    return {{'H', 2000, {0, 0, 0}}, {'H', 2000, {0, 0, 10}}, {'D', 1000, {0, 0, 3000}},
            {'D', 1000 - ahead, {0, 0, 4000}}, {'D', 1000 - ahead - behind, {0, 0, 5000}}};
}

// For the last drone, a gap of -225 gives a time factor of 1.015, halfway between d and a, and -75
// gives a pace of 0.89, halfway between b and c. A middle drone closer to the car ahead has its
// pace lowered from b towards c. One closer to the car behind has its time factor raised from d
// towards a. Once time has ended, a drone 400 behind stays at d instead of rising to 1.26.
INSTANTIATE_TEST_SUITE_P(
    table, drone_targets,
    ::testing::Values(target_case{"last_far_behind", last_drone(-400), 2, 0.98f, 1.26f},
                      target_case{"last_behind", last_drone(-225), 2, 0.98f, 1.015f},
                      target_case{"last_close", last_drone(-75), 2, 0.89f, 0.98f},
                      target_case{"last_ahead", last_drone(50), 2, 0.8f, 0.98f},
                      target_case{"time_ended", last_drone(-400), 2, 0.98f, 0.98f, true},
                      target_case{"middle_gaining", middle_drone(30, 90), 3, 0.9507143f, 0.985f},
                      target_case{"middle_dropping", middle_drone(100, 40), 3, 0.985f, 1.0028846f},
                      // A drone ahead of the last human is not paced while the limit is on.
                      target_case{"limit_ahead_of_last_human",
                                  {{'H', 1000, {0, 0, 0}}, {'D', 2000, {0, 0, 3000}}, {'H', 990, {0, 0, 10}}},
                                  1, 0.99f, 0.99f, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(drone_pacing_test, race_set_up_puts_every_slot_on_its_table) {
    load_ratings({0, 6, 0, 7});
    set_up_race(layout("DHDD"));
    // The values set from here to the call are leftovers of an earlier race, each different from
    // what the set-up must leave behind.
    drone_controls[slot_at(0)].throttle_level = 900;
    drone_path_states[slot_at(2)].point_index = 40;
    drone_path_states[slot_at(2)].pending_row = 3;
    path_choice_weights[2][1].w = {1, 1, 1, 1, 1, 1};
    last_lap_marker_flag = 1;
    prepare_drone_paths(777, false);
    // prepare_drone_paths gathers the candidates itself, and tables with a rating of 0 still count
    // as candidates.
    EXPECT_EQ(drone_path_candidates.count, 4);
    for (std::int32_t p : {0, 2, 3}) {
        const drone_path_state& d = drone_path_states[slot_at(p)];
        EXPECT_EQ(d.point_index, 0);
        EXPECT_EQ(d.pending_row, -1);
        // The start time given to the call is stored for each drone here and again in
        // path_choice_clock below, so both clocks begin together.
        EXPECT_EQ(d.last_advance_ms, 777);
        EXPECT_EQ(d.path_table, d.assigned_table);
    }
    // Tables 1 and 3 are the usable ones, and the three drones take them in turn: 1, 3, 1.
    EXPECT_EQ(drone_path_states[slot_at(0)].assigned_table, 1);
    EXPECT_EQ(drone_path_states[slot_at(2)].assigned_table, 3);
    EXPECT_EQ(drone_path_states[slot_at(3)].assigned_table, 1);
    EXPECT_EQ(drone_path_states[slot_at(1)].path_table, 0);  // the human's
    EXPECT_EQ(drone_controls[slot_at(0)].throttle_level, 0);
    // The reset weights are not all zero: the fourth choice gets the whole weight.
    EXPECT_EQ(path_choice_weights[2][1].w, (std::array<float, 6>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(path_choice_clock, 777);
    EXPECT_EQ(path_choice_turn, -1);
    EXPECT_EQ(last_lap_marker_flag.load(), 0);
}

TEST_F(drone_pacing_test, a_mirrored_race_set_up_mirrors_the_candidate_tables) {
    fixtures::dpath_description tables{};
    tables[0] = fixtures::straight_dpath_table(4, 10, 50, 0, 3.0f);
    // A table that is not in use does not become a candidate, so it shows below what the mirroring
    // leaves alone.
    tables[0].in_use = 0;
    tables[1] = fixtures::straight_dpath_table(4, 10, 50, 0, 3.0f);
    load_dpath_image(fixtures::build_dpath_image(tables));
    prepare_drone_paths(0, true);
    EXPECT_EQ(drone_path_candidates.count, 1);
    // Mirroring changes the sign of y in the candidate table only; table 0 keeps its 3.0.
    EXPECT_FLOAT_EQ(drone_path(1).sample(2).y, -3.0f);
    EXPECT_FLOAT_EQ(drone_path(0).sample(2).y, 3.0f);
}

}  // namespace
}  // namespace tvl
