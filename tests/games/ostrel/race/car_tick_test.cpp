// The first game's car tick on a level Python-made track: time steps,
// a full-throttle run through the automatic gears, the countdown hold,
// publication of still cars, remote-car extrapolation and the respawn flight.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "base/current_game.h"
#include "games/ostrel/race/car_state_publication.h"
#include "games/ostrel/race/car_tick.h"
#include "games/ostrel/race/race_services.h"
#include "runtime/car_physics/flat_track_fixture.h"
#include "runtime/car_physics/top_gear_ceiling.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"

namespace tvl {
namespace {

// Puts cars on a level road and steps them with step_ostrel_car under two clocks moved by hand:
// ticks, 100 to the millisecond, and game_time().now_ms. What a step publishes goes through
// ostrel_services.link_send to capture_send, which stores it in sent_messages for the checks. A
// driven car is first made ready by place and then moved by run; the message and extrapolation
// tests call their function directly. SetUp resets the shared car states, services and counters
// for each test.
constexpr std::int64_t period_ticks = 500;  // 5 ms

// Lives outside the fixture because capture_send is a free function; SetUp empties it.
std::vector<car_state_message> sent_messages;

std::int32_t capture_send(std::span<const std::uint8_t> message, std::uint8_t id) {
    EXPECT_EQ(id, car_state_message_id);
    car_state_message m{};
    // The smaller size bounds the copy: a short message leaves zeros at the end, a long one is
    // cut.
    std::copy_n(message.begin(), std::min(message.size(), m.size()), m.begin());
    sent_messages.push_back(m);
    return 0;
}

class ostrel_car_tick : public ::testing::Test {
protected:
    void SetUp() override {
        reset_road_pool();
        read_road_data(test::flat_track_folder("flat"), game_ostrel);
        car_states = {};
        ostrel_publication_counts = {};
        ostrel_countdown_sent_ms = {};
        ostrel_services = {};
        // Must follow the reset of ostrel_services, which would wipe it.
        ostrel_services.link_send = capture_send;
        sent_messages.clear();
        race_globals.game_mode = game_mode_race;
        race_globals.solo_race = 0;
        race_globals.mirrored_track = 0;
        game_time().now_ms = 100000;
    }
    void TearDown() override {
        ostrel_services = {};
        reset_road_pool();
        race_globals.game_mode = game_mode_attract;
    }

    // Car n standing `height` ft above the road at (x, y), automatic, ready.
    car_state& place(std::int16_t n, float x, float y, float height) {
        car_state& car = car_states[static_cast<std::size_t>(n)];
        car.player_slot = n;
        car.participant_slot = n;
        car.joined = 1;
        car.drone_flag = n == 0 ? 0 : 1;
        car.time_scale = 1.0f;
        car.time_factor = 1.0f;
        // z points down, so a greater height makes it more negative: 0.5 ft up gives -1.06.
        car.spawn_position = {x, y, -0.56f - height};
        car.spawn_orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        car.car_status = -1;
        // Comes after the spawn pose, from which the car's position starts.
        reset_car_physics(car);
        car.active = 1;
        car.transmission_request = 1;
        car.gear_request = 4;
        car.ignition_input = 1;
        car.starter_input = 1;
        car.crash_limit_input = 3900;
        // Without this the first step would measure its gap from zero, 10 s, and be cut to a tenth
        // of a second instead of taking 5 ms.
        car.last_tick_time = ticks;
        return car;
    }

    // Steps car n for `periods` periods of 5 ms.
    template <typename each_fn>
    void run(std::int16_t n, int periods, each_fn&& each) {
        for (int i = 0; i < periods; ++i) {
            // Both clocks move by the same 5 ms before the step, and the callback sees the car
            // after it.
            ticks += period_ticks;
            game_time().now_ms = game_time().now_ms.load() + 5;
            step_ostrel_car(n, ticks);
            each(car_states[static_cast<std::size_t>(n)]);
        }
    }
    void run(std::int16_t n, int periods) {
        run(n, periods, [](const car_state&) {});
    }

