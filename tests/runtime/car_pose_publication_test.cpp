/*
 * Drives publish_car_pose for one slot at a time and checks what reaches the slot's
 * player_race_state and what is written back to its car_state. The fixture resets the shared
 * globals and loads a small path image before each test; its helpers return references into the
 * global arrays, so a test fills them, publishes at a chosen time and reads the result in place.
 * Damage levels, the surface id and the blink clock depend on earlier calls, so their tests
 * publish several times in order of time. Two further tests check the axis conversion by itself.
 */
#include "runtime/car_pose_publication.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fixtures/drone_path_writer.h"
#include "runtime/car_damage_bits.h"
#include "runtime/drawing_axes.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/drones/drone_test_globals.h"

namespace tvl {
namespace {

// Not zero, so a blink time taken from it can be told from the 0 of a solid car.
constexpr std::int64_t publish_ms = 50000;

class pose_publication : public ::testing::Test {
protected:
    void SetUp() override {
        test::reset_drone_globals();
        fixtures::dpath_description tables{};
        // The tracking cases below rest on this table: its samples lie 10 apart along x, so a car
        // at x = 45 belongs to sample 4 and one at 52 to sample 5.
        tables[0] = fixtures::straight_dpath_table(10, 10, 60, 0, 0, 2);  // last 9, loop 2
        load_dpath_image(fixtures::build_dpath_image(tables));
    }

