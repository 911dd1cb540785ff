// The program's front end without a renderer: the attract's race-music switch
// reaches the race code's music with the game and attract levels, and the
// selection's calls reach the race code's tuning, track progress, best-time
// plates, built-in names and the remembered player's grace period.
#include "games/vennix/flow/program_front_end.h"

#include <gtest/gtest.h>

#include <vector>

#include "assets/asset_library.h"
#include "games/vennix/flow/frame_screens_race_start.h"
#include "games/vennix/flow/front_end_rig.h"
#include "games/vennix/flow/front_end_helpers.h"
#include "games/vennix/players/player_record.h"
#include "games/vennix/race/path_files_fixture.h"
#include "games/vennix/race/race_paths_fixture.h"
#include "games/vennix/race/track_progress.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "runtime/car_state.h"

namespace tvl {
namespace {

struct level_call {
    std::uint64_t mask;
    std::uint8_t game;
    std::uint8_t attract;
    bool operator==(const level_call&) const = default;
};

struct recording_levels final : vennix_sound_services {
    void send_volume_levels(std::uint64_t mask, std::uint8_t level1, std::uint8_t level2) override {
        calls.push_back({mask, level1, level2});
    }
    std::vector<level_call> calls;
};

class program_front_end_test : public ::testing::Test {
protected:
    program_front_end_test() {
        front.flow = &rig.flow;
        saved_ = std::exchange(calls().services, &levels);
        calls().music.race_sound_switch = 0;
        calls().music.restart = 0;
        calls().music.row = 0;
    }
    ~program_front_end_test() override {
        calls().services = saved_;
        calls().music.race_sound_switch = 0;
        calls().music.restart = 0;
    }
    static vennix_sound_calls& calls() { return vennix_sound_call_state(); }

