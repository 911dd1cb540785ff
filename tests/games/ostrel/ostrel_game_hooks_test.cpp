// The first game's registered hook table driven through the simulation
// thread's period on a level Python-made track: the car moves, its engine
// commands reach the car sounds' output and its car-state messages and the
// status frames go through the cabinet link's loop-back.
#include "games/ostrel/ostrel_game_hooks.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "base/current_game.h"
#include "audio/ostrel/sound_command_fifo.h"
#include "audio/ostrel/sound_senders.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/race/car_tick.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/screens/car_select_panel.h"
#include "games/ostrel/screens/front_end_panels.h"
#include "games/ostrel/screens/select_panel.h"
#include "games/ostrel/screens/select_prompts.h"
#include "games/ostrel/sound/car_sounds.h"
#include "games/ostrel/sound/sound_recorder.h"
#include "input/sampled_inputs.h"
#include "runtime/car_physics/flat_track_fixture.h"
#include "runtime/drone_schedule.h"
#include "runtime/fake_time.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/race_globals.h"
#include "runtime/recording_services.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"
#include "runtime/simulation_thread.h"
#include "runtime/steering_feel_checks.h"
#include "runtime/steering_filter.h"

namespace tvl {
namespace {

constexpr std::int64_t period_ns = 5'000'000;

class ostrel_game_hooks_test : public ::testing::Test {
protected:
    void SetUp() override {
        reset_road_pool();
        read_road_data(test::flat_track_folder("flat"), game_ostrel);
        previous_source_ = &game_time().source();
        game_time().set_source(time_);
        game_time().reset();
        car_states = {};
        drone_steps = {};
        race_globals.game_mode = game_mode_race;
        race_globals.cars_ready = 0;
        race_globals.viewed_car = 0;
        race_globals.solo_race = 0;
        race_globals.demo_race_active = 0;
        race_globals.countdown_seconds = 0;
        game_sound_enabled = 1;
        sounds_.output = &recorder_;
        link_.send_tap = [this](link_frame_view frame) {
            frames_.push_back({frame[link::frame_header_size + link::type_at], frame[link::frame_header_size + link::id_at]});
        };
        control_.clock = &game_time();
        control_.inputs = &inputs_;
    }
    void TearDown() override {
        register_game_hooks(game_ostrel, nullptr);
        link_.send_tap = nullptr;
        sounds_.output = &sender_sound_output();
        sounds_.scrape_state = 0;
        sounds_.scrape_start_ms = 0;
        game_time().set_source(*previous_source_);
        game_time().reset();
        race_globals.game_mode = game_mode_attract;
        race_globals.cars_ready = 0;
        reset_road_pool();
    }

    // Car 0 standing on the road at the origin, automatic, engine running.
    car_state& place_player() {
        car_state& car = car_states[0];
        car.player_slot = 0;
        car.participant_slot = 0;
        car.joined = 1;
        car.time_scale = 1.0f;
        car.time_factor = 1.0f;
        car.spawn_position = {0.0f, 0.0f, -0.56f};
        car.spawn_orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        car.car_status = -1;
        reset_car_physics(car);
        car.active = 1;
        car.transmission_request = 1;
        car.gear_request = 4;
        car.ignition_input = 1;
        car.starter_input = 1;
        car.crash_limit_input = 3900;
        car.last_tick_time = game_time().ticks_10us.load();
        return car;
    }

    // One 5 ms period of the simulation thread, with the clock thread's part.
    void run_periods(int count) {
        for (int i = 0; i < count; ++i) {
            time_.advance(period_ns);
            game_time().now_ms = game_time().now_ms.load() + 5;
            run_simulation_period(control_, game_ostrel);
        }
    }

    std::size_t frames_of(std::uint8_t type, std::uint8_t id) const {
        std::size_t n = 0;
        for (const auto& f : frames_) n += f.type == type && f.id == id ? 1 : 0;
        return n;
    }

