/*
 * Checks the first game's route, path distances, race progress and placings on a ring road simple
 * enough to work out by hand. build_race_route turns road and checkpoints into a list of route
 * entries, and build_path_distances then ties those entries to the samples of drone path table 0.
 * The progress tests start from such a finished track, write a path index, position or surface
 * into a player record and read back its race distance. The loaded path, the lap length and the
 * car and player records are global, so a test must load or clear what it relies on before it
 * calls the code.
 */
#include <chrono>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/drone_path_writer.h"
#include "games/ostrel/race/ring_track.h"
#include "games/ostrel/race/race_route.h"
#include "games/ostrel/race/race_track.h"
#include "runtime/car_state.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/drones/drone_path_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/road/road_block.h"

namespace tvl {
namespace {

using test::load_ring_path;
using test::ring_radius;
using test::ring_road;
using test::ring_track;
constexpr double pi = test::ring_pi;

TEST(race_route, ring_route_markers_and_lap_length_match_the_reference) {
    const road_block road = ring_road();
    load_ring_path();
    ostrel_track_route track = ring_track();
    build_race_route(track, &road);
    // ring_route_reference.py: 63 entries from node 38, markers 2, 12, ... 62.
    EXPECT_EQ(track.route_length, 63);
    const std::vector<std::int16_t> markers = {2, 12, 22, 32, 42, 52, 62};
    for (std::size_t i = 0; i < markers.size(); ++i) EXPECT_EQ(track.checkpoint_route_index[i], markers[i]) << i;
    EXPECT_EQ(track.route_nodes[0], 38);
    EXPECT_EQ(track.route_nodes[2], 0);
    // Each step of the ring is 2 sin(4.5 deg) x 500 = 78.46 units, truncated.
    EXPECT_EQ(track.route_distance[1], 78);
    // The step is truncated before it is added up: 40 steps give 3120, where the untruncated 78.46
    // would give about 3138. The lap length below rests on the same sum.
    EXPECT_EQ(track.route_distance[40], 78 * 40);

    build_path_distances(track, &road, drone_path(0));
    EXPECT_EQ(track.sample_count, 100);
    // One entry past the 100 samples holds 32767, far above the distance of a whole lap.
    EXPECT_EQ(track.sample_distance[100], 32767);
    EXPECT_EQ(track.route_sample[2], 0);
    // Entry 42 is node 0 again, one lap after entry 2. Its sample is 80, not 0: samples go on
    // rising over the lap, two for each of the 40 nodes.
    EXPECT_EQ(track.route_sample[42], 80);
    EXPECT_EQ(ostrel_lap_length, 3120.0f);  // the reference's lap length

    // Mirrored: the MIRROR folder's road and the paths the race set-up
    // mirrored to match it lie alike, so they meet on the same samples and
    // give the same lap; nothing is negated a second time.
    load_ring_path(-1.0f);
    const road_block mirrored_road = ring_road(0, -1.0);
    ostrel_track_route mirrored = ring_track();
    build_race_route(mirrored, &mirrored_road);
    build_path_distances(mirrored, &mirrored_road, drone_path(0));
    EXPECT_EQ(ostrel_lap_length, 3120.0f);
    EXPECT_EQ(mirrored.route_sample[42], 80);
}

TEST(race_route, routes_that_never_come_round_fail_quickly_as_bad_road_data) {
    load_ring_path();
    struct row {
        const char* what;
        std::uint16_t wrap;
        std::vector<std::int16_t> nodes;
    };
    // With the ring wrapping to node 5, nodes 0-4 are passed only on the
    // way from the start: a start checkpoint there is never reached again.
    const std::vector<row> rows = {
        {"start before the wrap node", 5, {2, 10, 20, 30}},
        {"checkpoint off the centre line", 0, {0, 10, 45, 30}},
    };
    // The ring's nodes are 0 to 39, so node 45 in the second row cannot be met on any round. In
    // the first row the walk goes from node 39 to node 5 and misses node 2 from then on.
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const road_block road = ring_road(r.wrap);
        ostrel_track_route track = ring_track(r.nodes);
        const auto start = std::chrono::steady_clock::now();
        try {
            build_race_route(track, &road);
            // Records the failure without ending the test, so the next row still runs.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // The text is compared because std::runtime_error alone could come from some other
            // failure.
            EXPECT_STREQ(e.what(), "Invalid road data file");
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

TEST(race_route, path_tables_that_cannot_place_the_route_fail_as_bad_road_data) {
    const road_block road = ring_road();
    struct row {
        const char* what;
        std::int32_t count;
        std::int16_t last, loop;
    };
    // Both rows write the same 100 points; it is the header that disagrees with them, by a count
    // of 0 or by a last sample of 99 in a table of 50.
    const std::vector<row> rows = {
        {"no samples", 0, 99, 20},
        {"last beyond the count", 50, 99, 20},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fixtures::dpath_description d;
        d[0].count = r.count;
        d[0].in_use = 1;
        d[0].last = r.last;
        d[0].loop = r.loop;
        for (int k = 0; k < 100; ++k) d[0].points.push_back({static_cast<float>(k), 0.0f, 0.0f, 1.0f, 0, -1, -1});
        // The loader has to accept these tables: it stands outside EXPECT_THROW, so a refusal here
        // would fail the test. The error must come from build_path_distances.
        load_dpath_image(fixtures::build_dpath_image(d));
        ostrel_track_route track = ring_track();
        build_race_route(track, &road);
        EXPECT_THROW(build_path_distances(track, &road, drone_path(0)), std::runtime_error);
    }
    // A path that stands still never passes the ring's nodes: one round of
    // the search, then the error.
    fixtures::dpath_description d;
    d[0].count = 10;
    d[0].in_use = 1;
    d[0].last = 9;
    d[0].loop = 0;
    // Header and points agree this time, but the ten samples all lie at the ring's centre, 500
    // units from any node.
    for (int k = 0; k < 10; ++k) d[0].points.push_back({0.0f, 0.0f, 0.0f, 1.0f, 0, -1, -1});
    load_dpath_image(fixtures::build_dpath_image(d));
    ostrel_track_route track = ring_track();
    build_race_route(track, &road);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(build_path_distances(track, &road, drone_path(0)), std::runtime_error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// Progress on the ring: car 0 alone, a player's car.
class race_progress_test : public ::testing::Test {
protected:
    // The order matters: the path distances need both the loaded path and the built route. The car
    // records are cleared before car 0 is set up as the one car in the race, between checkpoints 0
    // and 1.
    void SetUp() override {
        road_ = ring_road();
        load_ring_path();
        track_ = ring_track();
        build_race_route(track_, &road_);
        build_path_distances(track_, &road_, drone_path(0));
        car_states = {};
        player_race_states = {};
        race_globals.race_car_count = 1;
        car_states[0].participant_slot = 0;
        car_states[0].car_status = -1;
        car_states[0].checkpoint = 0;
        car_states[0].next_checkpoint = 1;
        for (std::size_t i = 0; i < 4; ++i) {
            const double a = 90.0 * static_cast<double>(i) * pi / 180.0;
            // Checkpoint positions go round from the z axis in quarter turns: 0 at (0, 0, 500), 1
            // at (500, 0, 0). They are used when a car is placed by its position instead of its
            // path sample.
            track_.checkpoints[i].position = {static_cast<float>(ring_radius * std::sin(a)), 0.0f,
                                              static_cast<float>(ring_radius * std::cos(a))};
        }
    }
    // The records and the car count are global, so they are emptied for whichever test runs next.
    void TearDown() override {
        car_states = {};
        player_race_states = {};
        race_globals.race_car_count = 0;
    }

    road_block road_;
    ostrel_track_route track_;
};

TEST_F(race_progress_test, a_lap_wrap_counts_only_after_holding_5000_ms) {
    player_race_state& p = player_race_states[0];
    p.path_index = 10;
    struct row {
        std::int64_t now;
        std::uint8_t published;
        std::uint8_t lap_wrap;
    };
    // The wrap seen at 2000 has held 4000 ms by 6000 and is dropped at 6500, so the wait starts
    // afresh at 7000. At 12000 it has held exactly 5000 ms, which is not yet enough; 12001 is the
    // first time that counts.
    const std::vector<row> rows = {
        {1000, 0, 0}, {2000, 1, 0}, {6000, 1, 0}, {6500, 0, 0},  // undone within 5000 ms
        {7000, 1, 0}, {12000, 1, 0}, {12001, 1, 1}, {13000, 1, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.now);
        p.published_lap_wrap = r.published;
        update_race_progress(track_, ostrel_lap_length, r.now);
        EXPECT_EQ(p.lap_wrap, r.lap_wrap);
        // The path index stays at 10, so the distance can change only by the whole lap of 3120
        // that a counted wrap adds.
        EXPECT_FLOAT_EQ(p.race_distance, r.lap_wrap * ostrel_lap_length + track_.sample_distance[10]);
    }
}

TEST_F(race_progress_test, off_the_path_the_car_is_placed_between_its_checkpoints) {
    player_race_state& p = player_race_states[0];
    p.path_index = 0;
    // With this lateral distance the path index is no longer believed, and the car's position
    // between checkpoints 0 and 1 decides.
    p.path_lateral = 400.0f;  // far off the path
    // Checkpoint 0 at z 500, checkpoint 1 at x 500; a quarter of the way.
    struct row {
        const char* where;
        vector3 position;
        float fraction;
    };
    const float c = static_cast<float>(ring_radius * std::sqrt(2.0));
    // The checkpoints are c = 707.1 apart. The first car stands at about (166.7, 0, 333.3), which
    // is 235.7 from checkpoint 0, a third of c. The second is 2500 from checkpoint 1, more than
    // the whole gap, so it gets no credit beyond checkpoint 0.
    const std::vector<row> rows = {
        {"a third of the way", {c / 3.0f / std::sqrt(2.0f), 0.0f, 500.0f - c / 3.0f / std::sqrt(2.0f)}, 1.0f / 3.0f},
        {"farther than the checkpoints' gap", {-2000.0f, 0.0f, 0.0f}, 0.0f},
    };
    const std::int32_t here = track_.checkpoint_route_index[0];
    const std::int32_t next = track_.checkpoint_route_index[1];
    // Ten route steps of 78 make a span of 780, so a third of the way adds 260 to the base.
    const float span = static_cast<float>(track_.route_distance[static_cast<std::size_t>(next)] -
                                          track_.route_distance[static_cast<std::size_t>(here)]);
    const float base = track_.sample_distance[static_cast<std::size_t>(track_.route_sample[static_cast<std::size_t>(here)])];
    for (const row& r : rows) {
        SCOPED_TRACE(r.where);
        p.position = r.position;
        update_race_progress(track_, ostrel_lap_length, 1000);
        EXPECT_NEAR(p.race_distance, base + span * r.fraction, 0.5f);
        // The path index is moved along as well, to a sample no earlier than the distance found.
        // It is not set back between rows, so the second row starts from where the first left it.
        EXPECT_GE(track_.sample_distance[static_cast<std::size_t>(p.path_index)], p.race_distance - 0.5f);
    }
}

TEST_F(race_progress_test, marker_surfaces_count_the_straight_distance_from_their_entry) {
    player_race_state& p = player_race_states[0];
    p.path_index = 12;
    p.position = {0.0f, 0.0f, 0.0f};
    // Puts the car on a marker surface. The first update takes the position and path sample as the
    // entry, so nothing has been driven yet and the distance is 300 plus that of sample 12.
    p.published_surface_id = 0x8000 | 3;
    update_race_progress(track_, ostrel_lap_length, 1000);
    const float entry = track_.sample_distance[12];
    EXPECT_FLOAT_EQ(p.race_distance, 300.0f + entry);
    // Driving on: the path tracking is ignored, the distance from the entry counts.
    p.path_index = 2;
    // 30 and 40 along the two axes make a straight 50 from the entry. The path index of 2 would
    // set the car back if it were still used.
    p.position = {30.0f, 0.0f, 40.0f};
    update_race_progress(track_, ostrel_lap_length, 1100);
    EXPECT_FLOAT_EQ(p.race_distance, 300.0f + entry + 50.0f);
    // Leaving it: the path sample jumps to the distance reached.
    p.published_surface_id = 0;
    update_race_progress(track_, ostrel_lap_length, 1200);
    // Together with the next check this fixes the sample exactly: the first one at or beyond the
    // distance reached. The index was 2 before, so it must have been moved forward.
    EXPECT_GE(track_.sample_distance[static_cast<std::size_t>(p.path_index)], 350.0f + entry);
    EXPECT_LT(track_.sample_distance[static_cast<std::size_t>(p.path_index - 1)], 350.0f + entry);
    // The new index is also handed to drone path state 0, so both records agree on the sample.
    EXPECT_EQ(drone_path_states[0].pending_row, p.path_index);
    // -1 means no marker is held, so the old entry no longer counts.
    EXPECT_EQ(track_.marks[0].stored_marker, -1);
}

TEST_F(race_progress_test, placings_rank_the_cars_still_racing) {
    race_globals.race_car_count = 4;
    struct car {
        std::int16_t slot;
        float distance;
        std::uint8_t finish_state;
    };
    // Race order 2, 0, 3, 1; slot 1 finished (it keeps its place 0).
    const std::vector<car> cars = {{2, 100.0f, 0}, {0, 300.0f, 0}, {3, 100.0f, 255}, {1, 900.0f, 1}};
    for (std::size_t k = 0; k < cars.size(); ++k) {
        // Car records are filled by place in the race order, player records by slot. Mixing the
        // two up would rank the wrong players.
        car_states[k].participant_slot = cars[k].slot;
        player_race_state& p = player_race_states[static_cast<std::size_t>(cars[k].slot)];
        p.race_distance = cars[k].distance;
        p.finish_state = cars[k].finish_state;
        // Starting from -1 shows up a place that was never written, which a cleared record's 0
        // would hide.
        p.race_position = cars[k].finish_state == 1 ? 0 : -1;
    }
    update_race_placings();
    EXPECT_EQ(player_race_states[1].race_position, 0);
    EXPECT_EQ(player_race_states[0].race_position, 1);
    EXPECT_EQ(player_race_states[2].race_position, 2);  // ties: the earlier in the race order first
    EXPECT_EQ(player_race_states[3].race_position, 3);
}

}  // namespace
}  // namespace tvl
