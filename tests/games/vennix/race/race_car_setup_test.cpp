/*
 * Checks how a race of the second game is prepared: the route over the road's nodes, the
 * checkpoint time budget, the objects attached to cars, the coins and the list of participants.
 * Route and time tests build small rings and roads by hand and compare results worked out on
 * paper. The object tests load records from bytes built in memory into a node tree, run one update
 * or conversion step and then read the nodes back. Much of the code under test works on globals
 * such as car_states, race_coins and race_globals, so tests put back what they change for the next
 * one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <stdexcept>

#include "assets/asset_lookup.h"
#include "games/vennix/race/race_car_setup.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/players/player_record.h"
#include "games/vennix/world/dob_actions.h"
#include "games/vennix/world/dob_objects.h"
#include "games/vennix/world/race_dob_services.h"
#include "games/vennix/world/dob_world_fixture.h"
#include "runtime/camera/camera_views.h"
#include "runtime/car_state.h"
#include "runtime/race_car_lists.h"
#include "runtime/race_globals.h"

namespace tvl {
namespace {

// A straight road of 60 nodes 10 units apart along x; the records sit at
// nodes 10, 20, ... .
route_road straight_road() {
    route_road road;
    for (int i = 0; i < 60; ++i) road.positions.push_back({10.0f * static_cast<float>(i), 0.0f, 0.0f});
    road.first = 0;
    road.last = 59;
    // A route that runs off node 59 goes on at node 0. The second lap of a route needs this,
    // because its checkpoints lie at lower node numbers than the last one passed.
    road.wrap = 0;
    return road;
}

// Builds records at nodes 10, 20, 30 and so on, with all times zero. `wrap` is the index of the
// record that follows the last one, so with 5 records and wrap 1 the order is 0, 1, 2, 3, 4, 1, 2.
// Keep at most 5 records if every one must lie on the 60-node road.
checkpoint_ring ring_of(std::size_t records, std::int32_t wrap) {
    checkpoint_ring ring;
    for (std::size_t i = 0; i < records; ++i)
        ring.records.push_back({static_cast<std::int16_t>(10 + 10 * i), 0.0f, 0.0f});
    ring.wrap = wrap;
    return ring;
}

TEST(race_route, five_records_wrapping_to_1_arrive_at_1_2_3_4_1_2_and_end_at_the_second_arrival_at_3) {
    const route_road road = straight_road();
    const race_route route = build_race_route(ring_of(5, 1), road);
    std::vector<std::int16_t> arrival_nodes;
    // checkpoint_index holds positions in route.nodes, not road nodes, so each entry needs this
    // second lookup before it can be compared with a record's node.
    for (std::int16_t entry : route.checkpoint_index) arrival_nodes.push_back(route.nodes[static_cast<std::size_t>(entry)]);
    EXPECT_EQ(arrival_nodes, (std::vector<std::int16_t>{10, 20, 30, 40, 50, 20, 30, 40}));
    EXPECT_EQ(route.nodes.front(), 8);  // two nodes before record 0's
    EXPECT_EQ(route.nodes.back(), 40);  // the route ends at that arrival
    // Distances add up from the route's first entry: entry 1 is one 10-unit step on, entry 5 is
    // five steps on.
    EXPECT_EQ(route.distance[1], 10);
    EXPECT_EQ(route.distance[5], 50);
}

TEST(race_route, a_record_the_road_never_reaches_fills_the_route_and_stops_at_1500) {
    checkpoint_ring ring = ring_of(3, 0);
    // Record 0 is still reached, which gives the single arrival. The walk then looks for node 500
    // in vain, and only the capacity ends it, so the limit is what keeps a bad record from looping
    // forever.
    ring.records[1].road_node = 500;  // not a node of the road
    const race_route route = build_race_route(ring, straight_road());
    EXPECT_EQ(route.nodes.size(), route_capacity);
    EXPECT_EQ(route.checkpoint_index.size(), 1u);
}

TEST(race_route, the_route_is_measured_along_the_drone_path) {
    const route_road road = straight_road();
    const checkpoint_ring ring = ring_of(5, 1);
    race_route route = build_race_route(ring, road);
    std::vector<vector3> samples;
    // The samples run parallel to the road, 5 units apart and shifted by 2.5, so no sample falls
    // on a node and each node has a clear sample before it.
    for (int i = 0; i < 120; ++i) samples.push_back({5.0f * static_cast<float>(i) + 2.5f, 1.0f, 0.0f});
    measure_route_on_path(route, road, samples, 0, ring);
    // Four steps of 5 units give 20. The last sample holds 32767 in place of its true distance of
    // 595, so code that reads distances must not take that entry as a length.
    EXPECT_EQ(route.sample_distance[4], 20);
    EXPECT_EQ(route.sample_distance.back(), 32767);
    // Node 20 (x 200) lies between samples 39 (x 197.5) and 40 (x 202.5).
    EXPECT_EQ(route.sample[static_cast<std::size_t>(route.checkpoint_index[1])], 39);
    // Arrival 5 (record 1 again) less arrival 1: the same place, so no lap on a straight.
    EXPECT_FLOAT_EQ(route.lap_distance, 0.0f);
}

TEST(race_times, one_lap_gives_s1_plus_f1_and_scales_by_the_budget_over_s1) {
    checkpoint_ring ring = ring_of(3, 0);
    ring.records[0].first_lap_time = 5.0f;
    ring.records[1].first_lap_time = 10.0f;
    ring.records[2].first_lap_time = 20.0f;
    ring.finish = 2;
    ring.initial_time = 5.0f;
    ring.allowance_time = 15.0f;
    // S1 is the time of record 1 alone, 10, as record 0 is where the walk starts; F1 is the finish
    // record's 20, which makes the total 30. The budget of 40 over S1 gives a factor of 4, and the
    // ring is rewritten in place: record 1 goes from 10 to 40 and record 0 from 5 to 20.
    const race_times t = compute_race_times(ring, 1);
    EXPECT_FLOAT_EQ(t.total, 30.0f);
    EXPECT_FLOAT_EQ(t.before_last_finish, 10.0f);
    EXPECT_EQ(t.budget, 40);
    EXPECT_FLOAT_EQ(ring.records[1].first_lap_time, 40.0f);
    EXPECT_FLOAT_EQ(ring.records[0].first_lap_time, 20.0f);
}

TEST(race_times, three_laps_add_the_later_laps_and_an_off_ring_finish_ends_the_walk) {
    checkpoint_ring ring = ring_of(3, 0);
    for (auto& r : ring.records) {
        r.first_lap_time = 10.0f;
        r.later_lap_time = 8.0f;
    }
    ring.finish = 0;
    // Lap 1 is 20 + 10, lap 2 is 16 + 8 = 24, and lap 3 counts only its 16 up to the finish, which
    // gives 70. The total then adds the last finish time of 8.
    const race_times t = compute_race_times(ring, 3);
    // S1 = 20 (records 1, 2), F1 = 10, Sl = 16, Fl = 8: T' = 20 + 10 + 24 + 16.
    EXPECT_FLOAT_EQ(t.before_last_finish, 70.0f);
    EXPECT_FLOAT_EQ(t.total, 78.0f);
    EXPECT_TRUE(t.finish_found);

    checkpoint_ring off = ring_of(3, 1);
    off.finish = 0;  // wrapping to 1, the walk never comes back to record 0
    const race_times bad = compute_race_times(off, 2);
    EXPECT_FALSE(bad.finish_found);
}

TEST(car_dobs, the_flame_grows_from_a_quarter_at_standstill_to_three_and_a_half) {
    struct flame_case {
        float speed;
        float scale;
    };
    // The scale rises in a straight line from 0.25 to 3.5 over speeds 0 to 170: at 100 it is 0.25
    // + 3.25 * 100 / 170 = 2.16176. Speeds outside that range are held at the ends, so reversing
    // at -50 gives the same flame as standing still.
    for (const flame_case c : {flame_case{0.0f, 0.25f}, flame_case{100.0f, 2.1617648f}, flame_case{170.0f, 3.5f},
                               flame_case{400.0f, 3.5f}, flame_case{-50.0f, 0.25f}})
        EXPECT_NEAR(flame_scale(c.speed), c.scale, 1e-5f) << c.speed;
    // Car and colour indices count from 0, the folder names from 1.
    EXPECT_EQ(car_folder(2, 0), "CARS/CAR3/COL1");
}

// Gives car 0 what the object loader and the per-frame update work with: a joined car state and a
// parent node in the tree of this test. The state is cleared both before and after, because
// car_dobs refers to nodes of a tree that belongs to the fixture and ends with the test.
struct car_dob_test : test::dob_world_fixture {
    void SetUp() override {
        car_states = {};
        car_dobs = {};
        race_globals.viewed_car = 0;
        dob_world().tree = &tree;
        car_states[0].joined = 1;
        car_dobs[0].parent_node = tree.create_node_at_origin({-1, -1}, -1, 0);
    }
    void TearDown() override {
        car_dobs = {};
        car_states = {};
        view_mode = 0;
    }
    // Packs the records into file bytes in memory and loads them for car 0, so the parser itself
    // is covered as well. It throws what load_car_dobs throws.
    void load_car(const std::vector<fixtures::dob_record>& records) {
        fixtures::dobs_file f;
        f.records = records;
        const std::vector<std::uint8_t> bytes = fixtures::build_dobs_file(f);
        load_car_dobs(0, bytes, "CARS/CAR1/COL1/dobs.rom", {tree, registry});
    }
    bool hidden(const dob* d) { return (tree.node(d->node).flags & node_flag::hidden) != 0; }
};

TEST_F(car_dob_test, a_flame_dob_scales_its_frames_with_the_cars_speed) {
    load_car({{"FB", "flipbook 10 rocketflame"}});
    const dob* flame = car_dobs[0].flame;
    ASSERT_NE(flame, nullptr);
    // The scale is written to the flipbook's frames, the children of the flame's node, so the test
    // reads a child and not the flame node.
    const std::int32_t frame = tree.node(flame->node).first_child;
    ASSERT_GT(frame, 0);
    EXPECT_NE(tree.node(frame).flags & 0x800000u, 0u);
    player_race_states[0].speedometer = 100.0f;
    update_car_attached_objects();
    EXPECT_NEAR(tree.node(frame).scale[0], flame_scale(100.0f), 1e-6f);
    player_race_states[0].speedometer = 0.0f;
    update_car_attached_objects();
    EXPECT_NEAR(tree.node(frame).scale[1], 0.25f, 1e-6f);
}

TEST_F(car_dob_test, view_dobs_show_only_inside_the_viewed_car_and_body_dobs_leave_the_close_views) {
    load_car({{"ROCK", "spinz 90 view2"}, {"CUBE", "spiny 45"}});
    ASSERT_EQ(car_dobs[0].view_count, 1u);
    ASSERT_EQ(car_dobs[0].body_count, 1u);
    const dob* inside = car_dobs[0].view[0];
    const dob* body = car_dobs[0].body[0];
    struct view_case {
        std::uint8_t mode;
        std::int16_t viewed;
        bool inside_shown;
        bool body_shown;
    };
    // The four cases cover both conditions. Mode 2 shows the view2 object only while car 0 is the
    // viewed car; with car 1 viewed, car 0 is seen from outside and its body object returns. Mode
    // 1 hides both, as the object belongs to view 2 and the body is gone from close views.
    for (const view_case c : {view_case{2, 0, true, false}, view_case{1, 0, false, false}, view_case{3, 0, false, true},
                              view_case{2, 1, false, true}}) {
        view_mode = c.mode;
        race_globals.viewed_car = c.viewed;
        update_car_attached_objects();
        EXPECT_EQ(!hidden(inside), c.inside_shown) << int(c.mode) << " " << c.viewed;
        EXPECT_EQ(!hidden(body), c.body_shown) << int(c.mode) << " " << c.viewed;
    }
    race_globals.viewed_car = 0;
}

TEST_F(car_dob_test, an_unknown_car_token_or_a_cut_record_stops_the_load_with_the_message) {
    // The inner catch compares the text and throws again, so that the outer check still sees the
    // exception. With the catch alone, a load that throws nothing would pass unnoticed.
    EXPECT_THROW(
        {
            try {
                load_car({{"ROCK", "box 4 2 3"}});
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "DOB: Unknown car dob token: box");
                throw;
            }
        },
        std::runtime_error);
    fixtures::dobs_file f;
    f.records = {{"ROCK", "spinz 90"}};
    std::vector<std::uint8_t> bytes = fixtures::build_dobs_file(f);
    // Three bytes less cut into the only record, which must end in an exception and not in a read
    // past the buffer.
    bytes.resize(bytes.size() - 3);
    EXPECT_THROW(load_car_dobs(0, bytes, "cut.rom", {tree, registry}), std::runtime_error);
    // A file of just these four bytes is accepted without an exception, unlike one cut inside a
    // record.
    const std::vector<std::uint8_t> tiny{1, 0, 0, 0};
    EXPECT_NO_THROW(load_car_dobs(0, tiny, "tiny.rom", {tree, registry}));
}

// Nothing leaves the set-up with the reflection mark: the renderer would
// read it as a texture of the node's own set.
TEST_F(car_dob_test, reflecting_car_parts_take_the_skys_reflection_or_lose_their_mark) {
    // Loads the same three records and returns the indices of the nodes that carry the mark. It
    // has to run again before the second conversion, since the first one removes the marks it
    // finds.
    const auto reflecting = [&] {
        load_car({{"ROCK", "spinz 90 reflect"}, {"CUBE", "spiny 45"}, {"ROCK", ""}});
        std::vector<std::int32_t> marked;
        for (std::size_t i = 0; i < tree.nodes().size(); ++i)
            if (tree.node(static_cast<std::int32_t>(i)).set2_override == reflection_mark)
                marked.push_back(static_cast<std::int32_t>(i));
        return marked;
    };

    // No loaded set has the sky: the marks go, nothing takes their place.
    const std::vector<std::int32_t> first = reflecting();
    ASSERT_EQ(first.size(), 2u) << "the reflecting dob and the static part";
    convert_reflection_marks({tree, registry});
    for (const std::int32_t n : first) {
        EXPECT_EQ(tree.node(n).set2_override, -1);
        EXPECT_EQ(tree.node(n).reflection_scale, 0.0f);
    }

    // With the sky's set loaded the marked nodes, and only they, reflect it.
    fixtures::catalog_description sky;
    sky.game = 1;
    sky.textures = {test::plain_texture("REF_BCLOUD")};
    sky.objects = {test::plain_object("SKYBOX")};
    fx.write("SKY", sky);
    // The catalog is read before the lookup below, and the lookup is asserted because the loop at
    // the end dereferences its result.
    registry.acquire("SKY")->read_catalog();
    const decoded_texture* cloud = find_texture(registry, "REF_BCLOUD", texture_miss_silent);
    ASSERT_NE(cloud, nullptr);
    const std::vector<std::int32_t> second = reflecting();
    ASSERT_EQ(second.size(), 2u);
    convert_reflection_marks({tree, registry});
    // Goes over the whole tree and not just the marked nodes, so a plain node that wrongly took
    // the cloud texture or a reflection scale would fail too.
    for (std::size_t i = 0; i < tree.nodes().size(); ++i) {
        const object_tree_node& n = tree.node(static_cast<std::int32_t>(i));
        const bool marked = std::find(second.begin(), second.end(), static_cast<std::int32_t>(i)) != second.end();
        EXPECT_NE(n.set2_override, reflection_mark);
        EXPECT_EQ(n.texture_override == cloud->ref, marked) << i;
        EXPECT_EQ(n.reflection_scale, marked ? 0.6f : 0.0f) << i;
    }
}

TEST_F(car_dob_test, a_player_with_coins_0_and_5_sees_the_others_and_starts_at_2) {
    std::vector<fixtures::dob_record> coins;
    for (int i = 0; i < 8; ++i) coins.push_back({"ROCK", "coin", fixtures::dob_at(10.0f * static_cast<float>(i), 0, 0)});
    load(coins);
    coin_bits collected{};
    // Bit n of the byte stands for coin n: 0x21 is 0x01 for coin 0 plus 0x20 for coin 5. The
    // result of set_up_coins is the number already collected, here 2, which leaves 6 of the 8
    // zones enabled.
    collected[0] = 0x21;  // coins 0 and 5
    EXPECT_EQ(set_up_coins(&collected, true), 2);
    int enabled = 0;
    for (trigger_zone* z = dob_world().trigger_zones; z != nullptr; z = z->next) {
        // A coin's number is the argument of its zone's first action. The order of the zone list
        // is not relied on, so each zone is identified by that number.
        const std::int32_t number = z->actions != nullptr ? z->actions->argument : -1;
        EXPECT_EQ(z->enabled != 0, number != 0 && number != 5) << number;
        EXPECT_EQ(z->target->active != 0, number != 0 && number != 5) << number;
        enabled += z->enabled;
    }
    EXPECT_EQ(enabled, 6);

    EXPECT_EQ(set_up_coins(nullptr, false), 0);  // nobody signed in: every coin hidden
    for (trigger_zone* z = dob_world().trigger_zones; z != nullptr; z = z->next) {
        EXPECT_EQ(z->enabled, 0);
        EXPECT_NE(tree.node(z->target->node).flags & node_flag::hidden, 0u);
    }
}

// The program's dob services over the race's coin state: a coin the local
// player collects counts for the race, sets the signed-in player's bit of
// the track and, in the timed race mode, adds time up to the cap.
TEST_F(car_dob_test, coins_collected_in_the_race_count_and_stay_with_the_player) {
    std::vector<fixtures::dob_record> coins;
    for (int i = 0; i < 8; ++i) coins.push_back({"ROCK", "coin", fixtures::dob_at(10.0f * static_cast<float>(i), 0, 0)});
    load(coins);
    const auto coin_zone = [](std::int32_t number) {
        for (trigger_zone* z = dob_world().trigger_zones; z != nullptr; z = z->next)
            if (z->actions != nullptr && z->actions->argument == number) return z;
        return static_cast<trigger_zone*>(nullptr);
    };
    std::mutex game_mutex;
    race_dob_services program_services(&game_mutex);
    // The installed pointer refers to a local object, so the fixture's own services must be put
    // back before this test returns.
    install_dob_services(&program_services);

    player_record player;
    player.set_coin(2, 0);
    player.set_coin(2, 5);
    player.set_coin(3, 7);  // another track's coin changes nothing here
    EXPECT_EQ(set_up_race_coins(&player, 2, true, true), 2);
    EXPECT_EQ(coin_zone(0)->enabled, 0);
    EXPECT_EQ(coin_zone(7)->enabled, 1);
    // The three parts are the time limit, its cap and the two totals. Coin 7 is worth 2000 ms, but
    // the limit can only go from 10000 to 11000; the totals grow by the same clipped 1000, from
    // 500 to 1500 and from 700 to 1700.
    race_coins.clock = {10000, 11000, {500, 700}};
    trigger_zone* seven = coin_zone(7);
    collect_coin(index_of(*seven->target), 0, &seven->actions->argument);
    EXPECT_EQ(race_coins.count, 3);
    EXPECT_TRUE(player.has_coin(2, 7));
    EXPECT_EQ(player.coins(2), 3);
    // 2000 ms, but only 1000 fit under the cap.
    EXPECT_EQ(race_coins.clock.limit_ms, 11000);
    EXPECT_EQ(race_coins.clock.totals_ms, (std::array<std::int64_t, 2>{1500, 1700}));
    // Another car's coin only flies off.
    trigger_zone* three = coin_zone(3);
    // The second argument is the car that took the coin. Car 4 is not the local player, so neither
    // the count nor the player's record may change.
    collect_coin(index_of(*three->target), 4, &three->actions->argument);
    EXPECT_EQ(race_coins.count, 3);
    EXPECT_FALSE(player.has_coin(2, 3));

    // The guest: every coin hidden, nothing counted or kept.
    EXPECT_EQ(set_up_race_coins(nullptr, 2, true, false), 0);
    EXPECT_EQ(coin_zone(7)->enabled, 0);
    EXPECT_EQ(race_dob_services(&game_mutex).signed_in_player(), nullptr);
    EXPECT_EQ(program_services.timed_race(), nullptr);
    // A track outside 0-7: every coin shown, none counted.
    EXPECT_EQ(set_up_race_coins(&player, 9, true, false), 0);
    EXPECT_EQ(coin_zone(0)->enabled, 1);
    install_dob_services(&services);
    race_coins = {};
}

// In a timed race the running race timer grows with each coin, two seconds
// at a time, until the extra minute is used up; an untimed race keeps it.
TEST_F(car_dob_test, a_coin_in_a_timed_race_lengthens_the_running_timer_up_to_its_cap) {
    load({{"ROCK", "coin", fixtures::dob_at(0, 0, 0)}});
    trigger_zone* coin = dob_world().trigger_zones;
    // This assert stands before the services are installed: a failure returns at once and would
    // otherwise leave a pointer to a dead local object behind.
    ASSERT_NE(coin, nullptr);
    std::mutex game_mutex;
    race_dob_services program_services(&game_mutex);
    install_dob_services(&program_services);
    const struct {
        bool timed;
        int coins;
        std::int64_t added;
    } cases[] = {{true, 1, 2000}, {true, 30, 60000}, {true, 31, 60000}, {false, 3, 0}};
    for (const auto& c : cases) {
        race_globals.timer.duration_ms = 90000;
        start_timed_race(c.timed, 90000);
        // The same coin is collected again and again. The time is added per call, without a check
        // that the coin was already taken, so one coin is enough to reach the cap.
        for (int i = 0; i < c.coins; ++i) collect_coin(index_of(*coin->target), 0, &coin->actions->argument);
        EXPECT_EQ(race_globals.timer.duration_ms.load(), 90000 + c.added) << c.coins;
        if (c.timed) EXPECT_EQ(race_coins.clock.limit_ms, 90000 + c.added) << c.coins;
    }
    install_dob_services(&services);
    race_coins = {};
    race_globals.timer.duration_ms = 0;
}

TEST(race_participants, another_cabinets_car_gets_the_shared_wheels_and_the_body_box) {
    std::mutex game_mutex;
    vennix_race_setup.link_grid_table = {};
    vennix_race_setup.link_grid_table[0].car_source = car_source_own_cabinet;
    vennix_race_setup.link_grid_table[2].car_source = car_source_own_cabinet + 2;
    vennix_race_setup.link_grid_table[2].grid_position = 1;
    // A slot takes part only through its car_source. Slots left as the empty table has them stay
    // out, as slot 1 shows below, so slots 0, 2 and 3 make the expected count of 3.
    vennix_race_setup.link_grid_table[3].car_source = 0;  // a drone driven here
    race_globals.race_station_mask = 0b101;
    vennix_flags.local_player_slot = 0;
    set_up_race_participants(game_mutex, 1000);

    EXPECT_EQ(race_globals.race_car_count.load(), 3);
    const car_state& remote = car_states[2];
    EXPECT_EQ(remote.joined, 1);
    EXPECT_EQ(remote.participant_kind, 2);
    EXPECT_FLOAT_EQ(remote.bounding_radius, 7.172168f);
    // The radius is the distance to a box corner 6.2, 3 and 2 away from the centre. Corner 3 is
    // nearer, at 5.9 along x and about 6.91 in all, so the box is not symmetric and the radius has
    // to come from the farther end.
    EXPECT_FLOAT_EQ(std::sqrt(6.2f * 6.2f + 3.0f * 3.0f + 2.0f * 2.0f), remote.bounding_radius);
    EXPECT_EQ(remote.body_corner[3], (vector3{-5.9f, -3.0f, -2.0f}));
    EXPECT_NE(remote.axle[0], nullptr);
    EXPECT_EQ(car_states[3].drone_flag, 1);
    EXPECT_EQ(car_states[3].run_here, 1);
    EXPECT_EQ(car_states[3].participant_kind, 1);
    EXPECT_EQ(car_states[1].joined, 0);
    // The player's car and the drone stand at the start; the other cabinet places its own.
    EXPECT_EQ(car_states[0].crash_time, -1);
    EXPECT_EQ(car_states[3].crash_time, -1);
    EXPECT_EQ(car_states[2].crash_time, 0);
    // This test has no fixture, so it clears by hand the set-up, the car lists and the car states
    // it filled.
    vennix_race_setup = vennix_race_setup_state{};
    race_globals.race_station_mask = 0;
    race_globals.race_car_count = 0;
    local_car_list.clear();
    drone_car_list.clear();
    remote_car_list.clear();
    car_states = {};
    player_race_states = {};
}

}  // namespace
}  // namespace tvl
