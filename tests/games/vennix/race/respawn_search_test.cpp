// Where a crashed car comes back: along the track's progress path, a little
// behind its last road position, moved on by the respawn's time and held
// behind the reference ghost car.
#include "games/vennix/race/respawn_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>

#include "assets/draw_lists.h"
#include "games/vennix/race/car_placement.h"
#include "games/vennix/race/phantom_cars.h"
#include "games/vennix/race/progress_path.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/race/track_progress.h"
#include "runtime/car_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {
namespace {

constexpr float lap = 1000.0f;

// A straight track along x whose progress is x; points with z beyond 500
// are off the road.
float progress_along_x(place_name_record&, const vector3& p, std::int64_t) { return p[2] > 500.0f ? no_progress : p[0]; }

// `laps` rounds of 100 samples 10 units apart, 100 ms each (100 units/s);
// lap k lies at z = 50 k.
void straight_path(zpath_set& set, int laps) {
    set.clear();
    const int n = 100 * laps;
    set.used_paths = 1;
    set.path_start = {0, n};
    set.used_samples = n;
    set.samples.assign(static_cast<std::size_t>(n), path_sample{});
    for (int i = 0; i < n; ++i) {
        path_sample& s = set.samples[static_cast<std::size_t>(i)];
        s.position = {10.0f * static_cast<float>(i % 100), 0.0f, 50.0f * static_cast<float>(i / 100)};
        s.orientation = {1, 0, 0, 0};
        s.progress = s.position[0];
        s.time = 100 * i;
    }
    set.first_time = 0.0f;
    set.last_time = static_cast<float>(100 * (n - 1));
    set.start_time = 0.0f;
    set.start_index = 0;
}

struct respawn_search_test : ::testing::Test {
    void SetUp() override {
        vennix_progress = track_progress_state{};
        vennix_progress.region = progress_along_x;
        vennix_progress.lap_length = lap;
        straight_path(path, 1);
    }
    void TearDown() override { vennix_progress = track_progress_state{}; }

    // A car last seen at `p`, landing `late_ms` after that.
    static respawn_search_input car_at(const vector3& p, std::int64_t late_ms) {
        respawn_search_input in;
        in.last_position = p;
        in.last_position_ms = 10000;
        in.arrival_ms = 10000 + late_ms;
        in.car_progress = p[0];
        return in;
    }
    // The x the path reaches at time t (100 units per second).
    static float x_at(float t) { return t / 10.0f; }

