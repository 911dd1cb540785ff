// The player's car driven the way the program drives it: the simulation
// period samples the pedals, the second game's hooks hand them to car 0 and
// step it on the synthetic race grid, and every few periods a race frame
// hands over the brake, clutch, gear and gearbox. With the accelerator held
// the car gets going along its heading; a player the race counts as finished
// is braked to a stop whatever the pedals say (which is how a race that
// "finished" its player at the start showed a car that never moved).
#include <cmath>

#include <gtest/gtest.h>

#include "games/vennix/race/car_effects.h"
#include "games/vennix/race/car_placement.h"
#include "games/vennix/race/car_skid_sounds.h"
#include "games/vennix/race/car_step_hooks.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/race/race_view.h"
#include "games/vennix/vennix_race_rig.h"
#include "input/sampled_inputs.h"
#include "runtime/fake_time.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "games/vennix/sound/sound_system_bridge.h"
#include "runtime/game_clock.h"
#include "runtime/car_damage_bits.h"
#include "runtime/drone_schedule.h"
#include "runtime/game_hooks.h"
#include "runtime/simulation_thread.h"
#include "runtime/steering_feel_checks.h"
#include "runtime/steering_filter.h"

namespace tvl {
namespace {

constexpr std::int64_t period_ns = 4'000'000;
// A race frame comes about every four periods.
constexpr int periods_per_frame = 4;

// One car on the grid, the game clock on a fake time source, the second
// game's car hooks registered; all undone at the end.
class drive_rig {
public:
    drive_rig() {
        previous_source_ = &game_time().source();
        game_time().set_source(time_);
        test::start_vennix_race_world(game_mode_race, 1);
        // Only the player's car on the grid: nothing stands in its way.
        for (std::size_t n = 1; n < race_cars_used; ++n) {
            car_states[n].joined = 0;
            car_states[n].active = 0;
            car_states[n].collisions_on = 0;
        }
        car_states[0].steering_input = 0;
        reset_steering_filters(driving, game_vennix, false);
        register_game_hooks(game_vennix, &hooks_);
        control_.clock = &game_time();
        // The program's own sample, which the race frame reads too.
        inputs = sampled_inputs{};
        control_.inputs = &inputs;
        vennix_driver = vennix_driver_inputs{};
        set_race_gearbox(true, false);
        vennix_flags.selected_gear = 1;
        vennix_flags.pedal_substitute_mask = 0;
        vennix_flags.engine_start_ms = 0;
        reset_race_view(vennix_race_view, 3, 0, false);
    }
    ~drive_rig() {
        register_game_hooks(game_vennix, nullptr);
        inputs = sampled_inputs{};
        vennix_driver = vennix_driver_inputs{};
        set_race_gearbox(true, false);
        vennix_flags.selected_gear = 0;
        vennix_flags.pedal_substitute_mask = 0;
        vennix_flags.merged_gear_control = 0;
        vennix_flags.player_finished[0] = 0;
        race_globals.game_mode = game_mode_attract;
        race_globals.cars_ready = 0;
        game_time().set_source(*previous_source_);
    }

    void run(int periods) {
        for (int i = 0; i < periods; ++i) {
            time_.advance(period_ns_);
            run_simulation_period(control_, game_vennix);
        }
    }

    // Periods with a race frame after every fourth, as the program runs
    // them: the frame's race view hands the player's controls to car 0.
    void drive(int periods, std::uint32_t held = 0) {
        for (int i = 0; i < periods; ++i) {
            run(1);
            if ((i + 1) % periods_per_frame != 0) continue;
            race_view_inputs in;
            in.held = held;
            in.now_ms = game_time().now_ms.load();
            in.ticks = game_time().advance_ticks_10us();
            in.random = &random_;
            start_pending_cars(vennix_race_view, in);
        }
    }

