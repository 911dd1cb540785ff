/*
 * Tests of how a car is put on the track and handed to its driver: placement at a start or a
 * respawn, the player's inputs, the tuning presets and the release of waiting cars. The code under
 * test works on global state, so a test fills the globals it needs, makes the call and then reads
 * car_states, player_race_states or vennix_driver. The fixture empties most of these globals
 * before and after a test. Random start draws are replaced by a counting function that returns 0,
 * which makes a demo start repeatable.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "games/vennix/race/car_placement.h"
#include "games/vennix/race/race_car_setup.h"
#include "runtime/car_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/road/road_block.h"

namespace tvl {
namespace {

struct placement_test : ::testing::Test {
    std::mutex game_mutex;
    void SetUp() override { clear(); }
    // Tests publish the address of a road_block on their own stack, so the pointer is withdrawn
    // here before another test can read it.
    void TearDown() override {
        clear();
        publish_road_block(nullptr);
    }
    // Leaves race_globals.mirrored_track and vennix_track_starts alone: a test that changes one of
    // them must put it back itself.
    static void clear() {
        car_states = {};
        player_race_states = {};
        vennix_driver = vennix_driver_inputs{};
        vennix_placement_track = placement_track{};
        vennix_route = race_route{};
        // The published markers have to follow the emptied route, or those of the last route would
        // stay in place.
        publish_route_markers(vennix_route);
        race_globals.demo_race_active = 0;
        race_globals.selected_track = 0;
        draws = 0;
    }
    // A route over road nodes first.. (one entry per node), its markers
    // published as the race set-up publishes them; every start draw is 0,
    // which takes the route's first entry.
    static void route_over(std::int16_t first, std::int16_t count) {
        for (std::int16_t n = 0; n < count; ++n) {
            vennix_route.nodes.push_back(static_cast<std::int16_t>(first + n));
            vennix_route.sample.push_back(0);
        }
        vennix_route.checkpoint_index = {2};
        publish_route_markers(vennix_route);
        // The lambda captures nothing and counts through the static draws, which clear() sets back
        // to 0.
        vennix_placement_track.draw_below = [](std::uint32_t) {
            ++draws;
            return 0;
        };
    }
    static inline int draws = 0;
};

TEST_F(placement_test, a_demo_start_of_the_players_car_rolls_at_50_with_spinning_wheels_and_limit_6000) {
    race_globals.demo_race_active = 1;
    route_over(0, 4);
    place_car_on_track(game_mutex, 0, 0, 1000);
    const car_state& car = car_states[0];
    EXPECT_EQ(car.car_status, -1);
    EXPECT_EQ(car.path_speed, 50);
    EXPECT_EQ(car.crash_limit_input, 6000);
    EXPECT_EQ(car.active, 1);
    for (std::size_t w = 0; w < 4; ++w) {
        // An ASSERT, because the next line dereferences the axle.
        ASSERT_NE(car.axle[w], nullptr);
        // Rolling without slip: the wheel's spin is the path speed over its radius, so a radius of
        // 2 would give 25.
        EXPECT_FLOAT_EQ(car.wheel[w].spin_rate, 50.0f / car.axle[w]->radius) << w;
    }
}

// A demo start takes the road's centre-line segment as the road block holds
// it (the road's frame is the cars' own): the origin unchanged, the basis
// unchanged, or with the first two entries of each row negated on a
// mirrored track.
TEST_F(placement_test, a_demo_start_stands_on_the_centre_line_segment_as_the_road_holds_it) {
    road_block block;
    block.segments.resize(4);
    block.segments[1].origin = {100.0f, 20.0f, -3.0f};
    block.segments[1].basis = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The range is half open: segments 1 to 3 are in it and segment 0 is not. It matches the route
    // over nodes 1 to 3 below, whose first entry is the one segment given a pose.
    block.range_first = 1;
    block.range_end = 4;
    publish_road_block(&block);
    struct demo_case {
        int mirrored;
        matrix3 basis;
    };
    const demo_case cases[] = {
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {1, {-1, -2, 3, -4, -5, 6, -7, -8, 9}},
    };
    for (const demo_case& c : cases) {
        // Also forgets the start point drawn in the previous case, so each case draws again and
        // the count of draws begins at 0.
        clear();
        race_globals.demo_race_active = 1;
        race_globals.mirrored_track = c.mirrored;
        route_over(1, 3);
        place_car_on_track(game_mutex, 0, 2, 1000);
        // The race's next car starts at the same point: nothing more is drawn.
        place_car_on_track(game_mutex, 0, 3, 1000);
        EXPECT_EQ(draws, 2) << "an interval and a point in it, once per race";
        EXPECT_EQ(vennix_driver.demo_start_index, 0);
        for (const std::size_t n : {std::size_t{2}, std::size_t{3}}) {
            const car_state& car = car_states[n];
            EXPECT_EQ(car.crash_time, -1) << c.mirrored;
            EXPECT_EQ(car.reference_position, block.segments[1].origin) << c.mirrored;
            EXPECT_EQ(car.spawn_position, block.segments[1].origin) << c.mirrored;
            EXPECT_EQ(car.respawn_orientation, c.basis) << c.mirrored;
            EXPECT_EQ(car.spawn_orientation, c.basis) << c.mirrored;
        }
    }
    // clear() does not reset this flag, and later tests expect an unmirrored track.
    race_globals.mirrored_track = 0;
}

TEST_F(placement_test, a_race_start_takes_the_tracks_grid_origin_and_the_lanes_offset) {
    race_globals.selected_track = 2;
    // The start pose reorders the entry: its third value, 30, becomes x, its first, 10, becomes y,
    // and the second, 4, comes out as z -5. Index 2 matches the selected track.
    vennix_track_starts.entries[2] = {10, 4, 30, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const track_pose pose = start_pose_of(vennix_track_starts.entries[2]);
    EXPECT_EQ(pose.position, (vector3{30, 10, -5}));
    place_car_on_track(game_mutex, 0, 3, 1000);
    const car_state& car = car_states[3];
    EXPECT_EQ(car.crash_time, -1);
    EXPECT_EQ(car.car_status, -1);
    EXPECT_EQ(car.spawn_position, pose.position);
    // The lane is chosen by the placement, so the offset is checked against whichever lane the car
    // was given.
    EXPECT_EQ(car.spawn_offset, grid_offset(car.lane));
    EXPECT_EQ(car.path_speed, 0);  // only a demo race rolls off
    vennix_track_starts = track_start_table{};
}

TEST_F(placement_test, reverse_asks_for_reverse_gear_below_40_and_brakes_fully_from_40) {
    struct reverse_case {
        float speed;
        std::int16_t gear;
        std::int16_t brake;
    };
    vennix_driver.forced_transmission = 0;
    vennix_driver.current_gear = 2;
    vennix_driver.brake = 100;
    // The two speeds lie on either side of the limit. At 39 the gear request is -1 and the brake
    // keeps the driver's 100; at 40 the gear stays at 2 and the brake goes to its full 4096.
    for (const reverse_case c : {reverse_case{39.0f, -1, 100}, reverse_case{40.0f, 2, 4096}}) {
        car_state car{};
        car.speed = c.speed;
        apply_player_inputs(held_reverse, car, 0);
        EXPECT_EQ(car.gear_request, c.gear) << c.speed;
        EXPECT_EQ(car.brake_input, c.brake) << c.speed;
    }
    car_state other{};
    // A car in another slot does not take the driver's inputs: its brake is overwritten with 0,
    // not with the driver's 100.
    other.player_slot = 3;
    other.brake_input = 50;
    apply_player_inputs(held_reverse, other, 0);
    EXPECT_EQ(other.brake_input, 0);
    EXPECT_EQ(other.transmission_request, 1);
}

TEST_F(placement_test, the_clutch_blends_in_over_666_ms_after_the_start_ramp) {
    struct ramp_case {
        std::int64_t elapsed;
        std::int16_t clutch;
    };
    vennix_driver.forced_transmission = 0;
    vennix_driver.clutch = 4096;
    vennix_driver.start_ramp_ms = 10000;
    // The clutch rises in a straight line from a quarter of the driver's value to all of it: after
    // 300 ms it is 1024 + 3072 * 300 / 666 = 2407.8, cut to 2407.
    for (const ramp_case c : {ramp_case{0, 1024}, ramp_case{300, 2407}, ramp_case{666, 4096}}) {
        car_state car{};
        apply_player_inputs(0, car, 10000 + c.elapsed);
        EXPECT_EQ(car.clutch_input, c.clutch) << c.elapsed;
    }
    vennix_driver.disable_bits = 4;  // clutch ignored
    car_state car{};
    // Long after the ramp has ended, so the 0 comes from the disable bit and not from the blend.
    apply_player_inputs(0, car, 20000);
    EXPECT_EQ(car.clutch_input, 0);
}

TEST_F(placement_test, a_respawn_without_a_path_lands_on_the_first_centre_line_segment_at_speed_100) {
    road_block block;
    block.segments.resize(3);
    block.segments[1].origin = {100.0f, 20.0f, 3.0f};
    block.segments[1].basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    block.range_first = 1;
    block.range_end = 3;
    publish_road_block(&block);

    car_states[0].crash_time = 5000;
    car_states[0].position = {7, 8, 9};
    player_race_states[0].reset_requested = 1;
    player_race_states[0].orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Mode 1 is a respawn: status 0 puts the car in its flight with collisions off, and the reset
    // request is used up.
    place_car_on_track(game_mutex, 1, 0, 6000);
    const car_state& car = car_states[0];
    EXPECT_EQ(car.path_speed, 100);
    // The segment's origin as the road holds it: the road's frame is the car's.
    EXPECT_EQ(car.respawn_position, (vector3{100.0f, 20.0f, 3.0f}));
    EXPECT_EQ(car.car_status, 0);
    EXPECT_EQ(car.respawning, 1);
    EXPECT_EQ(car.collisions_on, 0);
    EXPECT_EQ(car.respawn_start_time, 6000);
    EXPECT_EQ(car.lane, 8);
    EXPECT_EQ(player_race_states[0].reset_requested, 0);
    EXPECT_EQ(player_race_states[0].reset_time, 6000);
}

// Every placement, a start as a respawn, makes the car's markers wait for
// its next racing step (the car step ends the wait).
TEST_F(placement_test, every_placement_leaves_the_car_unsettled_until_the_car_step_runs_it) {
    road_block block;
    block.segments.resize(2);
    block.segments[1].basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    block.range_first = 1;
    block.range_end = 2;
    publish_road_block(&block);
    race_globals.demo_race_active = 1;
    route_over(1, 1);
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        car_state& car = car_states[2];
        car.crash_time = 5000;
        // Both flags are set to the opposite of what is expected, so a mode that left them
        // untouched would fail.
        car.placement_done = 1;
        car.placement_pending = 0;
        player_race_states[2].orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        place_car_on_track(game_mutex, mode, 2, 6000);
        EXPECT_EQ(car.placement_done, 0);
        EXPECT_EQ(car.placement_pending, 1);
        EXPECT_EQ(car.linked_object, -1);
    }
}

TEST_F(placement_test, presets_set_the_factors_and_the_force_fields) {
    car_state car{};
    car.mass = 100.0f;
    apply_car_preset(car, 8);
    EXPECT_EQ(car.preset_index, 8);
    EXPECT_EQ(car.vennix_tuned, 1);
    EXPECT_FLOAT_EQ(car.vennix_factors[vennix_factor::yaw_damping], 150.0f);
    // Load times mass times 32.2, here 4830. World z points down, so gravity is positive.
    EXPECT_FLOAT_EQ(car.weight, 1.5f * 100.0f * 32.2f);
    EXPECT_FLOAT_EQ(car.gravity_world[2], car.weight);
    EXPECT_FLOAT_EQ(car.force_field[1].strength, 0.0f);

    car_state heavy{};
    heavy.mass = 100.0f;
    apply_car_preset(heavy, 9);  // a load of 1.5 instead of the table's 2
    EXPECT_FLOAT_EQ(heavy.weight, 1.5f * 100.0f * 32.2f);
    EXPECT_FLOAT_EQ(heavy.force_field[1].strength, 4.0f);
    EXPECT_FLOAT_EQ(heavy.force_field[2].strength, 2.0f);
    EXPECT_FLOAT_EQ(heavy.force_field[5].strength, 0.0f);

    car_state light{};
    // An arbitrary weight that no load formula would give, so finding it unchanged shows that it
    // was not recomputed.
    light.weight = 7.0f;
    apply_car_preset(light, 0);  // presets 0-2 keep the load
    EXPECT_FLOAT_EQ(light.weight, 7.0f);
    EXPECT_FLOAT_EQ(light.force_field[5].strength, 20.0f);
    // A preset number of 10 also ends as index 0.
    apply_car_preset(light, 10);
    EXPECT_EQ(light.preset_index, 0);
}

TEST_F(placement_test, cars_waiting_at_the_start_are_released_at_their_path_speed) {
    // Status -2 is a car waiting for its release, -1 one that races. The path speed of 30 becomes
    // its velocity, while a car at status 0 is passed over.
    car_states[2].car_status = -2;
    car_states[2].path_speed = 30;
    car_states[2].player_slot = 2;
    car_states[4].car_status = 0;  // still in its respawn flight
    release_waiting_cars(0, 100);
    EXPECT_EQ(car_states[2].car_status, -1);
    EXPECT_EQ(car_states[2].active, 1);
    EXPECT_FLOAT_EQ(car_states[2].velocity[0], 30.0f);
    EXPECT_EQ(car_states[4].car_status, 0);
    EXPECT_EQ(vennix_driver.crash_limit_value, 6000);
}

}  // namespace
}  // namespace tvl
