/*
 * Drives ostrel_car_sounds through its update passes and compares the commands it sends with
 * expected words. Tests write car and player state into the process-wide arrays, move a fake
 * clock, run a pass and read a recorder that stands in for the sound output. The outcome depends
 * on time as well as state: impacts, scrapes and positional sounds wait for set delays, and
 * channels fire at their own rates, so many tests first make every channel fire on each pass. One
 * test swaps the recorder for the real senders and command buffers.
 */
#include "games/ostrel/sound/car_sounds.h"

#include <gtest/gtest.h>

#include "audio/ostrel/command_buffer.h"
#include "audio/ostrel/sound_senders.h"
#include "games/ostrel/sound/sound_output.h"
#include "games/ostrel/sound/sound_recorder.h"
#include "runtime/car_state.h"
#include "runtime/fake_time.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {
namespace {

using words = std::vector<std::uint16_t>;

class car_sounds_test : public ::testing::Test {
protected:
    void SetUp() override {
        car_states = {};
        player_race_states = {};
        race_globals.viewed_car = 0;
        race_globals.demo_race_active = 0;
        race_globals.demo_sound_enabled = 1;
        race_globals.mirrored_track = 0;
        race_globals.selected_track = 0;
        // The timer starts at 0 with 600000 ms, so the clock values used in the tests are also the
        // time into the race.
        race_globals.timer.set(600000, 0);
        // Takes every car out of play; a test that needs another car heard sets its status to -1.
        for (auto& c : car_states) c.car_status = -2;
        sounds.output = &out;
        sounds.clock = &clock;
        // Puts the rates at the start of their warm-up, as the test of the first sixteen passes
        // expects.
        sounds.update_sound_rates(0);
        clock.now_ms = 1000;
    }

    // Every channel fires on every pass.
    void fire_every_pass() {
        // Skips the warm-up and the ramp by setting both to their end values. The phase moves 256
        // a pass, so a period of 256 comes round on each one.
        sounds.rates.warm_up = 16;
        sounds.rates.ramp = 2048;
        for (auto& c : sounds.rates.channels) c = {0, 0, 256};
    }

    // Passes less than 10 ms apart do nothing, so the times within a test must lie at least that
    // far apart for each call to count.
    void pass_at(std::int64_t ms, int engine_on = 1) {
        clock.now_ms = ms;
        sounds.update_car_sounds(engine_on, 0);
    }