    test::front_end_rig rig;
    program_front_end front{nullptr, nullptr, nullptr};  // no settings: both volumes 1.0
    recording_levels levels;

private:
    vennix_sound_services* saved_ = nullptr;
};

TEST_F(program_front_end_test, the_race_music_switch_sends_both_levels_once_per_switch_or_restart) {
    front.switch_race_music(0.5f, 1);
    const level_call attract_mode{0x1FFFFFFFE, 93, 185};
    EXPECT_EQ(levels.calls, std::vector<level_call>{attract_mode}) << "game volume 0.5 is level 93";
    front.switch_race_music(0.5f, 1);
    EXPECT_EQ(levels.calls.size(), 1u) << "the switch is on already";
    calls().music.restart = 1;  // a game start or the end of a music fade
    front.switch_race_music(0.5f, 1);
    EXPECT_EQ(levels.calls, (std::vector<level_call>{attract_mode, attract_mode}));
}

TEST_F(program_front_end_test, without_a_flow_the_switch_does_nothing) {
    program_front_end alone{nullptr, nullptr, nullptr};
    alone.switch_race_music(1.0f, 1);
    EXPECT_TRUE(levels.calls.empty());
    EXPECT_EQ(calls().music.race_sound_switch, 0);
}

// The attract joins a race another cabinet is forming: a present station
// choosing its car (state 6) or starting the race (16), neither leaving nor
// racing alone, while this cabinet is in the attract and not on step 37.
TEST_F(program_front_end_test, a_race_another_station_forms_can_be_joined_from_the_attract) {
    struct row {
        const char* what;
        std::uint16_t other_state;
        std::uint32_t present;
        std::uint8_t leaving;
        std::uint16_t flags;
        std::uint16_t own_state;
        std::uint8_t step;
        bool joinable;
    };
    for (const row& c : {row{"choosing its car", 6, 3000, 0, 0, 0, 20, true},
                         row{"starting its race", 16, 3000, 0, 0x2, 0, 20, true},
                         row{"racing already", 8, 3000, 0, 0, 0, 20, false},
                         row{"on its track choice", 4, 3000, 0, 0, 0, 20, false},
                         row{"gone", 6, 0, 0, 0, 0, 20, false},
                         row{"leaving", 6, 3000, 1, 0, 0, 20, false},
                         row{"racing alone", 6, 3000, 0, 0x8, 0, 20, false},
                         row{"while this cabinet selects", 6, 3000, 0, 0, 4, 20, false},
                         row{"on step 37", 16, 3000, 0, 0, 0, 37, false}}) {
        SCOPED_TRACE(c.what);
        for (vennix_station_status& s : rig.link->station_records()) {
            s.present = 0;
            s.game_state = 0;
        }
        vennix_station_status& other = rig.link->station_records()[5];
        other.present = c.present;
        other.game_state = c.other_state;
        other.leaving = c.leaving;
        other.flags = c.flags;
        race_globals.game_mode = c.own_state;
        rig.attract().step = c.step;
        EXPECT_EQ(front.other_station_forming_race(), c.joinable);
    }
    // This cabinet's own record never counts.
    for (vennix_station_status& s : rig.link->station_records()) s.present = 0;
    rig.link->own_record().present = 3000;
    rig.link->own_record().game_state = 6;
    race_globals.game_mode = game_mode_attract;
    rig.attract().step = 20;
    EXPECT_FALSE(front.other_station_forming_race());
}

// The track screen's first frame puts every record of the car table, the
// spare ones after the eight cars too, on the first tuning block: its
// sixteen factors, the clearance 3.0 after them, the tuned flag and the
// strengths of the three force fields the factors drive.
TEST_F(program_front_end_test, the_tuning_reset_reaches_all_twelve_car_records) {
    for (car_state& car : car_states) {
        car.vennix_factors.fill(-7.0f);
        car.vennix_tuned = 0;
        car.preset_index = 9;
        for (force_field_entry& f : car.force_field) f.strength = -1.0f;
    }
    front.reset_car_tuning();
    const std::array<float, vennix_factor::count> first_block{0, 1.5f, 1, 1.15f, 1, 1, 1, 1, 1,
                                                               1.3f, 1.3f, 1, 1, 0.1f, 1, 120, 3};
    for (std::size_t k = 0; k < car_states.size(); ++k) {
        SCOPED_TRACE(k);
        const car_state& car = car_states[k];
        EXPECT_EQ(car.vennix_factors, first_block);
        EXPECT_EQ(car.vennix_tuned, 1);
        EXPECT_EQ(car.preset_index, 0);
        EXPECT_EQ(car.force_field[5].strength, 20.0f);  // 20 x the side-force factor
        EXPECT_EQ(car.force_field[1].strength, 4.0f);   // 4 and 2 x the down-force factor
        EXPECT_EQ(car.force_field[2].strength, 2.0f);
        EXPECT_EQ(car.force_field[0].strength, -1.0f) << "the other fields are the race set-up's";
    }
    car_states = {};
}

// The track confirmation reads the chosen track's progress from the game's
// data folder: a track file's regions and lap length, a built-in track's
// own lap length where it has no file; no track leaves the progress alone.
TEST_F(program_front_end_test, a_confirmed_track_loads_its_progress_from_the_data_folder) {
    const loader_origin saved = asset_registry().origin();
    struct row {
        const char* what;
        std::filesystem::path folder;
        std::int32_t track;
        int loaded_track;
        float lap_length;
    };
    const std::filesystem::path straight = test::python_path_files() / "progress" / "straight";
    for (const row& c : {row{"a track file", straight, 7, 7, 1000.0f},
                         row{"a built-in track without a file", straight, 2, 2, 17000.0f},
                         row{"no track", straight, -1, 5, 123.0f}}) {
        SCOPED_TRACE(c.what);
        vennix_progress = track_progress_state{};
        vennix_progress.track = 5;
        vennix_progress.lap_length = 123.0f;
        asset_registry().set_origin({c.folder, 0});
        rig.flow.now_ms = 4567;
        front.load_track_progress(c.track);
        EXPECT_EQ(vennix_progress.track, c.loaded_track);
        EXPECT_EQ(vennix_progress.lap_length, c.lap_length);
        if (c.track >= 0) EXPECT_EQ(vennix_progress.players[3].time, 4567) << "the players start at the confirmation";
    }
    place_name_record place;
    front.load_track_progress(7);
    EXPECT_FLOAT_EQ(data_region_progress(place, {123, 0, 456}, 0), 456.0f) << "the file's regions are in use";
    asset_registry().set_origin(saved);
    vennix_progress = track_progress_state{};
}

TEST_F(program_front_end_test, the_gearbox_confirmation_clears_the_plates_and_the_new_best_flags) {
    best_time_plates.loaded = true;
    best_time_plates.times = {41000, 125000};
    best_time_plates.names = {"ROSA", "IVO"};
    rig.flow.state.race.new_best_race = true;
    rig.flow.state.race.new_best_lap = true;
    front.reset_best_time_plates();
    EXPECT_FALSE(best_time_plates.loaded) << "the race start reads them again";
    EXPECT_EQ(best_time_plates.times, (std::array<std::int32_t, 2>{0, 0}));
    EXPECT_FALSE(rig.flow.state.race.new_best_race);
    EXPECT_FALSE(rig.flow.state.race.new_best_lap);
}

TEST_F(program_front_end_test, a_typed_number_finds_its_built_in_name) {
    EXPECT_EQ(front.lookup_hashed_text("9525"), "QUILL");
    EXPECT_EQ(front.lookup_hashed_text("9526"), "");
}

// The remembered player's offer runs on the front end's post-race stamp: a
// minute from the stamp in the attract and while racing, renewed in the other
// states, forgotten with the held clear key; a kept PIN offers the player
// without a stamp until the clear key forgets it too.
TEST_F(program_front_end_test, the_remembered_players_offer_follows_the_post_race_stamp) {
    struct row {
        const char* what;
        bool kept;
        std::int64_t stamp;
        std::uint16_t state;
        bool clear_held;
        float factor;
        std::int64_t stamp_after;
        bool pin_after;
    };
    constexpr std::int64_t now = 200000;
    constexpr std::uint64_t clear = std::uint64_t{1} << front_control::clear;
    for (const row& c : {row{"nobody and no stamp", false, 0, game_mode_attract, false, 0.0f, 0, false},
                         row{"half the minute gone", false, now - 30000, game_mode_attract, false, 0.5f, now - 30000, false},
                         row{"the minute gone while racing", false, now - 60001, game_mode_race, false, 0.0f, 0, false},
                         row{"selecting renews the stamp", false, now - 59000, 6, false, 1.0f, now, false},
                         row{"the clear key forgets the stamp", false, now - 1000, 6, true, 0.0f, 0, false},
                         row{"a kept player without a stamp", true, 0, game_mode_attract, false, 1.0f, 0, true},
                         row{"the clear key forgets the kept PIN", true, now, 4, true, 0.0f, 0, false}}) {
        SCOPED_TRACE(c.what);
        rig.settings.remember_last_player_profile = c.kept;
        rig.settings.set_pin(c.kept ? "5551234" : "");
        rig.fe().post_race_stamp = c.stamp;
        race_globals.game_mode = c.state;
        rig.flow.inputs.held = c.clear_held ? clear : 0;
        rig.flow.now_ms = now;
        EXPECT_FLOAT_EQ(front.time_window_factor(), c.factor);
        EXPECT_EQ(rig.fe().post_race_stamp, c.stamp_after);
        EXPECT_EQ(!rig.settings.pin().empty(), c.pin_after);
    }
    race_globals.game_mode = game_mode_attract;
    program_front_end alone{nullptr, nullptr, nullptr};
    EXPECT_EQ(alone.time_window_factor(), 0.0f) << "without a flow there is no stamp";
}

// The car choice cycles each car's paint jobs through those its player has
// earned on the chosen track: a guest few, a driver with miles more.
TEST_F(program_front_end_test, the_paint_jobs_follow_what_the_signed_in_player_has_earned) {
    test::scripted_race_flow race;
    player_record driver;
    driver.set_mileage(6000);
    install_race_flow(&race);
    struct row {
        const char* what;
        const player_record* player;
        std::int32_t kind;
        std::int32_t type;
        std::int32_t paints;
    };
    for (const row& c : {row{"a guest's mileage car", nullptr, 1, 6, 1}, row{"a driver's mileage car", &driver, 1, 6, 7},
                         row{"without the profile", &driver, 0, 6, 1}, row{"a guest's coin car", nullptr, 1, 4, 4},
                         row{"the last car", &driver, 1, 10, 2}, row{"no such car", &driver, 1, 11, 0}}) {
        SCOPED_TRACE(c.what);
        race.player = c.player;
        EXPECT_EQ(front.car_level_limit(c.kind, c.type), c.paints);
    }
    // Seven steps of the driver's mileage car wrap round to its first paint.
    race.player = &driver;
    rig.flow.front = &front;
    rig.fe().car_paints.fill(0);
    advance_car_paints(rig.flow, 6);
    EXPECT_EQ(rig.fe().car_paints[6], 6);
    advance_car_paints(rig.flow, 1);
    EXPECT_EQ(rig.fe().car_paints[6], 0);
    EXPECT_EQ(rig.fe().car_paints[11], 0) << "a car without paint jobs keeps paint 0";
    install_race_flow(nullptr);
}

}  // namespace
}  // namespace tvl