    zpath_set path{true};
};

TEST_F(respawn_search_test, the_car_lands_where_the_path_crossing_its_progress_gets_in_the_time_left) {
    respawn_search_result out;
    ASSERT_TRUE(find_respawn_on_path(path, car_at({305, 0, 3}, 500), no_progress, out));
    // The crossing is sample 31 (x 310), sqrt(34) units from the car.
    EXPECT_NEAR(out.position[0], x_at(3100 + 500 - std::sqrt(34.0f) * 1000 / 180), 1e-2f);
    EXPECT_NEAR(out.position[2], 0.0f, 1e-4f);
    EXPECT_EQ(out.speed, 100);
    EXPECT_NEAR(out.basis[0], 1.0f, 1e-5f);
}

TEST_F(respawn_search_test, of_several_crossings_the_nearest_to_the_car_is_taken) {
    straight_path(path, 2);
    respawn_search_result out;
    // Lap 1 (z 50) passes x 310 at sample 131, nearer than lap 0's sample 31.
    ASSERT_TRUE(find_respawn_on_path(path, car_at({305, 0, 45}, 0), no_progress, out));
    EXPECT_NEAR(out.position[2], 50.0f, 1e-3f);
    EXPECT_NEAR(out.position[0], x_at(3100 - std::sqrt(50.0f) * 1000 / 180), 1e-2f);
}

// Times past the path's end come round to the loop start; times before the
// loop start stop at the first time on the run-up and go round in the loop.
TEST_F(respawn_search_test, the_target_time_wraps_into_the_paths_loop) {
    constexpr float loop = 9900.0f - 4000.0f;
    const struct {
        const char* what;
        vector3 car;
        std::int64_t late_ms;
        float expected_x;
    } cases[] = {
        {"past the end", {975, 0, 0}, 5000, x_at(9800 + 5000 - 5000.0f / 180 - loop)},
        {"before the first time on the run-up", {25, 0, 200}, 0, x_at(0)},
        {"before the loop start inside the loop", {495, 0, 400}, 0,
         x_at(5000 - std::sqrt(25.0f + 160000.0f) * 1000 / 180 + loop)},
    };
    path.start_index = 40;  // the loop begins at x 400
    path.start_time = 4000.0f;
    for (const auto& c : cases) {
        path.cached_path = path.cached_sample = 0;
        respawn_search_result out;
        ASSERT_TRUE(find_respawn_on_path(path, car_at(c.car, c.late_ms), no_progress, out)) << c.what;
        EXPECT_NEAR(out.position[0], c.expected_x, 2e-2f) << c.what;
    }
}

TEST_F(respawn_search_test, the_target_steps_back_behind_the_reference_ghost) {
    respawn_search_result out;
    ASSERT_TRUE(find_respawn_on_path(path, car_at({305, 0, 3}, 500), 320.0f, out));
    // 16 ms (1.6 units) at a time from x 356.8 until at most 320.
    EXPECT_LE(out.position[0], 320.0f);
    EXPECT_GT(out.position[0], 320.0f - 1.6f);

    // A car a lap on: the limit counts laps.
    respawn_search_input later = car_at({305, 0, 3}, 500);
    later.car_progress = lap + 305.0f;
    ASSERT_TRUE(find_respawn_on_path(path, later, lap + 320.0f, out));
    EXPECT_LE(out.position[0], 320.0f);
    EXPECT_GT(out.position[0], 320.0f - 1.6f);
    // A ghost further on leaves the target alone.
    ASSERT_TRUE(find_respawn_on_path(path, car_at({305, 0, 3}, 500), 900.0f, out));
    EXPECT_GT(out.position[0], 350.0f);
}

TEST_F(respawn_search_test, off_the_road_in_a_demo_race_the_ghost_or_half_a_lap_stands_in) {
    respawn_search_input in = car_at({0, 0, 900}, 0);
    respawn_search_result out;
    EXPECT_FALSE(find_respawn_on_path(path, in, no_progress, out)) << "a race: nothing crosses no progress";
    in.demo_race = true;
    ASSERT_TRUE(find_respawn_on_path(path, in, no_progress, out));
    EXPECT_NEAR(out.position[0], x_at(5100 - std::sqrt(510.0f * 510.0f + 900.0f * 900.0f) * 1000 / 180 + 9900), 2e-2f);
    path.cached_path = path.cached_sample = 0;
    ASSERT_TRUE(find_respawn_on_path(path, in, 250.0f, out)) << "the ghost's progress stands in";
    EXPECT_NEAR(out.position[0], x_at(2600 - std::sqrt(260.0f * 260.0f + 900.0f * 900.0f) * 1000 / 180 + 9900), 2e-2f);
}

TEST_F(respawn_search_test, a_path_of_one_sample_or_none_finds_nothing) {
    respawn_search_result out;
    zpath_set empty{true};
    EXPECT_FALSE(find_respawn_on_path(empty, car_at({305, 0, 0}, 0), no_progress, out));
    path.path_start = {0, 1};
    EXPECT_FALSE(find_respawn_on_path(path, car_at({305, 0, 0}, 0), no_progress, out));
}

TEST(reference_ghost, its_progress_repeats_the_second_lap_and_is_unknown_without_timing_points) {
    vennix_progress = track_progress_state{};
    vennix_progress.lap_length = lap;
    phantom_state state;
    state.slots[0] = std::make_unique<phantom_slot>();
    state.loaded = 1;
    state.reference = 0;
    straight_path(state.slots[0]->path, 1);
    EXPECT_EQ(reference_ghost_progress(state, 2500.0f), no_progress) << "timing points unknown";
    state.timing_points = {1000, 3000};
    state.timing_known = true;
    EXPECT_NEAR(reference_ghost_progress(state, 2500.0f), 250.0f, 1e-3f);
    EXPECT_NEAR(reference_ghost_progress(state, 4500.0f), lap + 250.0f, 1e-3f);
    EXPECT_NEAR(reference_ghost_progress(state, 6500.0f), 2 * lap + 250.0f, 1e-3f);
    EXPECT_EQ(reference_ghost_progress(state, -100.0f), no_progress) << "before the run's first sample";
    vennix_progress = track_progress_state{};
}

// The placement's respawn takes the path's target in the game's axes (y
// negated) and the path's speed.
TEST_F(respawn_search_test, a_respawn_in_the_race_lands_on_the_progress_path_at_its_speed) {
    std::mutex game_mutex;
    car_states = {};
    player_race_states = {};
    vennix_placement_track = placement_track{};
    phantoms = phantom_state{};
    straight_path(progress_path.path, 1);
    for (path_sample& s : progress_path.path.samples) s.position[1] = 2.0f;
    car_state& car = car_states[1];
    car.reference_position = {305, 2, 3};
    car.crash_time = 9000;
    vennix_progress.players[1].progress = 305.0f;
    place_car_on_track(game_mutex, 1, 1, 10000);
    EXPECT_EQ(car.path_speed, 100);
    // Landing 2500 ms after the last road position was stored.
    EXPECT_NEAR(car.respawn_position[0], x_at(3100 + 2500 - std::sqrt(34.0f) * 1000 / 180), 1e-2f);
    EXPECT_NEAR(car.respawn_position[1], -2.0f, 1e-4f);
    EXPECT_EQ(car.car_status, 0);
    progress_path.reset();
    car_states = {};
    player_race_states = {};
}

}  // namespace
}  // namespace tvl
