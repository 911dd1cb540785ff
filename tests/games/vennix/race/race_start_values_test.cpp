// The race set-up's start values: the HUD's map and lap flag, the other
// cars' engine sources, the steering filters and the start camera.

#include "games/vennix/race/race_start_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fixtures/drone_path_writer.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "games/vennix/sound/sound_system_bridge.h"
#include "runtime/camera_state.h"
#include "runtime/car_state.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/steering_filter.h"

namespace tvl {
namespace {

TEST(race_hud_start, the_lap_flag_stands_at_the_finish_on_the_tracks_map) {
    struct hud_case {
        int track;
        std::int32_t laps;
        bool demo;
        vector3 finish;
        std::array<float, 2> flag;
        bool hidden;
    };
    const hud_case cases[] = {
        // Track 0's map: scale (0.025684932, -0.021776019), origin (354.22772, 157.93806).
        {0, 1, false, {100.0f, 7.0f, 200.0f}, {100.0f * 0.025684932f + 354.22772f - 14.0f, 200.0f * -0.021776019f + 157.93806f - 14.0f}, false},
        {0, 3, false, {100.0f, 7.0f, 200.0f}, {100.0f * 0.025684932f + 354.22772f - 14.0f, 200.0f * -0.021776019f + 157.93806f - 14.0f}, true},
        {0, 1, true, {0.0f, 0.0f, 0.0f}, {354.22772f - 14.0f, 157.93806f - 14.0f}, true},
        // Track 6's far end is drawn at (-450, 3000).
        {6, 1, false, {900.0f, 0.0f, 3500.0f}, {-450.0f * 0.019462280f + 429.66693f - 14.0f, 3000.0f * -0.019123441f + 140.13132f - 14.0f}, false},
        {6, 1, false, {900.0f, 0.0f, 2500.0f}, {900.0f * 0.019462280f + 429.66693f - 14.0f, 2500.0f * -0.019123441f + 140.13132f - 14.0f}, false},
    };
    for (const hud_case& c : cases) {
        const race_hud_start hud = hud_start_of(c.track, c.laps, c.demo, c.finish);
        EXPECT_FLOAT_EQ(hud.lap_flag[0], c.flag[0]) << c.track << " " << c.finish[2];
        EXPECT_FLOAT_EQ(hud.lap_flag[1], c.flag[1]) << c.track << " " << c.finish[2];
        EXPECT_EQ(hud.lap_flag_hidden, c.hidden) << c.laps << " " << c.demo;
        EXPECT_EQ(hud.laps_to_go, c.laps);
    }
    const race_hud_start track7 = hud_start_of(7, 1, false, {});
    EXPECT_EQ(track7.map_scale, (std::array<float, 2>{0.012801280f, 0.012801280f}));
    EXPECT_EQ(track7.map_origin, (std::array<float, 2>{500.0f, 210.0f}));
}

struct start_values_test : ::testing::Test {
    void SetUp() override { reset(); }
    void TearDown() override {
        disconnect_vennix_sound();
        reset();
        load_dpath_image(fixtures::build_dpath_image({}));
    }
    static void reset() {
        car_states = {};
        player_race_states = {};
        race_globals.demo_race_active = 0;
        race_globals.demo_sound_enabled = 1;
        race_globals.viewed_car = 0;
        camera = camera_state{};
    }
};

// Every other joined car gets a silent engine source (kind 0, its car
// number as the cue, radii 10 and 300); not in a demo race without sound.
TEST_F(start_values_test, the_other_joined_cars_get_engine_sources) {
    EXPECT_EQ(add_car_engine_sources(), 0);  // no sound connection
    vennix_sound_connection& sound = connect_vennix_sound(nullptr);
    for (const std::size_t k : {0u, 2u, 5u}) car_states[k].joined = 1;
    EXPECT_EQ(add_car_engine_sources(), 2);
    std::vector<std::int32_t> cars;
    for (const std::uint8_t i : sound.layer.emitters.active_indices()) {
        const positional_sound& e = sound.layer.emitters.at(i);
        EXPECT_EQ(e.kind, 0u);
        EXPECT_TRUE(e.engine);
        EXPECT_FLOAT_EQ(e.near_squared, 100.0f);
        EXPECT_FLOAT_EQ(e.far_squared, 90000.0f);
        EXPECT_EQ(e.handle, 0u);  // silent until the frame's pass hears it
        cars.push_back(e.cue);
    }
    std::sort(cars.begin(), cars.end());
    EXPECT_EQ(cars, (std::vector<std::int32_t>{2, 5}));

    sound.layer.reset_positional_sounds(-1, false);
    race_globals.demo_race_active = 1;
    race_globals.demo_sound_enabled = 0;
    EXPECT_EQ(add_car_engine_sources(), 0);
    race_globals.demo_sound_enabled = 1;
    EXPECT_EQ(add_car_engine_sources(), 2);
}

TEST_F(start_values_test, the_steering_starts_with_the_second_games_filter_and_drive_force_values) {
    driving.filter.dt = 0.005f;
    driving.wheel_damping = 99.0f;
    prime_race_steering();
    EXPECT_FLOAT_EQ(driving.filter.dt, 0.004f);
    EXPECT_FLOAT_EQ(driving.wheel_lag_limit, 32.0f);
    EXPECT_FLOAT_EQ(driving.wheel_damping, 4.0f);
    EXPECT_FLOAT_EQ(driving.wheel_torque_input, 0.0f);
    driving = driving_state{};
}

// The camera starts at the viewed car looking at the drone path four samples
// past the car's own sample, 5 units above it; past the path's end the
// samples continue at its loop.
TEST_F(start_values_test, the_start_camera_looks_four_samples_ahead_along_the_path) {
    EXPECT_FALSE(aim_start_camera());  // no path
    fixtures::dpath_description tables{};
    tables[0] = fixtures::straight_dpath_table(10, 10.0f, 50.0f, 0.0f, 0.0f, 2);
    load_dpath_image(fixtures::build_dpath_image(tables));
    race_globals.viewed_car = 1;
    struct aim_case {
        std::int32_t sample;
        float target_x;  // table x of the sample looked at
    };
    for (const aim_case c : {aim_case{0, 40.0f}, aim_case{7, 30.0f}}) {
        player_race_states[1].path_index = c.sample;
        // The car stands 10 units beside the path (drawing axes: table y, -z, x).
        player_race_states[1].position = {10.0f, 0.0f, 0.0f};
        ASSERT_TRUE(aim_start_camera());
        EXPECT_EQ(camera.rows[3][0], 10.0f);
        // Forward: toward (0, 5, target_x) from (10, 0, 0).
        const float dx = -10.0f, dy = 5.0f, dz = c.target_x;
        const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
        EXPECT_NEAR(camera.rows[2][0], dx / l, 1e-5f) << c.sample;
        EXPECT_NEAR(camera.rows[2][1], dy / l, 1e-5f) << c.sample;
        EXPECT_NEAR(camera.rows[2][2], dz / l, 1e-5f) << c.sample;
    }
}

}  // namespace
}  // namespace tvl
