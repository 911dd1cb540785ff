// The second game's car model, collision step and car step on level
// Python-made tracks bound as collision instances: settling, crash surfaces,
// car contact by game mode, snapshots, respawns, flights and the link record.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/current_game.h"
#include "games/vennix/race/car_collision.h"
#include "games/vennix/race/car_model.h"
#include "games/vennix/race/car_record.h"
#include "games/vennix/race/car_step.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/vennix_game_hooks.h"
#include "runtime/car_physics/car_pose.h"
#include "runtime/car_physics/flat_track_fixture.h"
#include "runtime/car_physics/top_gear_ceiling.h"
#include "runtime/car_physics/published_progress.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/road/collision_instance.h"
#include "runtime/road/collision_queries.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace tvl {
namespace {

// Ticks are 10 microseconds long, so 400 of them make 4 ms.
constexpr std::int64_t period_ticks = 400;  // 4 ms

// These two are globals because the service callbacks that fill them capture nothing.
std::int32_t records_ready = 0;
std::vector<std::int32_t> cues;

// Holds a loaded track, the cars placed on it and a clock that the test moves by hand. SetUp loads
// the flat track; a test calls load() again for another one, place() to put a car down, and
// period() or run() to let time pass.
class vennix_car : public ::testing::Test {
protected:
    void SetUp() override { load("flat"); }
    void TearDown() override {
        vennix_services = {};
        // load() does not reset this flag, so a test that sets it relies on this line.
        vennix_flags.crash_immunity = 0;
        reset_road_pool();
        reset_collision_pool();
        race_globals.game_mode = game_mode_attract;
    }

    // Can be called again within a test: it empties the pools before reading the new track and
    // binds the collision instances after it. Cars, step states, services and counters start
    // afresh, so cars must be placed after the call.
    void load(const char* track) {
        reset_road_pool();
        reset_collision_pool();
        read_road_data(test::flat_track_folder(track), game_vennix);
        car_states = {};
        bind_road_collision();
        vennix_step_states = {};
        vennix_services = {};
        vennix_services.car_record_ready = [](std::span<const std::uint8_t>) { ++records_ready; };
        vennix_services.play_sound_cue = [](std::int32_t cue) { cues.push_back(cue); };
        records_ready = 0;
        cues.clear();
        race_globals.game_mode = game_mode_race;
        race_globals.solo_race = 0;
        race_globals.viewed_car = 0;
        // Far enough from 0 that tests can set start times some seconds in the past.
        game_time().now_ms = 100000;
    }

    // Puts car n at rest with its wheels about height feet above the road and its engine controls
    // on. Car 0 is the player's and the others are drones run here.
    car_state& place(std::int16_t n, float x, float y, float height) {
        car_state& car = car_states[static_cast<std::size_t>(n)];
        car.player_slot = n;
        car.participant_slot = n;
        car.joined = 1;
        car.collisions_on = 1;
        car.drone_flag = n == 0 ? 0 : 1;
        car.time_scale = 1.0f;
        car.time_factor = 1.0f;
        // World z points down, so a greater height is a smaller z: a height of 2 gives -2.45.
        car.spawn_position = {x, y, -0.45f - height};
        car.spawn_orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        car.car_status = -1;
        vennix_reset_car_physics(car);
        car.active = 1;
        car.transmission_request = 1;
        car.gear_request = 4;
        car.ignition_input = 1;
        car.starter_input = 1;
        car.crash_limit_input = 6000;
        // The first step then measures its time from the fixture's clock and not from 0.
        car.last_tick_time = ticks;
        // The view pose is otherwise written by step_car_flight, so tests that call the collision
        // step directly need it set here.
        car.view_position = car.position;
        car.view_orientation = car.orientation.matrix;
        return car;
    }

    // One period as the simulation thread runs it: every joined car flown
    // from its snapshot, then car n stepped.
    void period(std::int16_t n) {
        // Both clocks move by the same 4 ms: 400 ticks here, 4 on the millisecond clock. Moving
        // one alone would set the physics step and the timed events apart.
        ticks += period_ticks;
        game_time().now_ms = game_time().now_ms.load() + 4;
        for (car_state& c : car_states)
            if (c.joined != 0)
                step_car_flight(c, static_cast<float>((ticks - c.snapshot_time) * 1e-5 * c.snapshot_rate));
        step_vennix_car(n, ticks);
    }
    void run(std::int16_t n, int periods) {
        for (int i = 0; i < periods; ++i) period(n);
    }