    sampled_inputs& inputs = current_sampled_inputs;
    std::int64_t period_ns_ = period_ns;

private:
    test::fake_time time_;
    c_random random_{1};
    time_source* previous_source_ = nullptr;
    vennix_car_step_hooks hooks_;
    sim_thread_control control_;
};

TEST(player_drive, the_held_accelerator_drives_the_car_unless_its_player_has_finished) {
    struct drive_case {
        const char* name;
        std::uint8_t finished;
        bool drives;
    };
    for (const drive_case c : {drive_case{"racing", 0, true}, drive_case{"finished", 1, false}}) {
        SCOPED_TRACE(c.name);
        drive_rig rig;
        vennix_flags.player_finished[0] = c.finished;
        car_state& car = car_states[0];
        // Settled on its springs first, pedals up.
        rig.run(250);
        const vector3 start = car.position;
        rig.inputs.accelerator = 1.0f;
        rig.run(750);  // 3 s
        EXPECT_FLOAT_EQ(car.throttle, c.drives ? 1.0f : 0.0f);
        EXPECT_EQ(car.crashed, 0);
        const float along = car.position[0] - start[0];
        const float aside = std::fabs(car.position[1] - start[1]);
        if (c.drives) {
            EXPECT_GT(car.speed, 20.0f);
            EXPECT_GT(along, 30.0f);
            EXPECT_LT(aside, 0.1f * along);
        } else {
            EXPECT_LT(car.speed, 1.0f);
            EXPECT_LT(std::fabs(along), 1.0f);
        }
    }
}

// Up to speed in automatic, then the accelerator released for a second:
// the brake pedal slows the car far more than rolling on, unless the pedal
// watch replaced the brake as dead.
TEST(player_drive, the_held_brake_slows_the_car_unless_the_pedal_watch_replaced_it) {
    struct brake_case {
        const char* name;
        float brake;
        std::uint16_t replaced;
        bool brakes;
    };
    float rolling_speed = 0.0f;
    for (const brake_case c : {brake_case{"rolling", 0.0f, 0, false}, brake_case{"braking", 1.0f, 0, true},
                               brake_case{"dead brake", 1.0f, pedal_bit::brake, false}}) {
        SCOPED_TRACE(c.name);
        drive_rig rig;
        car_state& car = car_states[0];
        rig.drive(250);
        rig.inputs.accelerator = 1.0f;
        rig.drive(750);
        const float top = car.speed;
        ASSERT_GT(top, 20.0f);
        rig.inputs.accelerator = 0.0f;
        rig.inputs.brake = c.brake;
        rig.inputs.brake_fixed = pedal_fixed(c.brake);
        vennix_flags.pedal_substitute_mask = c.replaced;
        rig.drive(250);
        EXPECT_EQ(car.brake_input, c.brakes ? 4096 : 0);
        EXPECT_EQ(car.crashed, 0);
        if (c.brakes) {
            EXPECT_LT(car.speed, 0.5f * rolling_speed);
        } else {
            EXPECT_GT(car.speed, 0.7f * top);
            if (c.replaced == 0) rolling_speed = car.speed;
        }
    }
}

// The gear the frame selects reaches the car in manual, each change in the
// periods after the frame that stages it; the automatic gearbox word asks for drive (4) with no clutch
// whatever gear is selected; reverse held at a standstill asks for reverse.
TEST(player_drive, a_selected_gear_reaches_a_manual_car_and_automatic_ignores_it) {
    drive_rig rig;
    car_state& car = car_states[0];
    rig.drive(250);
    set_race_gearbox(false, false);
    rig.inputs.clutch = 1.0f;
    rig.inputs.clutch_fixed = 4096;
    for (const std::int8_t gear : {std::int8_t{2}, std::int8_t{3}, std::int8_t{1}}) {
        vennix_flags.selected_gear = gear;
        rig.drive(2 * periods_per_frame);
        EXPECT_EQ(car.transmission_mode, 0) << int(gear);
        EXPECT_EQ(car.gear, gear);
        EXPECT_EQ(car.clutch_input, 4096) << int(gear);
    }
    rig.drive(2 * periods_per_frame, held_reverse);
    EXPECT_EQ(car.gear, -1);

    set_race_gearbox(true, false);
    vennix_flags.selected_gear = 3;
    rig.drive(2 * periods_per_frame);
    EXPECT_EQ(car.transmission_mode, 1);
    EXPECT_EQ(car.gear_request, 4);
    EXPECT_EQ(car.clutch_input, 0);
}

// Shifting out of automatic: early in a race that offers it, moving the gear
// control to 2 at speed makes the car manual, clears the race's gearbox word
// and keeps it manual through the following frames; a race that does not
// offer the switch stays automatic.
TEST(player_drive, moving_the_gear_control_to_2_early_in_the_race_leaves_automatic_when_offered) {
    for (const bool offered : {true, false}) {
        SCOPED_TRACE(offered ? "offered" : "not offered");
        drive_rig rig;
        car_state& car = car_states[0];
        rig.drive(250);
        set_race_gearbox(true, offered);
        publish_race_start(game_time().now_ms.load(), {});
        vennix_flags.merged_gear_control = 1;
        vennix_flags.selected_gear = 1;
        rig.inputs.accelerator = 1.0f;
        rig.drive(1500);  // 6 s
        ASSERT_GT(car.speedometer, 30.0f);
        ASSERT_EQ(car.transmission_mode, 1);
        vennix_flags.merged_gear_control = 2;
        vennix_flags.selected_gear = 2;
        rig.drive(periods_per_frame * 5);
        EXPECT_EQ(vennix_flags.auto_transmission.load(), offered ? 0 : 1);
        EXPECT_EQ(car.transmission_mode, offered ? 0 : 1);
        EXPECT_EQ(car.transmission_request, offered ? 0 : 1);
        if (offered) EXPECT_EQ(car.gear, 2);
    }
}

// Up to speed, the accelerator released, then either rolling on straight or
// thrown sideways: each race frame runs the viewed car's sounds. The sliding
// car's tyres squeal on a side channel, set their skid bits and give its
// wheels mark and dust levels; the rolling car's stay silent and level 0.
TEST(player_drive, a_sliding_car_squeals_and_marks_the_road_and_a_rolling_one_does_not) {
    for (const bool sliding : {false, true}) {
        SCOPED_TRACE(sliding ? "sliding" : "rolling");
        drive_rig rig;
        vennix_sound_connection& sound = connect_vennix_sound(nullptr);
        race_globals.viewed_car = 0;
        car_state& car = car_states[0];
        rig.drive(250);
        rig.inputs.accelerator = 1.0f;
        rig.drive(750);
        rig.inputs.accelerator = 0.0f;
        rig.drive(50);
        ASSERT_GT(car.speed, 20.0f);
        if (sliding) car.velocity = {0.5f * car.velocity[0], 0.8f * car.velocity[0], car.velocity[2]};
        int loudest = 0;
        int widest_mark = 0;
        std::uint32_t skid_bits = 0;
        for (int frame = 0; frame < 10; ++frame) {
            rig.drive(periods_per_frame);
            update_viewed_car_race_sounds();
            for (int c = 0; c < 4; ++c) loudest = std::max<int>(loudest, sound.layer.effects.channel(c).level);
            for (const std::uint8_t level : car_effects().skid_level[0]) widest_mark = std::max<int>(widest_mark, level);
            skid_bits |= car.damage & (car_damage::skid_wheel_0 | car_damage::skid_wheel_1 |
                                       car_damage::skid_wheel_2 | car_damage::skid_wheel_3);
        }
        if (sliding) {
            EXPECT_GT(loudest, 64);
            EXPECT_GT(widest_mark, 0);
            EXPECT_NE(skid_bits, 0u);
        } else {
            EXPECT_EQ(loudest, 0);
            EXPECT_EQ(widest_mark, 0);
            EXPECT_EQ(skid_bits, 0u);
        }
        disconnect_vennix_sound();
        car_effects().skid_level = car_effects_state::full_skids();
    }
}

// A drone the period steps runs its skid channels right after its step (the
// race frame hands its levels to the effects):
// thrown sideways it sets its skid bits and lays marks, but it is not the
// viewed car, so no skid channel sounds.
TEST(player_drive, a_drone_stepped_sideways_lays_marks_without_a_sound) {
    drive_rig rig;
    vennix_sound_connection& sound = connect_vennix_sound(nullptr);
    race_globals.viewed_car = 0;
    car_state& drone = car_states[1];
    drone.joined = 1;
    drone.active = 1;
    drone.drone_flag = 1;
    const std::int16_t drones[] = {1};
    set_up_drone_schedule(drone_steps, drones, 1);
    rig.drive(100);
    drone.velocity = {20.0f, 40.0f, 0.0f};
    // Until the skid channels publish theirs, every mark is full.
    car_effects().skid_level[1] = {};
    std::uint8_t widest_mark = 0;
    std::uint32_t skid_bits = 0;
    for (int period = 0; period < 40; ++period) {
        rig.run(1);
        update_viewed_car_race_sounds();  // the race frame hands the levels over
        for (const std::uint8_t level : car_effects().skid_level[1]) widest_mark = std::max(widest_mark, level);
        skid_bits |= drone.damage & (car_damage::skid_wheel_0 | car_damage::skid_wheel_1 | car_damage::skid_wheel_2 |
                                     car_damage::skid_wheel_3);
    }
    EXPECT_GT(widest_mark, 0);
    EXPECT_NE(skid_bits, 0u);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(sound.layer.effects.channel(c).level, 0) << c;
    disconnect_vennix_sound();
    car_effects().skid_level = car_effects_state::full_skids();
    drone_steps = {};
}

// A small steady wheel at full throttle, as a player holds it through a long
// bend, taken by the program's path: the sampled steering through the
// simulation period's filter to car 0's front wheels, with the handling the
// race set-up gives the player's car. Held from the grid or turned at speed,
// the car turns the wheel's way on a circle no tighter than the front wheels'
// geometry allows (a tighter one is a spin) and no wider than a few times it
// unless the tyres already hold a hard turn, its body stays within a few degrees of its path and
// it keeps gaining speed. Checked for the seconds before the car leaves the
// test's patch of road.
TEST(player_drive, a_small_steady_wheel_turns_the_car_on_a_circle_without_a_spin) {
    struct turn_case {
        float wheel;
        bool at_speed;  // turned after two seconds straight, not from the grid
    };
    const turn_case cases[] = {{0.05f, false}, {0.1f, false}, {0.2f, false}, {-0.1f, false},
                               {0.05f, true},  {0.2f, true},  {-0.2f, true}};
    for (const turn_case c : cases) {
        SCOPED_TRACE(::testing::Message() << "wheel " << c.wheel << (c.at_speed ? " at speed" : " from the grid"));
        drive_rig rig;
        car_state& car = car_states[0];
        apply_car_preset(car, 0);
        rig.drive(250);
        rig.inputs.accelerator = 1.0f;
        if (c.at_speed) {
            rig.drive(500);
            ASSERT_GT(car.speed, 80.0f);
        }
        rig.inputs.steering_sample = c.wheel;
        rig.inputs.steering_changed = true;
        rig.drive(125);
        float last_speed = car.speed;
        for (int half_second = 0; half_second < (c.at_speed ? 4 : 6); ++half_second) {
            SCOPED_TRACE(half_second);
            rig.drive(125);
            ASSERT_EQ(car.crashed, 0);
            const float wheelbase = car.wheel_offset[0][0] - car.wheel_offset[2][0];
            const float geometric_radius = wheelbase / std::tan(std::fabs(car.steer_angle));
            const float yaw_rate = car.ang_vel[2];
            ASSERT_GT(yaw_rate * c.wheel, 0.0f);
            const float radius = car.speed / std::fabs(yaw_rate);
            EXPECT_GT(radius, 0.9f * geometric_radius);
            // Wider only where the tyres already hold over 1.5 g.
            const float lateral_g = car.speed * car.speed / radius / 32.2f;
            EXPECT_TRUE(radius < 6.0f * geometric_radius || lateral_g > 1.5f) << radius << " " << lateral_g;
            const float slip_degrees = std::fabs(std::atan2(car.velocity[1], car.velocity[0])) * 57.29578f;
            EXPECT_LT(slip_degrees, 4.0f);
            EXPECT_GT(car.speed, last_speed);
            last_speed = car.speed;
        }
    }
}

// A car cornering at speed leans on its front tyres: their aligning torque
// and the centring spring reach the wheel's drive force and pull the wheel
// back toward the straight-ahead, whichever way it is turned.
TEST(player_drive, cornering_at_speed_pulls_the_wheel_back_to_the_centre) {
    for (const float wheel : {0.2f, -0.2f}) {
        SCOPED_TRACE(wheel);
        drive_rig rig;
        car_state& car = car_states[0];
        apply_car_preset(car, 0);
        rig.drive(250);
        rig.inputs.accelerator = 1.0f;
        rig.drive(500);
        ASSERT_GT(car.speed, 80.0f);
        rig.inputs.steering_sample = wheel;
        rig.inputs.steering_changed = true;
        rig.drive(250);
        test::expect_wheel_pulled_to_centre(car, wheel);
    }
}

}  // namespace
}  // namespace tvl