    // A racing car of this cabinet in slot `s`.
    static car_state& local_car(std::int32_t s = 0) {
        // Slots other than 0 count as run by this cabinet through drone_flag; the remote car test
        // builds a similar car in slot 3 without setting it. collisions_on and solid start out
        // equal, so publishing does not see a change between ghost and solid unless a test makes
        // one.
        car_state& car = car_states[static_cast<std::size_t>(s)];
        car.player_slot = static_cast<std::int16_t>(s);
        car.drone_flag = s == 0 ? 0 : 1;
        car.car_status = -1;
        car.collisions_on = 1;
        player(s).solid = 1;
        return car;
    }
    static player_race_state& player(std::int32_t s = 0) { return player_race_states[static_cast<std::size_t>(s)]; }
};

TEST_F(pose_publication, converts_the_drawn_pose_to_drawing_axes) {
    car_state& car = local_car();
    car.view_position = {10, 20, 30};
    car.view_velocity = {4, 5, 6};
    car.view_orientation = {0, -1, 0, 1, 0, 0, 0, 0, 1};  // a quarter turn about the simulation's z
    car.wheel_offset[2] = {1, 0, 0};
    car.snapshot_accel = {7, 8, 9};
    car.velocity = {3, 0, 0};
    // The type is in the low four bits and the setup in the bits above. Bit 8 is set to show where
    // the setup ends: if it were read too, the setup would be 21 and not 5.
    car.control_word = 5u << 4 | 9u | 1u << 8;
    car.snapshot_tachometer = 4500;
    car.snapshot_engine_torque = -12;
    car.snapshot_wheel_spin = {1, 2, 3, 4};
    car.run_here = 1;
    publish_car_pose(0, publish_ms);
    const player_race_state& p = player();
    // A vector (x, y, z) becomes (y, -z, x), so (10, 20, 30) gives (20, -30, 10). Velocity and
    // acceleration follow the same rule.
    EXPECT_EQ(p.position, (vector3{20, -30, 10}));
    EXPECT_EQ(p.velocity, (vector3{5, -6, 4}));
    EXPECT_EQ(p.orientation, (matrix3{0, 0, 1, 0, 1, 0, -1, 0, 0}));
    EXPECT_EQ(p.wheel_position[2], (vector3{21, -30, 10}));  // turned offset (0, 1, 0) plus the position
    EXPECT_EQ(p.wheel_position[0], (vector3{20, -30, 10}));
    EXPECT_EQ(p.acceleration, (vector3{8, -9, 7}));
    // The raw fields, the body velocity and the wheel offsets stay in the simulation's axes, so
    // they must equal their sources exactly.
    EXPECT_EQ(p.raw_position, car.view_position);
    EXPECT_EQ(p.raw_velocity, car.view_velocity);
    EXPECT_EQ(p.body_velocity, car.velocity);
    EXPECT_EQ(p.wheel_offset, car.wheel_offset);
    EXPECT_EQ(p.wheel_spin, car.snapshot_wheel_spin);
    EXPECT_EQ(p.car_setup, 5);
    EXPECT_EQ(p.car_type, 9);
    EXPECT_EQ(p.tachometer, 4500);
    EXPECT_EQ(p.engine_torque, -12);
    EXPECT_EQ(p.pose_published, 1);
}

// Mapping a vector and then converting must give the same as converting both and then mapping.
// That holds only if the matrix has its rows and its columns changed; changing one side alone
// would fail. The entries are all different, so swapped ones show up.
TEST(drawing_axes, turn_a_matrix_as_they_turn_the_vectors_it_maps) {
    const matrix3 m{0.3f, -1.2f, 2.0f, 0.7f, 0.1f, -0.4f, 1.5f, 0.9f, -0.6f};
    const vector3 v{1.0f, -2.0f, 0.5f};
    const vector3 mv{m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
                     m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
    const matrix3 r = to_drawing_axes(m);
    const vector3 d = to_drawing_axes(v);
    const vector3 rd{r[0] * d[0] + r[1] * d[1] + r[2] * d[2], r[3] * d[0] + r[4] * d[1] + r[5] * d[2],
                     r[6] * d[0] + r[7] * d[1] + r[8] * d[2]};
    const vector3 expected = to_drawing_axes(mv);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(rd[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)]);
}

// Points and orientations come back from the drawing axes unchanged; the
// simulation's x (a car's forward) is the drawing's z.
TEST(drawing_axes, give_back_the_simulated_point_and_orientation) {
    const matrix3 m{0.3f, -1.2f, 2.0f, 0.7f, 0.1f, -0.4f, 1.5f, 0.9f, -0.6f};
    const vector3 v{1.0f, -2.0f, 0.5f};
    // Exact equality is right here, since the conversion only moves and negates components and so
    // rounds nothing.
    EXPECT_EQ(to_simulation_axes(to_drawing_axes(v)), v);
    EXPECT_EQ(to_simulation_axes(to_drawing_axes(m)), m);
    EXPECT_EQ(to_simulation_axes(vector3{0.0f, 0.0f, 1.0f}), (vector3{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(to_simulation_axes(vector3{0.0f, 1.0f, 0.0f}), (vector3{0.0f, 0.0f, -1.0f})) << "drawing up is simulation -z";
}

struct vote_case {
    const char* name;
    std::array<std::uint16_t, 4> values;
    std::array<std::int16_t, 4> kinds;
    std::uint16_t published;
};

// The table's parameter comes in through WithParamInterface because pose_publication is already a
// Test; TestWithParam would add a second Test base.
class surface_vote : public pose_publication, public ::testing::WithParamInterface<vote_case> {};

TEST_P(surface_vote, publishes_the_value_most_wheels_share) {
    car_state& car = local_car();
    // No wheel in the table reports this value, so finding it afterwards means that the vote was
    // left without a candidate and the old value was kept.
    player().published_surface_value = 0x0555;
    car.surface_value = GetParam().values;
    car.surface_kind = GetParam().kinds;
    publish_car_pose(0, publish_ms);
    EXPECT_EQ(player().published_surface_value, GetParam().published);
    // The class is the top two bits of the published value: 0x8001 gives 2, 0xC003 gives 3.
    EXPECT_EQ(player().surface_class, GetParam().published >> 14);
    EXPECT_EQ(player().surface_kind, GetParam().kinds);
}

// A wheel with kind 6 and value 0 puts no value forward, but is still counted for one that another
// wheel puts forward. In the last case wheel 3 offers 0 and wheels 0 and 1 share it, so 0 beats
// 0x8004 by three to one. In a tie the value met first, from the lowest wheel, wins.
INSTANTIATE_TEST_SUITE_P(
    table, surface_vote,
    ::testing::Values(vote_case{"tie_takes_the_lower_wheel", {0x8001, 0x4002, 0x4002, 0x8001}, {0, 0, 0, 0}, 0x8001},
                      vote_case{"two_against_two", {0x4002, 0x4002, 0xC003, 0xC003}, {0, 0, 0, 0}, 0x4002},
                      vote_case{"three_against_one", {0x0001, 0xC003, 0xC003, 0xC003}, {0, 0, 0, 0}, 0xC003},
                      vote_case{"all_off_the_ground", {0, 0, 0, 0}, {6, 6, 6, 6}, 0x0555},
                      vote_case{"airborne_with_a_value_counts", {0, 0, 0x4007, 0}, {6, 6, 6, 6}, 0x4007},
                      vote_case{"skipped_wheels_still_count", {0, 0, 0x8004, 0}, {6, 6, 0, 0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(pose_publication, a_new_surface_id_must_win_for_more_than_200_ms) {
    car_state& car = local_car();
    player().published_surface_id = 7;
    struct frame {
        std::int64_t at;
        std::uint16_t wheels;
        std::uint16_t published;
    };
    // The clock starts at the first frame a new id wins, and winning must last longer than 200 ms:
    // 9 wins from 1000 and is published at 1201. The 7 seen at 1300 loses its start to the 9 at
    // 1350, so it counts from 1400 and is published at 1601; counted from 1300 it would already
    // show at 1600.
    const frame frames[] = {{1000, 9, 7}, {1150, 9, 7}, {1200, 9, 7},   // 200 ms is not enough
                            {1201, 9, 9}, {1300, 7, 9},                  // published; 7 must wait again
                            {1350, 9, 9}, {1400, 7, 9}, {1600, 7, 9},    // 7 interrupted: its clock restarts
                            {1601, 7, 7}};
    for (const frame& f : frames) {
        // Wheel 3 disagrees in each frame, so an id wins with three wheels of four and need not
        // have them all.
        car.surface_id = {f.wheels, f.wheels, f.wheels, 3};
        publish_car_pose(0, f.at);
        EXPECT_EQ(player().published_surface_id, f.published) << "at " << f.at;
    }
}

struct damage_case {
    const char* name;
    std::uint8_t game;
    std::uint8_t collisions_on;
    float compression;
    float force;
    std::uint32_t level;
};

class corner_damage : public pose_publication, public ::testing::WithParamInterface<damage_case> {};

TEST_P(corner_damage, rises_one_level_per_hard_frame_up_to_its_cap) {
    const damage_case& c = GetParam();
    test::reset_drone_globals(c.game);
    car_state& car = local_car(2);
    car.collisions_on = c.collisions_on;
    // Set to match, so the ghost case starts as a ghost and is not a car just turning into one.
    player(2).solid = c.collisions_on;
    // The 0.6 and 0.8 parts give a vector as long as `force`, so the test depends on the length
    // and not on either component alone.
    car.corner_force[1] = {c.force * 0.6f, c.force * 0.8f, 0};
    car.compression = {0, c.compression, 0, 0};
    // Two frames can reach level 2; the third shows that the level stops there.
    for (int frame = 0; frame < 3; ++frame) publish_car_pose(2, publish_ms + frame);
    EXPECT_EQ(car_damage::zone_level(car.damage, 1), c.level);
    for (int corner : {0, 2, 3}) EXPECT_EQ(car_damage::zone_level(car.damage, corner), 0u) << corner;
    EXPECT_EQ(player(2).damage, car.damage);
}

// The force limit lies between 31620 and 31623, whose squares are just below and just above 1e9. A
// compression of exactly 2 still allows damage, while 2.5 does not.
INSTANTIATE_TEST_SUITE_P(table, corner_damage,
                         ::testing::Values(damage_case{"first_game_capped_at_2", game_ostrel, 1, 1.0f, 31623, 2},
                                           damage_case{"second_game_never", game_vennix, 1, 1.0f, 31623, 0},
                                           damage_case{"weaker_force", game_ostrel, 1, 1.0f, 31620, 0},
                                           damage_case{"deep_compression", game_ostrel, 1, 2.5f, 40000, 0},
                                           damage_case{"compression_at_2", game_ostrel, 1, 2.0f, 40000, 2},
                                           damage_case{"ghost", game_ostrel, 0, 1.0f, 40000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct bits_case {
    const char* name;
    std::uint32_t before;
    std::function<void(car_state&, player_race_state&)> set_up;
    std::uint32_t after;
};

class drawing_bits : public pose_publication, public ::testing::WithParamInterface<bits_case> {};

TEST_P(drawing_bits, follow_the_cars_state) {
    car_state& car = local_car();
    car.damage = GetParam().before;
    GetParam().set_up(car, player());
    publish_car_pose(0, publish_ms);
    // Whole words are compared, so a change to any bit in `kept` fails as well.
    EXPECT_EQ(car.damage, GetParam().after);
    EXPECT_EQ(player().damage, GetParam().after);
}

using namespace car_damage;
constexpr std::uint32_t kept = smoke | look_active | 3u << 22;  // bits this code leaves alone

// The crashed bit stays once set, even with the car's crashed flag at 0, while a burning bit
// without it is cleared. A bump level of 3 sets the bump bit, 1 keeps a bit already set and 0
// clears it. The hidden bit is written when solid and collisions_on disagree: set for a car
// turning solid, cleared for one turning ghost.
INSTANTIATE_TEST_SUITE_P(
    table, drawing_bits,
    ::testing::Values(
        bits_case{"crashed", kept, [](car_state& c, player_race_state&) { c.crashed = 1; }, kept | crashed},
        bits_case{"burning_ends_without_wreck", kept | burning, [](car_state&, player_race_state&) {}, kept},
        bits_case{"wreck_keeps_burning", kept | crashed, [](car_state&, player_race_state&) {}, kept | crashed},
        bits_case{"braking", kept, [](car_state& c, player_race_state&) { c.brake_pedal = 0.3f; }, kept | braking},
        bits_case{"brake_released", kept | braking, [](car_state&, player_race_state&) {}, kept},
        bits_case{"left_side_scraping", kept,
                  [](car_state& c, player_race_state&) {
                      // At speed 25 a side scrapes when both its corners have a sideways force,
                      // whatever the sign. Corner 1 is pressed without corner 3, so the other
                      // side's bit must stay clear.
                      c.speed = 25;
                      c.corner_force[0][1] = 3;
                      c.corner_force[2][1] = -1;
                      c.corner_force[1][1] = 5;
                  },
                  kept | scrape_corners_0_2},
        bits_case{"too_slow_to_scrape", kept | scrape_corners_0_2 | scrape_corners_1_3,
                  [](car_state& c, player_race_state&) {
                      // Each corner is pressed here, so the speed of 20 alone is what clears both
                      // scrape bits.
                      c.speed = 20;
                      for (auto& f : c.corner_force) f[1] = 3;
                  },
                  kept},
        bits_case{"hard_bump", kept, [](car_state& c, player_race_state&) { c.bump_level = 3; }, kept | bump},
        bits_case{"bump_fading", kept | bump, [](car_state& c, player_race_state&) { c.bump_level = 1; },
                  kept | bump},
        bits_case{"bump_over", kept | bump, [](car_state& c, player_race_state&) { c.bump_level = 0; }, kept},
        bits_case{"turned_solid_again", kept, [](car_state&, player_race_state& p) { p.solid = 0; }, kept | hidden},
        bits_case{"turned_ghost", kept | hidden, [](car_state& c, player_race_state&) { c.collisions_on = 0; },
                  kept}),
    [](const auto& info) { return std::string(info.param.name); });

struct tracking_case {
    const char* name;
    std::uint8_t game;
    std::int16_t track;
    std::int32_t index;
    float x;
    std::int32_t index_after;
    std::uint8_t wraps_after;  // from 5
};

class path_tracking : public pose_publication, public ::testing::WithParamInterface<tracking_case> {};

TEST_P(path_tracking, follows_the_car_along_table_0_and_counts_its_loops) {
    const tracking_case& c = GetParam();
    test::reset_drone_globals(c.game);
    race_globals.selected_track = c.track;
    car_state& car = local_car();
    car.view_position = {c.x, 0, 0};
    player().path_index = c.index;
    // Starts above zero so that a step back over the loop can be seen as a drop to 4.
    player().published_lap_wrap = 5;
    publish_car_pose(0, publish_ms);
    EXPECT_EQ(player().path_index, c.index_after);
    EXPECT_EQ(player().published_lap_wrap, c.wraps_after);
    EXPECT_EQ(car.link_progress[2], 5);  // the link takes the count before this frame's move
}

// Going on from the last sample, 9, leads to the loop sample 2 and adds a wrap; going back from 0
// leads to 9 and takes one off. In the first game tracks 0 and 3 stay at 0 instead, with no change
// to the count, but the second game steps back on track 0 too. An index outside the table restarts
// at 0 and leaves the count alone.
INSTANTIATE_TEST_SUITE_P(
    table, path_tracking,
    ::testing::Values(tracking_case{"along", game_ostrel, 1, 4, 45, 4, 5},
                      tracking_case{"next_sample", game_ostrel, 1, 4, 52, 5, 5},
                      tracking_case{"over_the_loop", game_ostrel, 1, 9, 15, 2, 6},
                      tracking_case{"back_one", game_ostrel, 1, 4, 38, 3, 5},
                      tracking_case{"back_from_0_on_track_0", game_ostrel, 0, 0, -3, 0, 5},
                      tracking_case{"back_from_0_on_track_3", game_ostrel, 3, 0, -3, 0, 5},
                      tracking_case{"back_from_0_elsewhere", game_ostrel, 1, 0, -3, 9, 4},
                      tracking_case{"second_game_back_from_0", game_vennix, 0, 0, -3, 9, 4},
                      tracking_case{"index_out_of_range", game_ostrel, 1, 4000, 5, 0, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(pose_publication, tracking_waits_while_a_restart_is_pending) {
    for (const auto& pause : std::initializer_list<std::function<void(car_state&, player_race_state&)>>{
             [](car_state&, player_race_state& p) { p.reset_requested = 1; },
             [](car_state& c, player_race_state&) { c.crashed = 1; },
             [](car_state& c, player_race_state&) { c.car_status = 0; }}) {
        // Each round starts over, so that it tests its own pause condition alone.
        test::reset_drone_globals();
        car_state& car = local_car();
        // Without a pause, x = 52 would take sample 4 to 5, as in the next_sample case; an index
        // still at 4 shows that tracking did not run.
        car.view_position = {52, 3, 0};
        player().path_index = 4;
        pause(car, player());
        publish_car_pose(0, publish_ms);
        EXPECT_EQ(player().path_index, 4);
        EXPECT_EQ(player().path_lateral, 0.0f);
    }
}

TEST_F(pose_publication, a_local_car_fills_its_progress_bytes_for_the_link) {
    car_state& car = local_car(4);
    car.checkpoint = 12;
    car.lap = 2;
    player(4).published_lap_wrap = 3;
    car.view_position = {45, 0, 0};
    player(4).path_index = 4;
    publish_car_pose(4, publish_ms);
    // The bytes are the checkpoint, the lap and the wrap count, in that order.
    EXPECT_EQ(car.link_progress, (std::array<std::uint8_t, 3>{12, 2, 3}));
    EXPECT_EQ(player(4).published_checkpoint, 12);
    EXPECT_EQ(player(4).published_lap, 2);
}

TEST_F(pose_publication, a_remote_car_keeps_what_its_link_messages_brought) {
    car_state& car = car_states[3];
    car.player_slot = 3;
    car.car_status = -1;
    car.collisions_on = 1;
    player(3).solid = 1;
    // The damage word disagrees with the car's live state on purpose: the brake and the hard
    // corner force set below would change it on a car run here.
    car.damage = crashed | 2u << 28;
    car.crashed = 0;
    car.brake_pedal = 1;
    car.corner_force[0] = {40000, 0, 0};
    car.surface_value = {0x4001, 0x4001, 0x4001, 0x4001};
    // For a remote car these bytes are the source and not the result: the published checkpoint
    // must be the 7 from here, not the 2 in the car's own field.
    car.link_progress = {7, 1, 9};
    car.checkpoint = 2;
    player(3).published_surface_value = 0x8002;
    car.view_position = {52, 0, 0};
    player(3).path_index = 9;  // passes the loop point: not counted here
    publish_car_pose(3, publish_ms);
    EXPECT_EQ(car.damage, crashed | 2u << 28);
    EXPECT_EQ(player(3).damage, car.damage);
    EXPECT_EQ(player(3).published_surface_value, 0x8002);
    EXPECT_EQ(player(3).published_checkpoint, 7);
    EXPECT_EQ(player(3).published_lap, 1);
    EXPECT_EQ(player(3).published_lap_wrap, 9);
    EXPECT_EQ(car.link_progress, (std::array<std::uint8_t, 3>{7, 1, 9}));
}

TEST_F(pose_publication, a_car_turning_ghost_starts_its_blink_clock_once) {
    car_state& car = local_car();
    // Any value but -1 will do: it shows that turning ghost really resets the counter.
    player().blink_counter = 4;
    car.collisions_on = 0;
    publish_car_pose(0, publish_ms);
    EXPECT_EQ(player().solid, 0);
    EXPECT_EQ(player().blink_time, publish_ms);
    EXPECT_EQ(player().blink_counter, -1);
    // The car is still a ghost at the next call, so neither the start time nor a counter that has
    // moved on may be reset; otherwise the blink would start again each frame.
    player().blink_counter = 2;
    publish_car_pose(0, publish_ms + 40);
    EXPECT_EQ(player().blink_time, publish_ms);
    EXPECT_EQ(player().blink_counter, 2);
    // Turning solid clears the start time, which leaves the next change to ghost to set a new one.
    car.collisions_on = 1;
    publish_car_pose(0, publish_ms + 80);
    EXPECT_EQ(player().solid, 1);
    EXPECT_EQ(player().blink_time, 0);
}

TEST_F(pose_publication, not_racing_follows_the_car_status) {
    car_state& car = local_car();
    // Only -1 means racing; the values on both sides of it do not.
    for (std::int16_t status : {-2, -1, 0, 3}) {
        car.car_status = status;
        publish_car_pose(0, publish_ms);
        EXPECT_EQ(player().not_racing, status != -1 ? 1 : 0) << status;
    }
}

TEST_F(pose_publication, slots_outside_the_race_are_ignored) {
    // The whole array is compared, so a write that landed in some other slot would be noticed too.
    const auto before = player_race_states;
    publish_car_pose(8, publish_ms);
    publish_car_pose(-1, publish_ms);
    EXPECT_EQ(std::memcmp(&before, &player_race_states, sizeof before), 0);
}

}  // namespace
}  // namespace tvl
