// Where a crashed car comes back: along the track's progress path, a little
// behind its last road position, moved on by the respawn's time and held
// behind the reference ghost car.
#include "games/vennix/race/respawn_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>

#include "assets/draw_lists.h"
#include "fixtures/synthetic_track.h"
#include "games/vennix/race/car_placement.h"
#include "games/vennix/race/car_step.h"
#include "games/vennix/race/phantom_cars.h"
#include "games/vennix/race/progress_path.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/race/track_progress.h"
#include "runtime/car_physics/car_pose.h"
#include "runtime/car_state.h"
#include "runtime/drawing_axes.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {
namespace {

constexpr float lap = 1000.0f;

// A straight track along x whose progress is x; points with z beyond 500
// are off the road.
float progress_along_x(place_name_record&, const vector3& p, std::int64_t) { return p[2] > 500.0f ? no_progress : p[0]; }

// One path of n samples 100 ms apart, sample i at `position_of`(i) with
// progress `progress_of`(i), all oriented as `orientation`.
template <typename Position, typename Progress>
void timed_path(zpath_set& set, int n, Position position_of, Progress progress_of, const quaternion& orientation) {
    set.clear();
    set.used_paths = 1;
    set.path_start = {0, n};
    set.used_samples = n;
    set.samples.assign(static_cast<std::size_t>(n), path_sample{});
    for (int i = 0; i < n; ++i) {
        path_sample& s = set.samples[static_cast<std::size_t>(i)];
        s.position = position_of(i);
        s.orientation = orientation;
        s.progress = progress_of(i);
        s.time = 100 * i;
    }
    set.first_time = 0.0f;
    set.last_time = static_cast<float>(100 * (n - 1));
    set.start_time = 0.0f;
    set.start_index = 0;
}

// `laps` rounds of 100 samples 10 units apart, 100 ms each (100 units/s);
// lap k lies at z = 50 k.
void straight_path(zpath_set& set, int laps) {
    timed_path(
        set, 100 * laps,
        [](int i) { return vector3{10.0f * static_cast<float>(i % 100), 0.0f, 50.0f * static_cast<float>(i / 100)}; },
        [](int i) { return 10.0f * static_cast<float>(i % 100); }, quaternion{1, 0, 0, 0});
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

// A track of `lap` and a ghost state whose reference is slot 0, still empty.
void start_reference(phantom_state& state) {
    vennix_progress = track_progress_state{};
    vennix_progress.lap_length = lap;
    state.slots[0] = std::make_unique<phantom_slot>();
    state.loaded = 1;
    state.reference = 0;
}

TEST(reference_ghost, its_progress_repeats_the_second_lap_and_is_unknown_without_timing_points) {
    phantom_state state;
    start_reference(state);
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

TEST(reference_ghost, a_progress_that_blends_past_the_float_range_is_unknown) {
    phantom_state state;
    start_reference(state);
    state.timing_points = {1000, 3000};
    state.timing_known = true;
    // Finite progress values of a damaged run, one each side of the float
    // limit's half: their blend overflows.
    timed_path(
        state.slots[0]->path, 100, [](int i) { return vector3{10.0f * static_cast<float>(i), 0.0f, 0.0f}; },
        [](int i) { return i < 25 ? 3e38f : -3e38f; }, quaternion{1, 0, 0, 0});
    EXPECT_EQ(reference_ghost_progress(state, 2450.0f), no_progress);
    EXPECT_EQ(reference_ghost_progress(state, 1000.0f), 3e38f) << "a sample's own value stays";
    vennix_progress = track_progress_state{};
}

// A straight road in the simulation's axes from `origin` along `dir`
// (horizontal, unit), its progress path and progress function in the
// drawing axes as the track files hold them: 100 samples 10 units apart,
// 100 ms each, each oriented as a car facing along the road.
struct sim_road {
    vector3 origin{578.0f, 3014.0f, -532.0f};
    vector3 dir{0.6f, 0.8f, 0.0f};

    vector3 at(float along, float lateral = 0.0f) const {
        // The simulation's right of a horizontal forward (z down).
        return {origin[0] + along * dir[0] - lateral * dir[1], origin[1] + along * dir[1] + lateral * dir[0],
                origin[2]};
    }
    // The same point in the drawing axes (y, -z, x), written out here so
    // that the fixture does not lean on the conversion under test.
    vector3 drawn(float along, float lateral = 0.0f) const {
        const vector3 p = at(along, lateral);
        return {p[1], -p[2], p[0]};
    }
};
const sim_road respawn_road;

// Progress along the road for drawn points over it (20 units either side).
float progress_on_sim_road(place_name_record&, const vector3& d, std::int64_t) {
    const vector3 o = respawn_road.drawn(0.0f);
    const float dx = d[2] - o[2];  // simulation x
    const float dy = d[0] - o[0];  // simulation y
    const float along = dx * respawn_road.dir[0] + dy * respawn_road.dir[1];
    const float lateral = -dx * respawn_road.dir[1] + dy * respawn_road.dir[0];
    return std::fabs(lateral) > 20.0f || std::fabs(d[1] - o[1]) > 50.0f ? no_progress : along;
}

void sim_road_path(zpath_set& set) {
    fixtures::synthetic::track_point facing;
    facing.forward = {respawn_road.dir[1], 0.0f, respawn_road.dir[0]};  // drawing axes
    const auto q = fixtures::synthetic::quaternion_of(fixtures::synthetic::drawing_orientation(facing));
    timed_path(
        set, 100, [](int i) { return respawn_road.drawn(10.0f * static_cast<float>(i)); },
        [](int i) { return 10.0f * static_cast<float>(i); }, quaternion{q[0], q[1], q[2], q[3]});
}

// A race's drone 1 on that road, its progress taken by the race frame.
struct respawn_on_road_test : ::testing::Test {
    void SetUp() override {
        clear();
        vennix_progress.region = progress_on_sim_road;
        vennix_progress.lap_length = lap;
        sim_road_path(progress_path.path);
        race_globals.game_mode = game_mode_race;
        car_state& car = car_states[1];
        car.drone_flag = 1;
        car.car_status = -1;
    }
    void TearDown() override {
        clear();
        progress_path.reset();
    }
    static void clear() {
        car_states = {};
        player_race_states = {};
        vennix_progress = track_progress_state{};
        vennix_placement_track = placement_track{};
        phantoms = phantom_state{};
        race_globals.game_mode = 0;
        game_time().reset();
    }
    // One race frame in which car 1 is drawn at `drawn`.
    static float frame_at(const vector3& drawn, std::int64_t now_ms) {
        game_time().frame_counter = game_time().frame_counter.load() + 1;
        game_time().now_ms = now_ms;
        player_race_states[1].position = drawn;
        return track_progress_of(1);
    }
    // The car's forward (its body x) in the world.
    static vector3 forward_of(const matrix3& m) { return {m[0], m[3], m[6]}; }

    std::mutex game_mutex;
};

// The path lies in the drawing axes; the car lands in the simulation's, on
// the road point the path names there, facing along the road, at the path's
// speed.
TEST_F(respawn_on_road_test, a_respawned_car_lands_on_the_road_point_facing_along_it) {
    car_state& car = car_states[1];
    ASSERT_FLOAT_EQ(frame_at(respawn_road.drawn(305.0f, 3.0f), 9000), 305.0f);
    EXPECT_NEAR(car.reference_position[0], respawn_road.at(305.0f, 3.0f)[0], 1e-3f) << "kept in the simulation's axes";
    EXPECT_NEAR(car.reference_position[1], respawn_road.at(305.0f, 3.0f)[1], 1e-3f);
    EXPECT_NEAR(car.reference_position[2], respawn_road.at(305.0f, 3.0f)[2], 1e-3f);

    car.crashed = 1;
    place_car_on_track(game_mutex, 1, 1, 10000);
    EXPECT_EQ(car.car_status, 0);
    EXPECT_EQ(car.path_speed, 100);
    // Landing 2500 ms after the last road position was stored, from the
    // crossing at 310, sqrt(34) units away.
    const vector3 expected = respawn_road.at((3100.0f + 2500.0f - std::sqrt(34.0f) * 1000.0f / 180.0f) / 10.0f);
    for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(car.respawn_position[a], expected[a], 2e-2f) << a;
    const vector3 forward = forward_of(matrix_from_quaternion(car.respawn_quaternion));
    for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(forward[a], respawn_road.dir[a], 1e-4f) << a;
}

// After the car step's flight the race frame releases the car at its
// target, whatever the progress code saw of it on the way.
TEST_F(respawn_on_road_test, a_car_released_after_a_respawn_is_put_at_the_road_point) {
    car_state& car = car_states[1];
    ASSERT_FLOAT_EQ(frame_at(respawn_road.drawn(305.0f, 3.0f), 9000), 305.0f);
    car.crashed = 1;
    place_car_on_track(game_mutex, 1, 1, 10000);
    const vector3 target = car.respawn_position;
    ASSERT_NEAR(target[2], respawn_road.origin[2], 1e-3f);

    // The flight, a frame at a time, passing over the road on its way.
    std::int64_t now = 10000;
    for (; car.car_status >= 0 && now < 12000; now += 16) {
        game_time().now_ms = now;
        animate_car_respawn(car);
        if (now == 10704) frame_at(to_drawing_axes(car.position), now);
    }
    ASSERT_EQ(car.car_status, -2) << "the flight ended";
    release_waiting_cars(0, now);
    EXPECT_EQ(car.car_status, -1);
    for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(car.position[a], target[a], 0.5f) << a;
    const vector3 forward = forward_of(car.orientation.matrix);
    for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(forward[a], respawn_road.dir[a], 1e-3f) << a;
    EXPECT_NEAR(car.velocity[0], 100.0f, 1e-3f) << "rolling on at the path's speed";
}

}  // namespace
}  // namespace tvl