    struct frame_kind {
        std::uint8_t type, id;
    };
    test::fake_time time_;
    time_source* previous_source_ = nullptr;
    ostrel_car_sounds& sounds_ = ostrel_car_sound_state();
    cabinet_link& link_ = ostrel_cabinet_link().link;
    test::sound_recorder recorder_;
    std::vector<frame_kind> frames_;
    sampled_inputs inputs_;
    sim_thread_control control_;
};

TEST_F(ostrel_game_hooks_test, a_race_period_drives_the_car_its_sounds_and_its_link_messages) {
    ostrel_game_hooks hooks(nullptr);
    register_game_hooks(game_ostrel, &hooks);
    test::recording_services services;
    hooks_for(game_ostrel).finish_session_start(services);

    // The car reset reaches the car sounds: a playing scrape is stopped, once.
    sounds_.scrape_state = 4;
    car_state& car = place_player();
    EXPECT_EQ(recorder_.queued({0x807E}), (std::vector<std::vector<std::uint16_t>>{{0x807E, 0, 0}}));
    sounds_.update_sound_rates(0);

    // A command deferred behind another is sent by the period's drain.
    const std::uint16_t waiting[] = {0x8031, 1, 2};
    ASSERT_TRUE(ostrel_sound_fifo().append(waiting));
    // Cars not yet placed: only the status exchange and the link steps run.
    const float settled_run_time = car.run_time;
    run_periods(1);
    EXPECT_EQ(ostrel_sound_fifo().queued(), 0u);
    EXPECT_EQ(ostrel_cabinet_link().status.last_exchange_ms, game_time().now_ms.load());
    EXPECT_EQ(car.run_time, settled_run_time);

    race_globals.cars_ready = 1;
    inputs_.accelerator = 1.0f;
    const float start_x = car.position[0];
    run_periods(400);

    EXPECT_GT(car.run_time, 1.5f);
    EXPECT_TRUE(std::isfinite(car.position[0]));
    EXPECT_GT(std::fabs(car.position[0] - start_x), 5.0f) << "two seconds at full throttle";
    EXPECT_GT(car.speed, 10.0f);
    // The player's engine (sound index 0) with the tachometer going up.
    const auto engine = recorder_.queued({0x8033});
    ASSERT_GE(engine.size(), 2u);
    EXPECT_GT(engine.back().at(1), engine.front().at(1));
    EXPECT_FALSE(recorder_.queued({0x8019}).empty()) << "the listener follows the car";
    // The car's state went to the link group and came back through the loop-back.
    EXPECT_GT(frames_of(link::type_message, link::id_car_state), 5u);
    hooks.end_session();
    EXPECT_FALSE(link_.enabled());
}

// Turning while driving loads the front tyres: car 0's aligning torque and
// centring reach the drive force's input and the wheel is pulled back
// toward the centre, whichever way it is turned.
TEST_F(ostrel_game_hooks_test, a_turning_car_pushes_the_wheel_back_to_the_centre) {
    ostrel_game_hooks hooks(nullptr);
    register_game_hooks(game_ostrel, &hooks);
    test::recording_services services;
    hooks_for(game_ostrel).finish_session_start(services);
    const std::uint8_t previous_game = current_game.load();
    current_game = game_ostrel;
    for (const float wheel : {0.2f, -0.2f}) {
        SCOPED_TRACE(wheel);
        car_state& car = place_player();
        wheel_force = reset_steering_filters(driving, game_ostrel, false);
        driving.wheel_lag_limit = 32.0f;
        driving.wheel_damping = 4.0f;
        race_globals.cars_ready = 1;
        inputs_ = sampled_inputs{};
        inputs_.accelerator = 1.0f;
        run_periods(300);
        inputs_.steering_sample = wheel;
        inputs_.steering_changed = true;
        run_periods(200);
        test::expect_wheel_pulled_to_centre(car, wheel);
    }
    current_game = previous_game;
    hooks.end_session();
}

TEST_F(ostrel_game_hooks_test, the_table_connects_the_race_services_while_it_lives) {
    {
        ostrel_game_hooks hooks(nullptr);
        EXPECT_NE(ostrel_services.update_car_sounds, nullptr);
        EXPECT_NE(ostrel_services.set_engine_volumes, nullptr);
        EXPECT_NE(ostrel_services.reset_impact_sounds, nullptr);
        EXPECT_NE(ostrel_services.link_send, nullptr);
        EXPECT_NE(ostrel_services.set_respawn_camera, nullptr);
        EXPECT_NE(ostrel_services.scale_camera_impulse, nullptr);
        // The front end's modes show the program's select panels.
        EXPECT_EQ(ostrel_panels.build_select_panel, &show_select_panel);
        EXPECT_EQ(ostrel_panels.build_car_select_panel, &show_car_select_panel);
        EXPECT_EQ(ostrel_panels.timer_digit_behaviour, &make_select_timer_digit_behaviour);
        // Outside a session the link is off: no status exchange runs.
        ostrel_cabinet_link().status.last_exchange_ms = 0;
        register_game_hooks(game_ostrel, &hooks);
        run_periods(3);
        EXPECT_EQ(ostrel_cabinet_link().status.last_exchange_ms, 0);
        register_game_hooks(game_ostrel, nullptr);
    }
    EXPECT_EQ(ostrel_services.update_car_sounds, nullptr);
    EXPECT_EQ(ostrel_services.link_send, nullptr);
    EXPECT_EQ(ostrel_panels.build_select_panel, nullptr);
}

TEST_F(ostrel_game_hooks_test, only_cars_driven_elsewhere_are_flown_from_their_snapshots_each_period) {
    ostrel_game_hooks hooks(nullptr);
    register_game_hooks(game_ostrel, &hooks);
    // This cabinet's player is a player's car (kind 2) like a linked one, and
    // its snapshot is what it sends, not where it stands.
    car_state& own = place_player();
    own.participant_kind = 2;
    own.snapshot_time = game_time().ticks_10us.load();
    own.snapshot_rate = 1.0f;
    own.snapshot_position = {900.0f, 900.0f, 0.0f};
    own.snapshot_velocity = {50.0f, 0.0f, 0.0f};
    // Only the race view on the main thread draws car 0: the period leaves
    // its drawn pose alone.
    const vector3 drawn{1.0f, 2.0f, 3.0f};
    own.view_position = drawn;
    // Car 1 is driven by another cabinet: what it sent is all there is.
    car_state& remote = car_states[1];
    remote.player_slot = 1;
    remote.joined = 1;
    remote.participant_kind = 2;
    remote.snapshot_time = game_time().ticks_10us.load();
    remote.snapshot_rate = 1.0f;
    remote.snapshot_position = {100.0f, 20.0f, -1.0f};
    remote.snapshot_velocity = {30.0f, 40.0f, 0.0f};
    remote.snapshot_quaternion = {1.0f, 0.0f, 0.0f, 0.0f};
    remote.snapshot_wheel_spin = {0.0f, 0.0f, 100.0f, 120.0f};
    race_globals.cars_ready = 1;

    run_periods(20);  // 100 ms

    EXPECT_EQ(own.view_position, drawn);
    // Car 1 stands where its last message puts it now: 0.1 s further on.
    EXPECT_NEAR(remote.view_position[0], 103.0f, 0.05f);
    EXPECT_NEAR(remote.view_position[1], 24.0f, 0.05f);
    // Its speed and speedometer come from what it sent; its odometer counts.
    EXPECT_NEAR(remote.speed, 50.0f, 1e-3f);
    EXPECT_NEAR(remote.speedometer, 110.0f * 0.6818182f, 1e-3f);
    EXPECT_GT(remote.odometer, 0.0f);
}

}  // namespace
}  // namespace tvl
