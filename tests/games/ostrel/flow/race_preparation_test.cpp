#include <cstdint>
#include <vector>

#include <cmath>

#include <gtest/gtest.h>

#include "flow_rig.h"
#include "games/ostrel/sound/control_handler_rig.h"
#include "fixtures/drone_path_writer.h"
#include "games/ostrel/flow/fog_modes.h"
#include "games/ostrel/flow/race_flow.h"
#include "games/ostrel/flow/track_folders.h"
#include "games/ostrel/hud/race_hud.h"
#include "games/ostrel/hud/race_hud_state.h"
#include "games/ostrel/race/race_players.h"
#include "games/ostrel/race/race_route.h"
#include "games/ostrel/race/track_checkpoints.h"
#include "games/ostrel/race/race_track_rig.h"
#include "games/ostrel/race/ring_track.h"
#include "runtime/car_physics/car_time_step.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/running_game_settings.h"
#include "runtime/drawing_axes.h"
#include "runtime/camera/camera_views.h"
#include "games/ostrel/race/race_view.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen/texture_rig.h"
#include "runtime/screen_areas.h"

namespace tvl {
namespace {

using test::flow_rig;

// The race set-up on the ring test road (the straight track's ground, its
// centre line bent into the ring): four checkpoints every ten nodes wrapping
// to the first, drone path table 0 round it; car 0 a player's car alone.
class race_preparation_test : public ::testing::Test {
protected:
    void SetUp() override {
        test::load_straight_track();
        road_block& road = *road_blocks().active();
        road.segments = test::ring_segments();
        road.range_first = 0;
        road.range_end = 39;
        road.wrap_segment = 0;
        test::load_ring_path();
        ostrel_track = test::ring_track();
        test::clear_race_records();
        ostrel_race = ostrel_race_flow{};
        car_states[0].participant_slot = 0;
        car_states[0].player_slot = 0;
        car_states[0].joined = 1;
        car_states[0].participant_kind = 2;
        race_globals.race_car_count = 1;
        race_globals.selected_track = 1;
        ostrel_race_options = ostrel_race_settings{};
        ostrel_race_options.lowest_level[1] = 0;
        running_game_settings.track_laps[0][1] = 2;
        ostrel_checkpoints = ostrel_checkpoint_race{};
        for (std::size_t i = 0; i < 4; ++i) {
            ostrel_checkpoints.raw_first_ms[i] = 20000;
            ostrel_checkpoints.raw_later_ms[i] = 10000;
        }
        ostrel_checkpoints.initial_ms.fill(60000);
        ostrel_checkpoints.allowance_ms.fill(70000);
    }
    void TearDown() override {
        end_race_flow_session();
        race_globals.mirrored_track = 0;
        test::clear_race_records();
        reset_road_pool();
        running_game_settings.track_laps[0][1] = 0;
        ostrel_race_options = ostrel_race_settings{};
        ostrel_track = ostrel_track_route{};
        ostrel_checkpoints = ostrel_checkpoint_race{};
        ostrel_race_times = ostrel_race_time{};
    }