    std::int64_t ticks = 1'000'000;
};

TEST_F(ostrel_car_tick, time_step_is_held_between_a_millisecond_and_a_tenth_of_a_second) {
    car_state& car = place(0, 0.0f, 0.0f, 0.0f);
    car.time_scale = 1.5f;
    struct step_case {
        std::int64_t gap;
        float dt;
    };
    // Gaps are in ticks: 1'000'000 is 10 s and is cut to 0.1 s, 50 is half a millisecond and is
    // raised to 0.001 s, and 500 passes as 5 ms.
    for (const step_case& c : {step_case{1'000'000, 0.1f}, step_case{0, 0.001f}, step_case{50, 0.001f},
                               step_case{500, 0.005f}}) {
        ticks += c.gap;
        step_ostrel_car(0, ticks);
        // The scale applies after the limits, so the longest step reads 0.1 x 1.5 = 0.15.
        EXPECT_FLOAT_EQ(car.dt_input, c.dt * 1.5f) << c.gap;
        EXPECT_EQ(car.last_tick_time, ticks);
    }
    // A surface parameter speeds the car's time up by a fifteenth per step.
    car.surface_param[0] = 3;
    ticks += 500;
    step_ostrel_car(0, ticks);
    // 1 + 0.06667 x 3 is 1.20001, which makes the rate about 1.8.
    EXPECT_FLOAT_EQ(car.rate, static_cast<float>(1.5 * (1.0 + 0.06667 * 3)));
}

TEST_F(ostrel_car_tick, full_throttle_in_automatic_shifts_up_through_the_gears) {
    car_state& car = place(0, 0.0f, 0.0f, 0.5f);
    run(0, 200);  // settle on the springs
    ASSERT_FALSE(std::isnan(car.position[2]));
    EXPECT_NEAR(car.speed, 0.0f, 0.5f);
    EXPECT_EQ(car.crashed, 0);

    struct shift {
        std::int16_t gear;
        float time;
    };
    std::vector<shift> shifts;
    // Read after the settling second, so that only shifts made under throttle are recorded.
    std::int16_t gear = car.gear;
    float top_speed = 0.0f;
    bool finite = true;
    car.throttle = 1.0f;
    // 4000 periods are 20 s of driving.
    run(0, 4000, [&](const car_state& c) {
        if (c.gear != gear) {
            shifts.push_back({c.gear, c.run_time});
            gear = c.gear;
        }
        top_speed = std::max(top_speed, c.speed);
        // Once false it stays false, so one check after the run covers every step.
        for (float v : c.velocity) finite = finite && std::isfinite(v);
        finite = finite && std::isfinite(c.engine_speed) && std::isfinite(c.position[0]);
    });
    EXPECT_TRUE(finite);
    EXPECT_EQ(car.crashed, 0);
    // Well into what the engine can pull in the top gear, never past it.
    const float ceiling = test::top_gear_ceiling(car);
    EXPECT_LT(top_speed, ceiling);
    EXPECT_GT(top_speed, 0.6f * ceiling);
    EXPECT_GT(car.position[0], 500.0f);  // it went forward
    EXPECT_LT(std::fabs(car.position[1]), 50.0f);
    ASSERT_GE(shifts.size(), 3u);
    // The gears must come as 2, 3, 4 with none left out. A first entry of 1 is passed over without
    // moving the expected gear, so 1, 2, 3, 4 is accepted as well.
    std::int16_t expected = 2;
    for (std::size_t i = 0; i < shifts.size(); ++i) {
        // Measured in the car's own run time, at least one second between neighbouring shifts.
        if (i > 0) EXPECT_GE(shifts[i].time - shifts[i - 1].time, 1.0f) << "shift " << i;
        if (shifts[i].gear == 1 && i == 0) continue;  // the start gear chosen from standstill
        EXPECT_EQ(shifts[i].gear, expected) << "shift " << i;
        ++expected;
    }
    EXPECT_EQ(car.gear, 4);
    EXPECT_GT(car.tachometer, 0);
    EXPECT_GT(car.speedometer, 30.0f);
}

TEST_F(ostrel_car_tick, the_countdown_holds_every_car) {
    car_state& car = place(0, 0.0f, 0.0f, 0.2f);
    race_globals.game_mode = game_mode_linked_race;
    car.throttle = 1.0f;
    // Three seconds at full throttle: the hold must override the pedal with gear 0 and with brake
    // and clutch fully down.
    run(0, 600);
    EXPECT_EQ(car.gear, 0);
    EXPECT_EQ(car.brake_pedal, 1.0f);
    EXPECT_EQ(car.clutch_pedal, 1.0f);
    EXPECT_LT(car.speed, 0.5f);
    EXPECT_LT(std::hypot(car.position[0], car.position[1]), 0.5f);
}

TEST_F(ostrel_car_tick, a_still_car_is_published_at_most_every_200_ms) {
    car_state& car = place(0, 0.0f, 0.0f, 0.0f);
    // One second to come to rest; the messages sent meanwhile are dropped.
    run(0, 200);
    sent_messages.clear();
    // The race view keeps drawing the car where it stands.
    run(0, 400, [](car_state& c) { c.view_position = c.position; });
    // 400 periods of 5 ms are 2 s, room for ten messages; where the last one of the settling run
    // fell can cost one.
    EXPECT_GE(sent_messages.size(), 9u);
    EXPECT_LE(sent_messages.size(), 10u);  // 2 s / 200 ms
    // About 390 of the 400 steps send nothing. The count also holds skips from settling, as it is
    // not cleared in between.
    EXPECT_GT(ostrel_publication_counts[0].skipped, 350);

    // A car drawn away from where it is goes out every period.
    sent_messages.clear();
    const auto drawn_away = [](car_state& c) { c.view_position = {c.position[0] + 1.0f, c.position[1], c.position[2]}; };
    // The callback runs only after a step, so the first step needs the offset set beforehand.
    drawn_away(car);
    run(0, 20, drawn_away);
    EXPECT_EQ(sent_messages.size(), 20u);
    // The snapshot carries the time of the last step, so that step published too.
    EXPECT_EQ(car.snapshot_time, ticks);

    // Nothing is sent in a solo race, nor for a car that is not a drone.
    sent_messages.clear();
    race_globals.solo_race = 1;
    run(0, 100);
    EXPECT_TRUE(sent_messages.empty());
}

TEST_F(ostrel_car_tick, car_state_message_carries_the_snapshot_mirrored_when_the_track_is) {
    car_state& car = place(0, 0.0f, 0.0f, 0.0f);
    car.world_velocity = {10.0f, 20.0f, 30.0f};
    car.position = {1.0f, 2.0f, 3.0f};
    car.steer_angle = 0.25f;
    car.damage = 1u << 1 | 1u << 24;
    // Each kind takes three bits, from bit 10 up. Mirrored, the order there is wheel 2, 3, 0, 1,
    // giving 3, 4, 1, 2.
    car.surface_kind = {1, 2, 3, 4};
    car.link_progress = {5, 2, 7};
    car.rate = 1.25f;
    ostrel_flags.own_station = 3;
    race_globals.mirrored_track = 1;
    // Called directly and not through a step, so no physics changes the values set above.
    publish_car_state(0, 4242);
    // An ASSERT, because the next line indexes the first message.
    ASSERT_EQ(sent_messages.size(), 1u);
    const car_state_message& m = sent_messages[0];
    const auto f = [&](std::size_t at) {
        float v;
        std::memcpy(&v, &m[at], 4);
        return v;
    };
    // Puts the lowest byte first on any host, while f copies the four bytes in the host's own
    // order.
    const auto u32 = [&](std::size_t at) { return std::uint32_t(m[at]) | m[at + 1] << 8 | m[at + 2] << 16 | std::uint32_t(m[at + 3]) << 24; };
    EXPECT_EQ(m[16] | m[17] << 8, 3);
    EXPECT_EQ(m[18] | m[19] << 8, 0);
    EXPECT_EQ(f(24), 10.0f);  // velocity unscaled by the rate, y mirrored
    EXPECT_EQ(f(28), -20.0f);
    EXPECT_EQ(f(36), 1.0f);
    EXPECT_EQ(f(40), -2.0f);
    EXPECT_EQ(f(76), -0.25f);
    EXPECT_EQ(u32(68), 1u << 2 | 1u << 26);  // left and right damage swapped
    // Wheel kinds: 0 -> bits 19-21, 1 -> 16-18 swapped with each other, 2 and 3 likewise.
    EXPECT_EQ(u32(72) >> 10 & 0xFFF, (3u | 4u << 3 | 1u << 6 | 2u << 9));
    EXPECT_EQ(u32(112), 4242u);
    EXPECT_EQ(f(120), 1.25f);
    EXPECT_EQ(m[180], 5);
    EXPECT_EQ(m[181], 2);
    EXPECT_EQ(m[182], 7);
    // SetUp does not reset this flag, so the test puts it back.
    ostrel_flags.own_station = 0;
}

TEST_F(ostrel_car_tick, an_old_remote_snapshot_is_shown_two_seconds_ahead_low_under_the_world) {
    car_state& car = car_states[3];
    car.snapshot_position = {100.0f, 50.0f, -3.0f};
    car.snapshot_velocity = {10.0f, -5.0f, 1.0f};
    car.snapshot_quaternion = {1.0f, 0.0f, 0.0f, 0.0f};
    car.delta_steps = 3;
    extrapolate_remote_car(car, 3.0f);
    // The 3 s age is cut to 2: x 100 + 10 x 2 = 120, y 50 - 5 x 2 = 40. z is replaced by 200, far
    // below the road, since z points down.
    EXPECT_EQ(car.view_position, (vector3{120.0f, 40.0f, 200.0f}));
    EXPECT_EQ(car.view_velocity, (vector3{0.0f, 0.0f, 0.0f}));
    // The steps still waiting are dropped, not played later.
    EXPECT_EQ(car.delta_steps, 0);

    car.delta_steps = 2;
    car.delta_quaternion = {0.0f, 0.0f, 0.0f, 1.0f};
    extrapolate_remote_car(car, 0.5f);
    // Half a second of the snapshot velocity: 100 + 5, 50 - 2.5 and -3 + 0.5. One of the two
    // waiting steps is used up.
    EXPECT_EQ(car.view_position, (vector3{105.0f, 47.5f, -2.5f}));
    EXPECT_EQ(car.delta_steps, 1);
    // Scalar 1 plus z 1: a quarter turn about z, normalised by the squared length.
    EXPECT_NEAR(car.view_orientation[0], 0.0f, 1e-6f);
    // With scalar and z both 1 the squared length is 2, so this entry is -2 x 1 x 1 / 2 = -1.
    EXPECT_NEAR(car.view_orientation[1], -1.0f, 1e-6f);
}

TEST_F(ostrel_car_tick, a_restarted_car_flies_a_quarter_up_at_375_ms_and_lands_at_1500) {
    car_state& car = place(2, 0.0f, 0.0f, 0.0f);
    car.spawn_position = {0.0f, 0.0f, 0.0f};
    car.respawn_position = {160.0f, 0.0f, 0.0f};
    car.crash_quaternion = {1.0f, 0.0f, 0.0f, 0.0f};
    car.respawn_quaternion = {1.0f, 0.0f, 0.0f, 0.0f};
    car.car_status = 0;
    car.respawning = 1;
    car.respawn_start_time = game_time().now_ms.load();
    const std::int64_t start = car.respawn_start_time;
    std::vector<vector3> path;
    // Lift point: (80, 0, -20) (an eighth of 160 ft up).
    while (car.car_status >= 0 && game_time().now_ms.load() - start < 2000) {
        // Unlike run, this loop moves the millisecond clock after the step, so the first step
        // falls at 0 ms of the flight and steps of 5 meet 375 and 1125 exactly. The 2000 ms limit
        // ends the loop if the car never lands.
        ticks += period_ticks;
        step_ostrel_car(2, ticks);
        if (game_time().now_ms.load() - start == 375) {
            // A quarter of the way to the lift point: 80 / 4 = 20 along and 20 / 4 = 5 up.
            EXPECT_NEAR(car.position[0], 20.0f, 1e-3f);
            EXPECT_NEAR(car.position[2], -5.0f, 1e-3f);
        }
        if (game_time().now_ms.load() - start == 1125) {
            // Midway between the lift point and the landing: (80 + 160) / 2 = 120, with half of
            // the 20 ft height left.
            EXPECT_NEAR(car.position[0], 120.0f, 1e-3f);
            EXPECT_NEAR(car.position[2], -10.0f, 1e-3f);
        }
        game_time().now_ms = game_time().now_ms.load() + 5;
    }
    EXPECT_EQ(car.car_status, -2);
    EXPECT_EQ(car.respawning, 0);
    EXPECT_NE(car.damage & 8u, 0u);  // hidden until the race view releases it
    // The flight's first step published the car low under the world.
    ASSERT_FALSE(sent_messages.empty());
    float z;
    // Position starts at byte 36 with four bytes a coordinate, so z is at 44.
    std::memcpy(&z, &sent_messages.front()[44], 4);
    EXPECT_EQ(z, 200.0f);
}

}  // namespace
}  // namespace tvl