    // The tick clock has an origin of its own, unrelated to the value of now_ms; what counts is
    // that both advance together.
    std::int64_t ticks = 2'000'000;
};

TEST_F(vennix_car, a_two_foot_drop_settles_on_the_springs) {
    car_state& car = place(0, 0.0f, 0.0f, 2.0f);
    // Type 6 is what the wheels report while they hang above the road; once the car has settled
    // they report 2.
    EXPECT_EQ(car.surface_type, (std::array<std::int32_t, 4>{6, 6, 6, 6}));
    float lowest = car.position[2];
    // 750 periods of 4 ms are 3 s.
    for (int i = 0; i < 750; ++i) {
        period(0);
        lowest = std::max(lowest, car.position[2]);
        ASSERT_TRUE(std::isfinite(car.position[2]));
    }
    EXPECT_EQ(car.crashed, 0);
    EXPECT_LT(car.speed, 0.2f);
    EXPECT_LT(std::fabs(car.ang_vel[0]) + std::fabs(car.ang_vel[1]), 0.05f);
    for (std::size_t w = 0; w < 4; ++w) {
        EXPECT_EQ(car.surface_type[w], 2) << w;
        // Above 0.1 the spring carries load, so no wheel is left hanging; the upper limit catches
        // a car that sinks into the road.
        EXPECT_GT(car.compression[w], 0.1f) << w;
        EXPECT_LT(car.compression[w], 1.0f) << w;
    }
    EXPECT_LT(std::hypot(car.position[0], car.position[1]), 0.5f);
    // Standing still, its surface frames are the road's, packed in 1.14.
    EXPECT_EQ(car.surface[0].fixed[8], 16384);
    EXPECT_EQ(car.surface[0].normal_z, 16384);
}

TEST_F(vennix_car, driving_forward_in_automatic_goes_up_the_gears) {
    car_state& car = place(0, 0.0f, 0.0f, 0.0f);
    // One second to settle, so that the throttle opens with the wheels on the road; the drive that
    // follows lasts 4000 * 4 ms = 16 s.
    run(0, 250);
    car.throttle = 1.0f;
    std::int16_t top_gear = 0;
    float top_speed = 0.0f;
    for (int i = 0; i < 4000; ++i) {
        period(0);
        top_gear = std::max(top_gear, car.gear);
        top_speed = std::max(top_speed, car.speed);
        ASSERT_TRUE(std::isfinite(car.speed));
    }
    EXPECT_EQ(car.crashed, 0);
    EXPECT_GT(car.position[0], 500.0f);
    EXPECT_GE(top_gear, 3);
    // Well into what the engine can pull in the top gear, never past it.
    const float ceiling = test::top_gear_ceiling(car, car.vennix_factors[vennix_factor::gear_ratio_scale]);
    EXPECT_LT(top_speed, ceiling);
    EXPECT_GT(top_speed, 0.6f * ceiling);
}

TEST_F(vennix_car, a_crash_surface_marks_a_racing_car_crashed_with_2) {
    // Replaces the flat track that SetUp loaded, and must come before the cars are placed.
    load("crash");
    struct crash_case {
        std::int16_t status;
        std::uint8_t immune;
        std::uint8_t expected;
    };
    // A racing car is marked; one in its respawn flight (status 0) and one with immunity are not.
    for (const crash_case& c : {crash_case{-1, 0, 2}, crash_case{0, 0, 0}, crash_case{-1, 1, 0}}) {
        car_state& car = place(0, 0.0f, 0.0f, 0.0f);
        // The three cases share car 0, so a mark left by the first must not show up in the others.
        car.crashed = 0;
        car.car_status = c.status;
        vennix_flags.crash_immunity = c.immune;
        // The collision step is called directly, so the test supplies the time step and its
        // inverse: 1 / 0.004 = 250.
        car.dt = 0.004f;
        car.inv_dt = 250.0f;
        vennix_step_car_collision(car);
        EXPECT_EQ(car.crashed, c.expected) << c.status << " " << int(c.immune);
        // The crash surface is seen in all three cases, so a 0 above means that the mark was held
        // back and not that the wheels missed the surface.
        EXPECT_EQ(car.surface_type[0], 3);
    }
}

TEST_F(vennix_car, cars_pass_through_each_other_in_modes_12_and_14) {
    car_state& a = place(0, 0.0f, 0.0f, 0.0f);
    car_state& b = place(1, 8.0f, 0.5f, 0.0f);   // its rear corners in a's nose
    car_state& c = place(2, -8.0f, -0.5f, 0.0f);  // its front corners in a's tail
    // Both neighbours close in on the standing car, b backwards from the front and c forwards from
    // behind, so each gives a contact force of its own.
    b.snapshot_velocity = {-20.0f, 0.0f, 0.0f};
    c.snapshot_velocity = {5.0f, 0.0f, 0.0f};  // a gentler touch at the tail
    // The step looks for neighbours in this span, which keeps the rest of the car table out of the
    // test.
    const std::span<car_state> cars(car_states.data(), 3);
    for (std::uint16_t mode : {12, 14}) {
        race_globals.game_mode = mode;
        vennix_step_car_collision(a, cars);
        EXPECT_EQ(a.contact_force, (vector3{0.0f, 0.0f, 0.0f})) << mode;
    }
    race_globals.game_mode = game_mode_race;
    vennix_step_car_collision(a, cars);
    const vector3 both = a.contact_force;
    EXPECT_LT(both[0], 0.0f);

    // Each neighbour alone: the two-car force is their sum.
    b.joined = 0;
    // A car that has not joined gives no contact, so clearing the flag takes one neighbour away
    // without moving it.
    vennix_step_car_collision(a, cars);
    const vector3 from_c = a.contact_force;
    b.joined = 1;
    c.joined = 0;
    vennix_step_car_collision(a, cars);
    const vector3 from_b = a.contact_force;
    // The tolerance is one per cent of the force plus 0.01, so that a component near 0 can pass
    // too: for a force of 1000 it is 10.01.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(both[i], from_b[i] + from_c[i], 1e-2f * (1.0f + std::fabs(both[i])));
    EXPECT_LT(from_b[0], 0.0f);  // pushed back by the car at its nose
    EXPECT_GT(from_c[0], 0.0f);  // and forward by the one at its tail

    // A car with contacts off touches nobody.
    c.joined = 1;
    a.collisions_on = 0;
    vennix_step_car_collision(a, cars);
    EXPECT_EQ(a.contact_force, (vector3{0.0f, 0.0f, 0.0f}));
}

TEST_F(vennix_car, a_still_car_takes_a_snapshot_every_2000_ms) {
    car_state& car = place(0, 0.0f, 0.0f, 0.0f);
    run(0, 500);  // 2 s to settle
    // A reference, so the counts read later are the current ones.
    const vennix_car_step_state& state = vennix_step_states[0];
    const std::int32_t moved_before = state.moved;
    run(0, 2500);  // 10 s standing
    // Ten seconds at one snapshot every 2 s make 5; one more or less is allowed because the window
    // may begin anywhere between two snapshots.
    EXPECT_GE(state.moved - moved_before, 4);
    EXPECT_LE(state.moved - moved_before, 6);
    EXPECT_GT(state.still, 2000);

    // A tachometer change of more than 200 sends at once.
    const std::int32_t moved = state.moved;
    // The gap is made on the snapshot's side and is 500 wide, so it stays above 200 even if the
    // tachometer drifts a little during the period.
    car.snapshot_tachometer = static_cast<std::int16_t>(car.tachometer + 500);
    period(0);
    EXPECT_EQ(state.moved, moved + 1);
    // The snapshot carries the tick time of the step that took it, which step_car_flight later
    // uses to find its age.
    EXPECT_EQ(car.snapshot_time, ticks);
}

TEST_F(vennix_car, a_respawn_is_at_the_lift_point_at_750_ms_and_done_after_1500) {
    car_state& car = place(3, 0.0f, 0.0f, 0.0f);
    car.position = {0.0f, 0.0f, 0.0f};
    car.respawn_position = {0.0f, 240.0f, 0.0f};
    car.crash_quaternion = {1.0f, 0.0f, 0.0f, 0.0f};
    car.respawn_quaternion = {0.0f, 0.0f, 0.0f, 1.0f};  // half a turn about z
    car.car_status = 0;
    car.respawning = 1;
    // Periods of 4 ms from 2 ms into the flight pass 750 ms exactly.
    car.respawn_start_time = game_time().now_ms.load() - 2;
    const std::int64_t start = car.respawn_start_time;
    bool seen_lift = false;
    // Steps the car directly instead of through period(), since the clock has to move after the
    // step: the first step is then 2 ms into the flight, and 2 + 187 * 4 = 750.
    while (car.car_status >= 0) {
        ticks += period_ticks;
        step_vennix_car(3, ticks);
        const std::int64_t t = game_time().now_ms.load() - start;
        if (t == 750) {
            seen_lift = true;
            EXPECT_NEAR(car.position[1], 120.0f, 1e-3f);
            EXPECT_NEAR(car.position[2], -30.0f, 1e-3f);  // an eighth of 240 ft up
        }
        // With z pointing down, 200 lies far below the road.
        if (t == 2) EXPECT_EQ(car.snapshot_position[2], 200.0f);  // the first frame's snapshot
        // Ends the test if the flight never finishes; the loop has no other limit.
        ASSERT_LT(t, 2000);
        game_time().now_ms = game_time().now_ms.load() + 4;
    }
    EXPECT_TRUE(seen_lift);
    // The flight ends in the waiting state and not in racing: setting the car to -1 is left to the
    // release.
    EXPECT_EQ(car.car_status, -2);
    EXPECT_EQ(car.respawning, 0);  // a drone clears it itself
    EXPECT_NEAR(car.position[1], 240.0f, 2.0f);
    EXPECT_NE(car.damage & 8u, 0u);
}

// A placed car's markers wait: not while it stands inactive, not through
// its respawn flight nor while it waits at -2 to be released; its first
// racing step ends the wait.
TEST_F(vennix_car, a_placement_is_done_at_the_cars_first_racing_step) {
    car_state& car = place(3, 0.0f, 0.0f, 0.0f);
    auto expect_waiting = [&](const char* when) {
        EXPECT_EQ(car.placement_pending, 1) << when;
        EXPECT_EQ(car.placement_done, 0) << when;
    };
    car.placement_pending = 1;
    car.placement_done = 0;
    car.active = 0;
    run(3, 5);
    expect_waiting("inactive");
    car.active = 1;
    car.respawn_position = {0.0f, 40.0f, 0.0f};
    car.crash_quaternion = {1.0f, 0.0f, 0.0f, 0.0f};
    car.respawn_quaternion = {1.0f, 0.0f, 0.0f, 0.0f};
    car.car_status = 0;
    car.respawning = 1;
    car.respawn_start_time = game_time().now_ms.load();
    // 1000 periods are 4 s, well over the 1.5 s of a flight, so a car that never lands falls
    // through to the ASSERT below.
    for (int i = 0; i < 1000 && car.car_status >= 0; ++i) {
        period(3);
        // The status is looked at again because the period that ends the flight moves the car on
        // to -2.
        if (car.car_status >= 0) expect_waiting("flying");
    }
    ASSERT_EQ(car.car_status, -2);
    run(3, 5);
    expect_waiting("waiting for the release");
    // Stands in for the release, which takes a waiting car from -2 to -1.
    car.car_status = -1;
    period(3);
    EXPECT_EQ(car.placement_pending, 0);
    EXPECT_EQ(car.placement_done, 1);
}

TEST_F(vennix_car, a_three_second_old_snapshot_is_flown_two_seconds_ahead_at_z_200) {
    car_state& car = car_states[5];
    car.snapshot_position = {10.0f, 20.0f, -1.0f};
    car.snapshot_velocity = {3.0f, -4.0f, 5.0f};
    car.snapshot_accel = {1.0f, 1.0f, 1.0f};
    car.snapshot_quaternion = {2.0f, 0.0f, 0.0f, 0.0f};
    car.delta_quaternion = {0.1f, 0.0f, 0.0f, 0.0f};
    car.delta_steps = 4;
    step_car_flight(car, 3.0f);
    // The age of 3 s is held to 2: x = 10 + 3 * 2 = 16 and y = 20 - 4 * 2 = 12. The acceleration
    // is left out, z is set to 200 and the velocity to 0.
    EXPECT_EQ(car.view_position, (vector3{16.0f, 12.0f, 200.0f}));
    EXPECT_EQ(car.view_velocity, (vector3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(car.delta_steps, 0);
    // The quaternion of length 2 still gives a plain unit matrix, so the conversion takes out its
    // length.
    EXPECT_EQ(car.view_orientation, (matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1}));

    // Within 2 s in a race: dead reckoning with half the acceleration.
    car.delta_steps = 2;
    car.delta_quaternion = {0.5f, 0.0f, 0.0f, 0.0f};
    step_car_flight(car, 1.0f);
    // After 1 s, x = 10 + 3 + 0.5 * 1 = 13.5; y and z follow in the same way.
    EXPECT_EQ(car.view_position, (vector3{13.5f, 16.5f, 4.5f}));
    EXPECT_EQ(car.delta_steps, 1);
    // One turning step was added, 2.0 + 0.5. The start from 2.0 also shows that the old snapshot
    // above dropped its steps without adding them.
    EXPECT_EQ(car.snapshot_quaternion[0], 2.5f);
}

TEST_F(vennix_car, the_race_button_repairs_and_asks_for_a_reset_after_5_s) {
    car_state& car = place(0, 0.0f, 0.0f, 0.0f);
    player_race_states = {};
    vennix_flags.race_start_ms = game_time().now_ms.load() - 4000;
    // The ten highest bits and, apart from them, bit 8, which the repair must leave alone.
    car.damage = 0xFFC00000u | 8u;
    handle_race_button(1, car);
    EXPECT_EQ(car.damage, 0xFFC00008u);
    EXPECT_EQ(player_race_states[0].reset_requested, 0);
    // Exactly 5000 ms already counts: the high bits are cleared and the reset is requested, with a
    // single cue over both presses.
    vennix_flags.race_start_ms = game_time().now_ms.load() - 5000;
    handle_race_button(1, car);
    EXPECT_EQ(car.damage, 8u);
    EXPECT_EQ(player_race_states[0].reset_requested, 1);
    EXPECT_EQ(cues, (std::vector<std::int32_t>{58}));
    // Letting the button go does nothing more, so the cue is not played twice.
    handle_race_button(0, car);
    EXPECT_EQ(cues.size(), 1u);
}

// A record dumped to a file and read back by the Python parser.
std::map<std::string, double> parse_record(const car_record& record) {
    test::temp_folder folder;
    const auto file = folder / "record.bin";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the script opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(record.data()), record.size());
    const auto out = folder / "parsed.txt";
    const std::string command = fmt::format("python3 '{}/tests/runtime/car_physics/physics_reference.py' record '{}' > '{}'",
                                            tvl::test::source_dir().string(), file.string(), out.string());
    // An ASSERT cannot be used in a function that returns a value. A failed script gives an empty
    // map, which the caller checks.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::map<std::string, double> fields;
    std::ifstream in(out);
    std::string name;
    double value = 0;
    while (in >> name >> value) fields[name] = value;
    return fields;
}

// In the program the record waits for the link in a buffer of its own: a
// world-object action the race frame left waiting is not replaced, and a
// solo race sends nothing.
TEST_F(vennix_car, the_programs_car_record_waits_for_the_link_beside_the_frames_message) {
    vennix_link& link = vennix_cabinet_link();
    for (const std::uint8_t solo : {0, 1}) {
        // Each case starts a session of its own, since the previous case leaves its 44 byte
        // message untaken.
        start_vennix_link_session(link);
        // Replaces the counting callbacks from load() with the program's own services, which hand
        // the record to the link.
        connect_vennix_services();
        race_globals.solo_race = solo;
        const std::array<std::uint8_t, 44> action{};
        ASSERT_TRUE(link.outgoing.write(action));
        car_state& car = place(0, 0.0f, 0.0f, 0.0f);
        vennix_flags.slot_station_number[0] = 4;
        snapshot_car_state(car, 5000);
        EXPECT_EQ(link.outgoing.message().size(), 44u) << "the frame's message stays";
        if (solo != 0) {
            EXPECT_FALSE(link.outgoing_car_state.waiting());
            continue;
        }
        const auto record = link.outgoing_car_state.take();
        ASSERT_EQ(record.size(), 538u);
        // The length is stored low byte first: 26 + 2 * 256 = 538. The time below is read the same
        // way, 136 + 19 * 256 = 5000.
        EXPECT_EQ(record[16] | record[17] << 8, 538);
        EXPECT_EQ(record[18], 0);
        EXPECT_EQ(record[19], 4);
        EXPECT_EQ(record[24] | record[25] << 8, 5000);
    }
    race_globals.solo_race = 0;
    disconnect_vennix_services();
    start_vennix_link_session(link);
}

TEST_F(vennix_car, the_link_record_packs_the_snapshot) {
    car_state& car = place(0, 0.0f, 0.0f, 0.0f);
    vennix_flags.slot_station_number[0] = 6;
    publish_track_progress(0, 1234.5f);
    // One value beyond the range, one negative and one equal to the smallest step of the packed
    // format, 1/256.
    car.ang_vel = {200.0f, -0.5f, 1.0f / 256.0f};
    // The first two lie outside the limits of the record and are held to 120 and -120.
    car.world_accel = {500.0f, -500.0f, 3.0f};
    car.world_velocity = {1.0f, 2.0f, 3.0f};
    car.steer_angle = -0.3f;
    car.link_progress = {0, 3, 70};
    // The record has a single spin for the car, the mean of the four wheels: (10 + 10 + 20 + 20) /
    // 4 = 15, times 256.
    car.wheel[0].spin_rate = car.wheel[1].spin_rate = 10.0f;
    car.wheel[2].spin_rate = car.wheel[3].spin_rate = 20.0f;
    const float angle = 0.5f;
    // A turn about z, so that the quaternion has a last part other than 0 to pack.
    set_orientation_matrix(car.orientation, {std::cos(angle), -std::sin(angle), 0, std::sin(angle), std::cos(angle), 0, 0, 0, 1});
    snapshot_car_state(car, 123456789);
    EXPECT_EQ(records_ready, 1);

    const auto f = parse_record(vennix_outgoing_car_record);
    // Stops here if the script gave nothing, because at() would throw on a missing name.
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.at("length"), 538);
    EXPECT_EQ(f.at("kind"), 0);
    EXPECT_EQ(f.at("station"), 6);
    EXPECT_EQ(f.at("time"), 123456789);
    EXPECT_FLOAT_EQ(f.at("progress"), 1234.5f);
    EXPECT_EQ(f.at("ang0"), 32512);  // 200 held to 127, x 256
    EXPECT_EQ(f.at("ang1"), -128);
    EXPECT_EQ(f.at("ang2"), 1);
    EXPECT_EQ(f.at("accel0"), 120.0);
    EXPECT_EQ(f.at("accel1"), -120.0);
    EXPECT_EQ(f.at("velocity2"), 3.0);
    // -0.3 * 256 = -76.8 is cut towards zero to -76, not rounded to -77.
    EXPECT_EQ(f.at("steer"), static_cast<double>(std::trunc(-0.3 * 256)));
    EXPECT_EQ(f.at("spin"), 15 * 256);
    // The low six bits hold the second count and the bits above them the lap: 70 & 63 = 6 and 3 <<
    // 6 = 192 make 198.
    EXPECT_EQ(f.at("laps"), (70 & 63) | 3 << 6);
    // The quaternion (scalar first, unnormalised) x 4096, truncated.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.at(fmt::format("quat{}", i)), std::trunc(static_cast<double>(car.snapshot_quaternion[static_cast<std::size_t>(i)]) * 4096.0)) << i;
    EXPECT_NE(f.at("quat3"), 0);

    // A drone that is not car 0 writes it too; a plain remote car does not.
    car_states[4].drone_flag = 0;
    snapshot_car_state(car_states[4], 1);
    EXPECT_EQ(records_ready, 1);
    // In a solo race even the player's own car writes no record, so the count stays at 1. The next
    // load() clears the flag.
    race_globals.solo_race = 1;
    snapshot_car_state(car, 2);
    EXPECT_EQ(records_ready, 1);
    // Neither load() nor TearDown resets the published progress or the station number, so they are
    // put back here.
    publish_track_progress(0, 0.0f);
    vennix_flags.slot_station_number[0] = 0;
}

}  // namespace
}  // namespace tvl