    flow_rig rig;
};

TEST_F(race_preparation_test, sets_the_race_up_on_the_loaded_track) {
    prepare_race(rig.flow, false);
    // Two laps of four checkpoints wrapping to 0: 4 x 20 s, then 4 x 10 s.
    EXPECT_EQ(ostrel_track.lap_count, 2);
    EXPECT_EQ(ostrel_race_times.budget_ms, 120000 - 60000 + 70000);
    EXPECT_EQ(ostrel_track.checkpoint_route_index[0], 2);
    EXPECT_EQ(ostrel_track.route_length, 63);
    EXPECT_EQ(ostrel_track.sample_count, 100);
    EXPECT_EQ(ostrel_lap_length, 3120.0f);
    EXPECT_EQ(car_states[0].checkpoint, 0);
    EXPECT_EQ(car_states[0].next_checkpoint, 1);
    EXPECT_EQ(car_states[0].car_status, -1);
    EXPECT_EQ(player_race_states[0].race_distance, 1.0f);
    EXPECT_EQ(ostrel_checkpoints.race_checkpoint, 1);
    EXPECT_EQ(ostrel_race.crash_reset_delay_ms, 3500);
    EXPECT_EQ(fog.fade_mode, fog_mode_race);
    EXPECT_TRUE(fog.fade_white);
    // Outside a demo race: the tune stopped, the ready sound and the
    // player's engine kind (car 0 is of kind 1).
    EXPECT_EQ(rig.services.recorder.of_kind('t').size(), 1u);
    EXPECT_EQ(rig.services.recorder.queued({0x8048, 0x8035}),
              (std::vector<std::vector<std::uint16_t>>{{0x8048}, {0x8035, 250, 100}}));
    EXPECT_EQ(race_globals.cars_ready.load(), 1);
}

// A car's time step is scaled by its pace factor, which only the drone pacing
// moves: a player's car left at 0 (as the records start) would never move.
// The race music stops only while game sound is on: the stop is a game sound.
TEST_F(race_preparation_test, the_tune_stops_only_with_game_sound_on) {
    for (const bool game_sound : {false, true}) {
        SCOPED_TRACE(game_sound);
        test::control_handler_rig sound(game_sound);
        rig.services.output = &sound.output;
        prepare_race(rig.flow, false);
        EXPECT_EQ(sound.commands(), game_sound ? std::vector<std::uint8_t>{20} : std::vector<std::uint8_t>{});
        rig.services.output = nullptr;
    }
}

TEST_F(race_preparation_test, the_players_car_gets_a_time_step_at_full_pace) {
    car_states[0].time_factor = 0.0f;
    prepare_race(rig.flow, false);
    car_state& car = car_states[0];
    EXPECT_EQ(car.time_factor, 1.0f);
    take_time_step(car, car.last_tick_time + 1000);  // 10 ms
    EXPECT_GT(car.dt_input, 0.009f);
}

TEST_F(race_preparation_test, another_cabinets_car_takes_default_physics_facing_along_the_start_grid) {
    // Slot 1 is a player's car that another cabinet drives (no drone flag).
    car_state& other = car_states[1];
    other.participant_slot = 1;
    other.joined = 1;
    other.participant_kind = 2;
    other.drone_flag = 0;
    other.car_variant = 2;
    race_globals.race_car_count = 2;
    // The start checkpoint's grid place faces along x.
    ostrel_track.checkpoints[0].rows = {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    const matrix3 before = other.respawn_orientation;

    prepare_race(rig.flow, false);
    EXPECT_GT(other.mass, 0.0f) << "the variant's physics";
    EXPECT_GT(other.weight, 0.0f);
    EXPECT_NE(other.respawn_orientation, before) << "turned to the grid's way";
    EXPECT_EQ(other.spawn_orientation, other.respawn_orientation);
    // The local car 0 is put on the grid by its own reset with the same facing.
    EXPECT_EQ(car_states[0].respawn_orientation, other.respawn_orientation);
}

TEST_F(race_preparation_test, the_opening_glide_starts_above_the_players_car_not_at_the_origin) {
    camera_views.glide_position = {0.0f, 0.0f, 0.0f};
    ostrel_track.checkpoints[0].position = {30.0f, 2.0f, 40.0f};  // the start's grid place
    prepare_race(rig.flow, false);
    const vector3 car = to_drawing_axes(car_states[0].reference_position);
    ASSERT_NEAR(car[0], 30.0f, 0.01f) << "the car stands on the grid place";
    ASSERT_NEAR(car[2], 40.0f, 0.01f);
    EXPECT_FLOAT_EQ(camera_views.glide_position[0], car[0]);
    EXPECT_FLOAT_EQ(camera_views.glide_position[1], car[1] + 5.0f);
    EXPECT_FLOAT_EQ(camera_views.glide_position[2], car[2]);
    EXPECT_EQ(view_mode, race_view_mode::glide);
}

TEST_F(race_preparation_test, a_second_preparation_does_not_mirror_the_paths_back) {
    const float y = drone_path(0).sample(10).y;
    ASSERT_GT(y, 0.0f);
    // The MIRROR folder's road, the race marked mirrored as its folder's
    // choice marks it.
    road_blocks().active()->segments = test::ring_segments(-1.0);
    race_globals.mirrored_track = 1;
    prepare_race(rig.flow, false);
    EXPECT_EQ(drone_path(0).sample(10).y, -y);
    prepare_race(rig.flow, false);
    EXPECT_EQ(drone_path(0).sample(10).y, -y);
    // The mirrored road meets the mirrored paths: the same lap.
    EXPECT_EQ(ostrel_lap_length, 3120.0f);
}


TEST_F(race_preparation_test, the_hud_opens_with_the_races_lap_flag_and_marker_option) {
    test::texture_rig textures({{"DIGIT0", 220, 34}, {"DIGIT1", 120, 32}, {"DIGIT2", 80, 16}, {"DIGIT3", 120, 32},
                                {"DIGIT4", 80, 16}, {"DIGIT5", 120, 32}, {"DIGIT8", 240, 32}, {"DIGIT9", 320, 32},
                                {"MPH", 32, 16}, {"HUDARROW", 32, 32}, {"TMAPDOT", 49, 7}, {"TRAFFIC", 63, 64},
                                {"MARKERS", 128, 16}, {"FLAG", 75, 16}, {"BONUS", 128, 32}});
    // The HUD flag builds the group once; the marker option of the group's
    // stations and the first lap's counter reach the HUD either way.
    struct row {
        bool hud;
        std::uint8_t markers;
    };
    for (const row r : {row{false, 1}, row{true, 0}, row{true, 1}}) {
        SCOPED_TRACE(r.hud);
        ostrel_race_options.station_extra = r.markers;
        prepare_race(rig.flow, r.hud);
        EXPECT_EQ(static_cast<bool>(race_hud_group()), r.hud);
        EXPECT_EQ(ostrel_hud.car_markers_enabled, r.markers);
        EXPECT_EQ(ostrel_hud.laps_to_go, 2);
        EXPECT_EQ(ostrel_hud.lap_flag_hidden, 1);
        // The flag sits on the start checkpoint's point of the track map.
        const track_map_place map = place_track_map_picture(1, false, 1);
        const vector3& start = ostrel_track.checkpoints[0].position;
        EXPECT_FLOAT_EQ(ostrel_hud.lap_flag_position[0],
                        start[0] * 40.0f * map.scale[0] + map.origin[0] - 14.0f * hud_area.scale_x);
        EXPECT_FLOAT_EQ(ostrel_hud.lap_flag_position[1],
                        start[2] * 40.0f * map.scale[1] + map.origin[1] - 14.0f * hud_area.scale_y);
        // Each race gets its own HUD: the scene's release takes it down.
        const std::size_t listed = screen_elements().elements().size();
        EXPECT_EQ(listed >= 63, r.hud);
        rig.flow.state.scene_release_pending = 1;
        release_race_scene(rig.flow);
        EXPECT_FALSE(race_hud_group());
        EXPECT_LE(screen_elements().elements().size(), listed >= 63 ? listed - 63 : listed);
    }
}


TEST_F(race_preparation_test, a_race_forgets_the_last_high_score_but_a_demo_race_keeps_it) {
    for (const bool demo : {true, false}) {
        SCOPED_TRACE(demo);
        rig.scores.new_flags[6][99] = 1;
        rig.scores.new_flags[2][0] = 1;
        rig.scores.last_position = 4;
        rig.scores.last_track = 2;
        race_globals.demo_race_active = demo ? 1 : 0;
        prepare_race(rig.flow, false);
        EXPECT_EQ(rig.scores.new_flags[6][99], demo ? 1 : 0);
        EXPECT_EQ(rig.scores.new_flags[2][0], demo ? 1 : 0);
        EXPECT_EQ(rig.scores.last_position, demo ? 4 : -1);
        EXPECT_EQ(rig.scores.last_track, demo ? 2 : -1);
    }
    race_globals.demo_race_active = 0;
}

}  // namespace
}  // namespace tvl