    test::fake_time time;
    game_clock clock{time};
    test::sound_recorder out;
    ostrel_car_sounds sounds;
};

TEST_F(car_sounds_test, corner_impacts_play_the_strongest_corner_then_a_soft_hit_within_a_second) {
    fire_every_pass();
    // Two corners are hit at once; only the stronger, 20000, may be heard.
    car_states[0].corner_force[0] = {20000, 0, 0};
    car_states[0].corner_force[1] = {9000, 0, 0};
    pass_at(1000);
    pass_at(1050);
    EXPECT_TRUE(out.queued({0x8075, 0x8077, 0x8082}).empty()) << "an impact latches after 101 ms";
    pass_at(1101);
    // Force 20000 gives 200 in the second command, as 15000 gives 150 further down.
    EXPECT_EQ(out.queued({0x8075, 0x8077, 0x8082}), (std::vector<words>{{0x8075, 0xFFA0, 0x040}, {0x8082, 200, 0x040}}));
    EXPECT_EQ(sounds.hard_hit_ms, 1101);

    out.calls.clear();
    // Takes the forces away, so a sound at 1200 could only come from the 9000 still remembered for
    // corner 1.
    car_states[0].corner_force = {};
    pass_at(1200);
    EXPECT_TRUE(out.queued({0x8075, 0x8077, 0x8082}).empty()) << "the weaker corner was spent with the first";
    car_states[0].corner_force[2] = {0, 0, 15000};
    // The new hit is noted at 1500 and latches at 1601, 500 ms after the hard one at 1101. Being
    // within a second it plays 0x8077 instead of 0x8075, and the remembered hard hit is cleared.
    pass_at(1500);
    pass_at(1601);
    EXPECT_EQ(out.queued({0x8075, 0x8077, 0x8082}), (std::vector<words>{{0x8077, 150, 0x0C0}, {0x8082, 150, 0x0C0}}));
    EXPECT_EQ(sounds.hard_hit_ms, 0);
}

TEST_F(car_sounds_test, a_contact_impact_plays_by_its_body_direction) {
    fire_every_pass();
    // Force along one body axis only; the direction word for it is 0x080, where the corners above
    // gave 0x040 and 0x0C0.
    car_states[0].contact_force = {0, -8000, 0};
    pass_at(1000);
    pass_at(1101);
    EXPECT_EQ(out.queued({0x8075, 0x8077, 0x8082}), (std::vector<words>{{0x8077, 190, 0x080}, {0x8082, 190, 0x080}}));
}

TEST_F(car_sounds_test, impacts_below_the_floor_or_of_a_crashed_car_stay_silent) {
    fire_every_pass();
    // The length of (4000, 3000, 0) is the floor itself, and an impact has to exceed it.
    car_states[0].corner_force[0] = {4000, 3000, 0};  // exactly 5000
    pass_at(1000);
    pass_at(1200);
    EXPECT_TRUE(out.queued({0x8075, 0x8077}).empty());
    car_states[0].corner_force[0] = {30000, 0, 0};
    // Noted at 1300, this hit would be due by the pass at 1450. The crash set in between must drop
    // it.
    pass_at(1300);
    car_states[0].crashed = 1;
    pass_at(1450);
    EXPECT_TRUE(out.queued({0x8075, 0x8077}).empty());
    EXPECT_EQ(sounds.impacts[0].time_ms, 0) << "a crash clears every slot";
}

TEST_F(car_sounds_test, a_side_scrape_starts_holds_and_stops) {
    fire_every_pass();
    car_state& v = car_states[0];
    // Two corners with a sideways force and enough speed make a scrape; 40 is enough and 20, used
    // below, is not.
    v.speed = 40;
    v.corner_force[1] = {0, 10, 0};
    v.corner_force[3] = {0, 10, 0};
    pass_at(1000);
    EXPECT_EQ(out.queued({0x8076, 0x807D, 0x807E}), (std::vector<words>{{0x8076, 0x180, 0xA5}}));
    EXPECT_EQ(sounds.scrape_state, 2);
    out.calls.clear();
    pass_at(1100);
    EXPECT_TRUE(out.queued({0x8076, 0x807D, 0x807E}).empty()) << "held only after more than 100 ms";
    // 111 ms after the start, so the hold command 0x807D follows the start command 0x8076. At
    // exactly 100 ms it had to wait.
    pass_at(1111);
    EXPECT_EQ(out.queued({0x8076, 0x807D, 0x807E}), (std::vector<words>{{0x807D, 0x180, 0xA5}}));
    out.calls.clear();
    // The corner forces stay, so the drop in speed alone stops the scrape.
    v.speed = 20;
    pass_at(1200);
    EXPECT_EQ(out.queued({0x8076, 0x807D, 0x807E}), (std::vector<words>{{0x807E, 0, 0}}));
    EXPECT_EQ(sounds.scrape_state, 0);
}

TEST_F(car_sounds_test, bumps_sound_only_when_the_level_rises) {
    fire_every_pass();
    car_state& v = car_states[0];
    v.bump_sound = 0x33;
    // The order of the rows matters, since each level is compared with the one before: 3 rises
    // from 0, 1 falls, 2 rises from 1, and the second 2 is no rise.
    const struct {
        std::int32_t level;
        std::vector<words> expected;
    } cases[] = {
        {3, {{0x8079, 0x8C, 0x33}, {0x8082, 0x8C, 0x33}}},
        {1, {}},
        {2, {{0x8083}, {0x8082, 0x8C, 0x33}}},
        {2, {}},
    };
    std::int64_t t = 1000;
    for (const auto& c : cases) {
        out.calls.clear();
        v.bump_level = c.level;
        pass_at(t += 20);
        EXPECT_EQ(out.queued({0x8079, 0x8083, 0x8078, 0x8082}), c.expected) << "level " << c.level;
        // The acknowledged level follows falls as well. Without that, level 2 would still be
        // measured against 3 and stay silent.
        EXPECT_EQ(v.bump_level_ack, c.level);
    }
}

TEST_F(car_sounds_test, tyre_source_three_sounds_from_2400_on) {
    car_state& v = car_states[0];
    // The source works on the sum of wheels 2 and 3: 1200 + 1199 = 2399 is silent and 1200 + 1200
    // = 2400 sounds. At 9000 the words are the same as at 2400.
    const struct {
        float front, rear;
        bool sounds;
    } cases[] = {{1200, 1199, false}, {1200, 1200, true}, {4000, 5000, true}};
    for (const auto& c : cases) {
        out.calls.clear();
        // Silencing can send voice commands of its own, so the recorder is emptied again after it.
        sounds.silence_tire_voices(0);
        out.calls.clear();
        v.wheel[2].longitudinal_force = c.front;
        v.wheel[3].longitudinal_force = c.rear;
        sounds.update_tire_sounds(0);
        const auto voices = out.of_kind('v');
        if (!c.sounds) {
            EXPECT_TRUE(voices.empty()) << c.front + c.rear;
            continue;
        }
        ASSERT_EQ(voices.size(), 1u) << c.front + c.rear;
        EXPECT_EQ(voices[0].words, (words{3, 1140, 253}));
        // Marks grow with the volume word 253 above a threshold, in whole numbers: 133 * 256 / 136
        // gives 250 for the skid and 63 * 256 / 66 gives 244 for the smoke.
        EXPECT_EQ(sounds.skid_marks[0][3], (253 - 120) * 256 / 136);
        EXPECT_EQ(sounds.smoke_marks[0][2], (253 - 190) * 256 / 66);
        EXPECT_EQ(v.damage & 0x30600u, 0x30600u);
    }
    // Below the first breakpoint an active voice fades by 32 a pass.
    out.calls.clear();
    v.wheel[2].longitudinal_force = 0;
    v.wheel[3].longitudinal_force = 0;
    sounds.update_tire_sounds(0);
    ASSERT_EQ(out.of_kind('v').size(), 1u);
    // The fade takes 253 to 221 and leaves the pitch at 1140.
    EXPECT_EQ(out.of_kind('v')[0].words, (words{3, 1140, 221}));
}

TEST_F(car_sounds_test, tyre_pitch_and_volume_follow_the_breakpoint_segments) {
    car_state& v = car_states[0];
    // Source 2: breakpoints 800, 975, 1250, 1325, 1500; pitch 800-1340 (step
    // 135), volume 1-255 (step 63).
    const struct {
        float force;
        std::uint16_t pitch, volume;
    } cases[] = {{800, 800, 1}, {975, 935, 64}, {1300, 1160, 169}, {1500, 1340, 253}, {9000, 1340, 253}};
    for (const auto& c : cases) {
        // Starts each force from silent voices, so no fade from the row before mixes in.
        sounds.silence_tire_voices(0);
        out.calls.clear();
        v.wheel[0].longitudinal_force = c.force;
        sounds.update_tire_sounds(0);
        const auto voices = out.of_kind('v');
        ASSERT_EQ(voices.size(), 1u) << c.force;
        EXPECT_EQ(voices[0].words, (words{2, c.pitch, c.volume})) << c.force;
    }
}

TEST_F(car_sounds_test, a_third_positional_sound_waits_while_two_play) {
    fire_every_pass();
    clock.now_ms = 10000;
    // Listener at ambient 4 of track 0 (drawing -2053, 44, -2330), which is
    // also inside ambient 1; an emitter there waits for a free place.
    car_states[0].view_position = {-2330, 2053, -44};
    sounds.emitter_count = 1;
    // The emitter is in drawing axes: x is minus the view's y, y is minus its z, and z is its x.
    // That puts it exactly at the listener, so nothing but the limit of two keeps it quiet.
    sounds.emitters[0] = {0x80AA, -2053, 44, -2330, 4000000, 0, 9};
    pass_at(10000);
    EXPECT_EQ(out.of_kind('s'), (std::vector<test::recorded_sound>{{'s', {0x8044}}, {'s', {0x80EF}}}));
    EXPECT_TRUE(out.queued({0x80AA}).empty());
    EXPECT_EQ(sounds.active_positional, 2);

    // Out of ambient 4's radius: it stops and the emitter takes its place.
    out.calls.clear();
    car_states[0].view_position = {-2330 + 300, 2053, -44};
    pass_at(10020);
    EXPECT_EQ(out.of_kind('s'), (std::vector<test::recorded_sound>{{'s', {0x804E}}}));
    // The last field, 9, is shifted up seven bits in the second word. Positions are scaled by 3/10
    // and cut towards zero, so -2053 becomes -615.
    EXPECT_EQ(out.queued({0x80AA}), (std::vector<words>{{0x80AA, 9 << 7 | 0x7F, static_cast<std::uint16_t>(-2053 * 3 / 10),
                                                          static_cast<std::uint16_t>(-2330 * 3 / 10)}}));
    // Still two: the sound that stopped made room for the emitter.
    EXPECT_EQ(sounds.active_positional, 2);
}

TEST_F(car_sounds_test, positional_sounds_wait_seven_seconds_into_the_race) {
    fire_every_pass();
    car_states[0].view_position = {-2330, 2053, -44};
    // Exactly seven seconds is not yet enough; the next pass, 10 ms later, starts both ambient
    // sounds.
    pass_at(7000);
    EXPECT_TRUE(out.of_kind('s').empty());
    pass_at(7010);
    EXPECT_EQ(out.of_kind('s').size(), 2u);
}

TEST_F(car_sounds_test, the_warm_up_keeps_the_first_rates_for_sixteen_passes) {
    for (int i = 0; i < 16; ++i) {
        // The fixture has just restarted the rates, so these are the first sixteen passes and the
        // periods must not move.
        sounds.update_sound_rates(1);
        EXPECT_EQ(sounds.rates.channels[sound_channel::f].period, 65536u);
        EXPECT_EQ(sounds.rates.channels[sound_channel::a].period, 1560u);
    }
    sounds.update_sound_rates(1);
    EXPECT_EQ(sounds.rates.ramp, 65);
    // The seventeenth pass starts the ramp: channel a goes from 1560 to 65536 / 43 = 1524 and
    // channel f halves from 65536.
    EXPECT_EQ(sounds.rates.channels[sound_channel::a].period, 65536u / 43);
    EXPECT_EQ(sounds.rates.channels[sound_channel::f].period, 32768u);
    // Far more passes than the ramp needs, which shows that it stops at 2048 instead of running
    // on.
    for (int i = 0; i < 3000; ++i) sounds.update_sound_rates(1);
    EXPECT_EQ(sounds.rates.ramp, 2048);
    EXPECT_EQ(sounds.rates.channels[sound_channel::a].period, 256u);
    EXPECT_EQ(sounds.rates.channels[sound_channel::f].period, 65536u / 40);
}

TEST_F(car_sounds_test, passes_come_at_most_every_ten_milliseconds) {
    sounds.update_sound_rates(0);
    pass_at(1000);
    const auto phase = sounds.rates.phase;
    pass_at(1009);
    EXPECT_EQ(sounds.rates.phase, phase);
    pass_at(1010);
    // The cast lets the expected value wrap at 16 bits, as the phase itself does.
    EXPECT_EQ(sounds.rates.phase, static_cast<std::uint16_t>(phase + 256));
}

TEST_F(car_sounds_test, engine_and_listener_words) {
    fire_every_pass();
    car_state& v = car_states[0];
    // Goes out as 9000: the sign is dropped and the size limited.
    v.tachometer = -12000;
    // Loses its fraction and its top bit: 40000 & 0x7FFF is 7232.
    v.engine_torque = 40000.5f;
    v.view_position = {100, -200, 0};
    v.speedometer = 120;
    sounds.facts.engine_sound_index = 2;
    pass_at(1000);
    // Positions are sent in units scaled by 128 * 3 / 10, here x = 3840 and y = -7680. The upper
    // parts, 30 and -60, go in words of their own with y first, and the low seven bits of both
    // share the word after them.
    const std::int32_t x = 100 * 128 * 3 / 10, y = -200 * 128 * 3 / 10;
    EXPECT_EQ(out.queued({0x8034}), (std::vector<words>{{0x8034, 9000, 40000 & 0x7FFF}}));
    const auto listener = out.queued({0x8019});
    ASSERT_EQ(listener.size(), 1u);
    EXPECT_EQ(listener[0][1], static_cast<std::uint16_t>(y >> 7));
    EXPECT_EQ(listener[0][2], static_cast<std::uint16_t>(x >> 7));
    EXPECT_EQ(listener[0][3], static_cast<std::uint16_t>(((y & 0x7F) << 8) | (x & 0x7F)));
    EXPECT_EQ(listener[0][4], 120 * 447 / 120);
    out.calls.clear();
    // With the race time out the engine command still goes out, with both values at 0.
    sounds.facts.race_time_out = 1;
    pass_at(1020);
    EXPECT_EQ(out.queued({0x8034}), (std::vector<words>{{0x8034, 0, 0}}));
}

// The environment command goes through the real senders, the deferred queue
// and the command table; what counts is what the engine-sound node (handler
// 9) receives: command 12 with its two side gains, command 15 on a reset.
TEST_F(car_sounds_test, the_surface_environment_reaches_the_engine_sound_node_on_change_and_resets_off_the_race) {
    command_buffer_registry registry;
    for (std::uint8_t id : {4, 6, 7, 9}) registry.add(id);
    sound_command_registry.store(&registry);
    // Declared after the registry, so it is destroyed first: it drains waiting commands while the
    // buffers still exist and then takes the pointer away. Otherwise the process-wide pointer
    // would outlive the registry.
    struct unregister {
        ~unregister() {
            drain_sound_commands();
            sound_command_registry.store(nullptr);
        }
    } unregister_at_end;
    game_sound_enabled = 1;
    sounds.output = &sender_sound_output();
    struct received {
        std::uint8_t command;
        std::vector<std::uint16_t> arguments;
        bool operator==(const received&) const = default;
    };
    // Moves the deferred commands into the buffers, then empties handler 9's. Other commands
    // arriving there are passed over, so the comparisons hold just 12 and 15.
    const auto engine_node = [&] {
        drain_sound_commands();
        std::vector<received> out;
        command_record r;
        while (registry.find(9).pop(r)) {
            if (r.command == 12 || r.command == 15)
                out.push_back({r.command, std::vector<std::uint16_t>(r.arguments.begin(), r.arguments.begin() + r.count)});
        }
        return out;
    };

    fire_every_pass();
    car_states[0].car_status = -1;
    player_race_states[0].surface_class = 1;
    player_race_states[0].published_surface_value = 0x3000;  // both sides, ~value bits clear
    pass_at(1000);
    // Bit 0x2000 alone selects the first side, so the other gain is 0. The set bit 0x0100 lowers
    // the factor from 3 to 2.
    player_race_states[0].published_surface_value = 0x2000 | 0x0100;
    pass_at(1020);
    pass_at(1040);  // unchanged: nothing more
    sounds.facts.stereo_swap = 1;
    player_race_states[0].published_surface_value = 0x1000;
    pass_at(1060);  // the second side's gain, swapped into the first argument
    EXPECT_EQ(engine_node(), (std::vector<received>{
                                 {12, {3 * 0xAAA, 3 * 0xAAA}}, {12, {2 * 0xAAA, 0}}, {12, {3 * 0xAAA, 0}}}));

    // Leaving the race sends the reset and then zero gains, and the class latch returns to 0 so
    // that nothing of the old surface is kept.
    car_states[0].car_status = 0;
    pass_at(1080);
    EXPECT_EQ(engine_node(), (std::vector<received>{{15, {6}}, {12, {0, 0}}}));
    EXPECT_EQ(sounds.surface_class_latch, 0);
}

TEST_F(car_sounds_test, the_nearest_other_cars_get_engine_voices) {
    fire_every_pass();
    // Five cars compete for two voices. From the listener at the origin car 3 is 50 away, car 2
    // about 141 and car 1 500, so cars 2 and 3 win.
    sounds.engine_voice_limit = 2;
    const struct {
        std::size_t car;
        float x, y;
    } cars[] = {{1, 500, 0}, {2, 100, 100}, {3, 50, 0}, {4, 0, 999.5f}, {5, 1000, 0}};
    for (const auto& c : cars) {
        car_states[c.car].joined = 1;
        car_states[c.car].car_status = -1;
        car_states[c.car].view_position = {c.x, c.y, 0};
        car_states[c.car].tachometer = 3000;
        car_states[c.car].engine_torque = -1;
    }
    pass_at(1000);
    const auto engines = out.queued({0x8031});
    ASSERT_EQ(engines.size(), 2u);
    // Voices are sent in car order, not by distance. The word holds the car number plus 8, shifted
    // up by seven.
    EXPECT_EQ(engines[0][3], 10 << 7);  // car 2
    EXPECT_EQ(engines[1][3], 11 << 7);  // car 3
    EXPECT_EQ(engines[0][1], 3000);
    // A negative torque goes out as 0.
    EXPECT_EQ(engines[0][2], 0);
    EXPECT_EQ(engines[0].size(), 9u);

    out.calls.clear();
    // The crashed car's voice is stopped by its own number, and the next nearest car moves up in
    // the same pass.
    car_states[3].crashed = 1;
    pass_at(1020);
    EXPECT_EQ(out.queued({0x801B}), (std::vector<words>{{0x801B, 11 << 7}}));
    EXPECT_EQ(out.queued({0x8031}).size(), 2u) << "car 1 takes the free voice";
}

TEST_F(car_sounds_test, object_hits_sound_by_model_and_direction) {
    // An identity orientation makes the body axes equal the world axes, so the positions below can
    // be read as directions.
    player_race_states[0].orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The last word turns with the direction in steps of 0x080: ahead 0, right 0x080, behind
    // 0x100, left 0x180. An unlisted model such as 0x123 sends nothing.
    const struct {
        std::int32_t model;
        vector3 at;
        std::vector<words> expected;
    } cases[] = {
        {0x1C4, {0, 0, 10}, {{0x807A, 0xFF, 0x000}}},   // ahead: mask 1
        {0x1F1, {0, 0, -10}, {{0x8081, 0xE6, 0x100}}},  // behind: mask 2
        {0x1D1, {10, 0, 0}, {{0x80D2, 0xFF, 0x080}}},   // right: mask 4
        {0x1EB, {-10, 0, 0}, {{0x807F, 0xFF, 0x180}}},  // left: mask 8
        {0x1C4, {0.5f, 0, 0.5f}, {{0x807A, 0xFF, 0x000}}},  // too close for a direction
        {0x123, {0, 0, 10}, {}},
    };
    for (const auto& c : cases) {
        out.calls.clear();
        sounds.play_object_impact_sound(c.model, c.at, 0);
        std::vector<words> got;
        // Takes every call, whatever its kind, so an extra command would fail the comparison too.
        for (const auto& call : out.calls) got.push_back(call.words);
        EXPECT_EQ(got, c.expected) << c.model;
    }
    out.calls.clear();
    sounds.play_object_impact_sound(0x1C4, {0, 0, 10}, 1);
    EXPECT_TRUE(out.calls.empty()) << "only the viewed player's hits sound";
}

TEST_F(car_sounds_test, resets_silence_the_voices_and_forget_the_impacts) {
    fire_every_pass();
    car_states[0].corner_force[0] = {20000, 0, 0};
    pass_at(1000);
    // Set by hand, so the reset has a scrape to stop besides the impact noted by the pass.
    sounds.scrape_state = 4;
    out.calls.clear();
    sounds.set_engine_volumes(0);
    // The order is part of the check: voices 5, 4, 7 and 6, then the scrape stop, then the tyre
    // voices 0 to 3.
    EXPECT_EQ(out.calls, (std::vector<test::recorded_sound>{{'v', {5, 0, 0}}, {'v', {4, 0, 0}}, {'v', {7, 0, 0}},
                                                            {'v', {6, 0, 0}}, {'q', {0x807E, 0, 0}},
                                                            {'v', {0, 0, 0}}, {'v', {1, 0, 0}},
                                                            {'v', {2, 0, 0}}, {'v', {3, 0, 0}}}));
    EXPECT_EQ(sounds.impacts[0].magnitude, 0.0f);
    EXPECT_EQ(sounds.scrape_state, 0);
    out.calls.clear();
    // Player numbers outside the array, above it and below it, must send nothing.
    sounds.set_engine_volumes(9);
    sounds.silence_tire_voices(-1);
    EXPECT_TRUE(out.calls.empty());
}

TEST_F(car_sounds_test, a_car_reset_forgets_the_hits_and_stops_a_playing_scrape) {
    struct reset_case {
        std::int16_t scrape_state;
        std::int64_t scrape_start_ms;
        bool stop_sent;
    };
    // Either a state or a start time other than 0 counts as a playing scrape. The stop is left out
    // only when both are 0.
    for (const reset_case& c : {reset_case{4, 900, true}, reset_case{0, 900, true}, reset_case{2, 0, true},
                                reset_case{0, 0, false}}) {
        // Fills every slot with a latched hit, so one that the reset passed over would show in the
        // loop below.
        for (impact_slot& slot : sounds.impacts) slot = {7000.0f, {7000, 0, 0}, 1101, 1};
        sounds.hard_hit_ms = 1101;
        sounds.scrape_state = c.scrape_state;
        sounds.scrape_start_ms = c.scrape_start_ms;
        out.calls.clear();
        sounds.reset_impact_sounds();
        // The stop goes whether or not other commands wait in the queue.
        const std::vector<test::recorded_sound> stop = {{'q', {0x807E, 0, 0}}};
        EXPECT_EQ(out.calls, c.stop_sent ? stop : std::vector<test::recorded_sound>{}) << c.scrape_state;
        for (const impact_slot& slot : sounds.impacts) {
            EXPECT_EQ(slot.magnitude, 0.0f);
            EXPECT_EQ(slot.time_ms, 0);
            EXPECT_EQ(slot.latched, 0);
        }
        EXPECT_EQ(sounds.scrape_state, 0);
        EXPECT_EQ(sounds.scrape_start_ms, 0);
        EXPECT_EQ(sounds.hard_hit_ms, 0);
    }
}

}  // namespace
}  // namespace tvl
