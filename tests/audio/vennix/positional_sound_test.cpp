// Emitters heard from the listener, the effect and skid channels, music
// selection and the volume level calls of the second game.

#include <gtest/gtest.h>

#include <cmath>

#include "audio/vennix/engine_sound_services.h"
#include "audio/vennix/music_flags.h"
#include "audio/vennix/music_stream.h"
#include "audio/vennix/sound_call_codes.h"
#include "cue_rig.h"

namespace {

using tvl::test::cue_rig;
namespace code = tvl::sound_code;

// A cue emitter of kind 1 at (x, 0, z), listener at the origin facing +x.
tvl::positional_sound& emitter_at(cue_rig& rig, float x, float z, float near_radius, float far_radius,
                                  float doppler = 0.0f) {
    // Kind 1 matters here: the layer keeps such an emitter even when it is out of earshot, so rows
    // beyond the far radius still have an object to measure. Kinds 2 to 4 would be dropped and
    // leave the list empty.
    rig.layer.emitters.add(1, 3, 0, {}, {x, 0.0f, z}, doppler, 1.0f, near_radius, far_radius);
    // Calling front() on an empty list is undefined, so this relies on the add above having kept
    // the emitter and on the rig being new, which makes the first entry the one just added.
    return *rig.layer.emitters.active().front();
}

// The level falls linearly in squared distance, from 255 at the near radius to 0 at the far one.
// For 5050 the fraction is (5050 - 100) / 9900 = 0.5, and 127.5 is cut to 127. For 1090 it is 0.1,
// and 0.9 x 255 = 229.5 is cut to 229.
TEST(positional_sounds, levels_by_distance) {
    struct row {
        float distance;
        std::uint8_t level;
    };
    // Near radius 10, far radius 100, on squared distances.
    const row rows[] = {{5.0f, 255}, {10.0f, 255}, {100.0f, 0}, {100.01f, 0}, {200.0f, 0},
                        {std::sqrt(5050.0f), 127}, {std::sqrt(1090.0f), 229}};
    for (const row& r : rows) {
        cue_rig rig;
        tvl::positional_sound& e = emitter_at(rig, r.distance, 0.0f, 10.0f, 100.0f);
        EXPECT_EQ(rig.layer.emitters.mix_of(e, true).level, r.level) << r.distance;
    }
}

// The listener faces +x, so x decides front_back (0 ahead, 255 behind) and z decides left_right
// (255 at -z, 0 at +z).
TEST(positional_sounds, pans_by_bearing) {
    struct row {
        float x, z;
        std::uint8_t left_right, front_back;
    };
    // The middle is 127 for left_right but 128 for front_back, because 127.5 has no byte of its
    // own. The two values are not interchangeable when a row is added.
    const row rows[] = {
        {0.0f, 10.0f, 127, 128},    // within 15 units: centred
        {14.9f, 0.0f, 127, 128},
        {100.0f, 0.0f, 127, 0},     // straight ahead
        {-100.0f, 0.0f, 127, 255},  // behind
        {0.0f, -100.0f, 255, 128},  // to one side
        {0.0f, 100.0f, 0, 128},     // the other side
    };
    // Each row gets its own rig, so the emitter of an earlier row can't be the one that front()
    // returns. The far radius of 1000 keeps all these distances well inside the audible range.
    for (const row& r : rows) {
        cue_rig rig;
        tvl::positional_sound& e = emitter_at(rig, r.x, r.z, 10.0f, 1000.0f);
        const tvl::emitter_mix mix = rig.layer.emitters.mix_of(e, true);
        EXPECT_EQ(mix.left_right, r.left_right) << r.x << "," << r.z;
        EXPECT_EQ(mix.front_back, r.front_back) << r.x << "," << r.z;
    }
}

TEST(positional_sounds, the_spread_grows_between_15_and_63_units) {
    cue_rig rig;
    // Squared distance 2225: spread (2225 - 225) / 4000 = 0.5, source to the side.
    tvl::positional_sound& e = emitter_at(rig, 0.0f, -std::sqrt(2225.0f), 10.0f, 1000.0f);
    // Half the spread moves the pan half the way from the centre to the side: 0.75 x 255 = 191.25,
    // cut to 191. That lies between the centred 127 and the 255 that a distant source on the same
    // side gets.
    EXPECT_EQ(rig.layer.emitters.mix_of(e, true).left_right, static_cast<std::uint8_t>((0.5f * 0.5f + 0.5f) * 255.0f));
}

// The pitch is 1 - scale x speed / 1130, with the speed in units per second held to 200 either way
// and positive when the source recedes. Half scale at 100 units per second gives 1 - 50 / 1130,
// about 0.956.
TEST(positional_sounds, doppler_table) {
    struct row {
        float moved;  // units farther away in 100 ms
        std::int64_t elapsed;
        float scale;
        float pitch;
    };
    // The row with 50 units would be 500 units per second without the cap. The row with no elapsed
    // time must not divide by zero: its 10 units count as the full 200.
    const row rows[] = {
        {20.0f, 100, 1.0f, 1.0f - 200.0f / 1130.0f},   // receding at 200 units/s
        {-20.0f, 100, 1.0f, 1.0f + 200.0f / 1130.0f},  // approaching
        {50.0f, 100, 1.0f, 1.0f - 200.0f / 1130.0f},   // capped at 200
        {10.0f, 100, 0.5f, 1.0f - 0.5f * 100.0f / 1130.0f},
        {10.0f, 0, 1.0f, 1.0f - 200.0f / 1130.0f},     // no time passed: full speed
        {20.0f, 100, 0.0f, 1.0f},                      // no Doppler
    };
    for (const row& r : rows) {
        cue_rig rig;
        std::array<float, 3> position{300.0f, 0.0f, 0.0f};
        // The callback reads the local position by reference, so moving that variable moves the
        // source at the next update. Returning true says the position is valid; false makes the
        // source unusable, as the test of dropped emitters shows.
        rig.layer.emitters.add(1, 3, 0, [&](std::array<float, 3>& p) { p = position; return true; }, position, r.scale,
                               1.0f, 10.0f, 1000.0f);
        tvl::positional_sound& e = *rig.layer.emitters.active().front();
        // Source and listener both lie on the x axis, so the whole move is a change of distance
        // and none of it is sideways.
        position[0] += r.moved;
        // The elapsed time is set by hand after the add, so the speed depends on the row alone and
        // not on the rig's clock.
        e.elapsed_ms = r.elapsed;
        rig.sender.calls.clear();
        rig.layer.emitters.update(e);
        ASSERT_FALSE(rig.sender.calls.empty());
        const std::uint16_t sent = rig.sender.calls.back().words[2];  // the call's pitch word
        // The pitch word is 16.16 fixed point shifted right by two, so pitch 1.0 is 0x4000.
        // Receding at 200 units per second gives 0.8230 x 65536 = 53936, and a quarter of that is
        // 13484.
        const auto expected = static_cast<std::uint16_t>(static_cast<std::int32_t>(r.pitch * 65536.0f) >> 2);
        // One step of tolerance absorbs float rounding, since the layer finds the speed from the
        // difference of two distances while the table works it out directly.
        EXPECT_NEAR(sent, expected, 1) << r.moved << " " << r.elapsed << " " << r.scale;
    }
}

// The return value of add is the handle of a started call, or 0. Zero has two meanings: the
// emitter was dropped, or, for kind 1, it was kept but has not started. Only the size of the
// active list tells them apart.
TEST(positional_sounds, kinds_two_to_four_born_silent_are_dropped_and_kind_four_starts_at_once) {
    cue_rig rig;
    EXPECT_EQ(rig.layer.emitters.add(2, 3, 0, {}, {500.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 10.0f, 100.0f), 0u);
    // The empty position is the listener's own spot and would be at full level, so it is the
    // callback's false that gets this emitter dropped.
    EXPECT_EQ(rig.layer.emitters.add(3, 3, 0, [](std::array<float, 3>&) { return false; }, {}, 0.0f, 1.0f, 10.0f, 100.0f), 0u);
    EXPECT_TRUE(rig.layer.emitters.active().empty());
    EXPECT_NE(rig.layer.emitters.add(4, 3, 0, {}, {50.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 10.0f, 100.0f), 0u);
    EXPECT_NE(rig.layer.emitters.add(2, 0x803, 0, {}, {50.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 10.0f, 100.0f), 0u);
    // This is the same distance that dropped kind 2 above, yet kind 1 stays in the list although
    // it returns 0.
    EXPECT_EQ(rig.layer.emitters.add(1, 3, 0, {}, {500.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 10.0f, 100.0f), 0u);
    EXPECT_EQ(rig.layer.emitters.active().size(), 3u);  // kind 1 waits for the frame pass
    // The low four bits of the priority read 15 for the emitter that is out of earshot, although
    // it was added with 0.
    EXPECT_EQ(rig.layer.emitters.active().back()->priority & 0xF, 15u);
    // The gate is asked before anything is started or stored: the same kind 4 emitter that was
    // accepted above now returns 0 and the list keeps its three entries.
    rig.layer.emitters.accepts_emitters = [] { return false; };
    EXPECT_EQ(rig.layer.emitters.add(4, 3, 0, {}, {50.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 10.0f, 100.0f), 0u);
    EXPECT_EQ(rig.layer.emitters.active().size(), 3u);
}

// Once an emitter has a call, update must reuse it: the handle stays the same and a single
// voice_update goes out instead of a second start.
TEST(positional_sounds, a_playing_emitter_updates_its_call_and_gives_it_its_priority) {
    cue_rig rig;
    const std::uint32_t handle = rig.layer.emitters.add(4, 3, 0x20, {}, {50.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 10.0f, 100.0f);
    tvl::positional_sound& e = *rig.layer.emitters.active().front();
    // Written directly so that it differs from what the add stored. The call's record can only
    // show 0x23 if the update copies it from the emitter.
    e.priority = 0x23;
    rig.sender.calls.clear();
    EXPECT_EQ(rig.layer.emitters.update(e), handle);
    ASSERT_EQ(rig.sender.calls.size(), 1u);
    EXPECT_EQ(rig.sender.calls[0].words[0], code::voice_update);
    EXPECT_EQ(rig.layer.calls.find(handle)->priority, 0x23);
}

// Kind 0 bypasses the cue calls. Its second argument is passed on as the row of the engine
// services, and its level arrives as a float, 255 at 5 units because that is inside the near
// radius of 10.
TEST(positional_sounds, engine_emitters_go_to_the_race_engine_voices) {
    struct recorder : tvl::engine_sound_services {
        void stop_engine_voices(int) override {}
        void stop_engine_layers(int) override {}
        void refresh_engine_voice(int car) override { refreshed.push_back(car); }
        void update_engine_emitter(std::int32_t row, float level, float, std::uint8_t, std::uint8_t, std::int64_t) override {
            rows.push_back(row);
            levels.push_back(level);
        }
        std::vector<int> refreshed;
        std::vector<std::int32_t> rows;
        std::vector<float> levels;
    } engines;
    // Declared after the recorder, so the rig is destroyed first and the layer never holds a
    // pointer to a dead object.
    cue_rig rig;
    rig.layer.engines = &engines;
    // The emitters have their own pointer beside the layer's, and both are aimed at the recorder:
    // the update below runs through the emitters and the reset through the layer.
    rig.layer.emitters.engines = &engines;
    rig.layer.emitters.add(0, 5, 0, {}, {5.0f, 0.0f, 0.0f}, 1.0f, 1.0f, 10.0f, 100.0f);
    rig.layer.emitters.update(*rig.layer.emitters.active().front());
    EXPECT_EQ(engines.rows, std::vector<std::int32_t>{5});
    EXPECT_EQ(engines.levels, std::vector<float>{255.0f});
    EXPECT_TRUE(rig.sender.calls.empty());
    // The reset empties the emitter list, refreshes the engine voices of cars 0 to 6 in order and
    // leaves the environment at 1, all in this one call.
    rig.layer.reset_positional_sounds(3, true);
    EXPECT_EQ(engines.refreshed, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(rig.layer.calls.environment, 1);
    EXPECT_TRUE(rig.layer.emitters.active().empty());
}

// The key is the squared distance, times 3 for engines, times 2 for kind 1 and unchanged for kind
// 3, and the smallest key comes first. By distance alone the engine at 100 would lead; weighted,
// it comes last.
TEST(positional_sounds, sorting_weighs_engines_and_kind_one) {
    tvl::positional_sound engine, one, other;
    engine.kind = 0;
    engine.distance_squared = 100.0f;  // key 300
    one.kind = 1;
    one.distance_squared = 120.0f;     // key 240
    other.kind = 3;
    other.distance_squared = 250.0f;   // key 250
    std::vector<tvl::positional_sound*> list = {&engine, &one, &other};
    tvl::sort_emitters_by_priority(list);
    EXPECT_EQ(list, (std::vector<tvl::positional_sound*>{&one, &other, &engine}));
}

TEST(effect_channels, start_relevel_repitch_and_stop) {
    cue_rig rig;
    // The first update with a level above zero starts the voice and returns its handle; later
    // updates find it through the channel number.
    const std::uint32_t h = rig.layer.effects.update(5, 100, 1.5f);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(rig.sender.calls.size(), 1u);
    EXPECT_EQ(rig.sender.calls[0].words[0], 3);  // common cue 2 (0x802)
    // Pitch 1.5 is 98304 in 16.16 fixed point and 24576, or 0x6000, after the shift.
    EXPECT_EQ(rig.sender.calls[0].words[2], static_cast<std::uint16_t>(static_cast<std::int32_t>(1.5f * 65536.0f) >> 2));
    rig.sender.calls.clear();
    EXPECT_EQ(rig.layer.effects.update(5, 100, 1.5f), h);
    EXPECT_TRUE(rig.sender.calls.empty());  // nothing changed
    // Both values are out of range on purpose: the level is held to 255 and the pitch to 3.999938.
    // Unclamped, a pitch of 7 would give 7 x 65535 / 4 = 114686, which does not fit the 16-bit
    // word.
    rig.layer.effects.update(5, 300, 7.0f);
    EXPECT_EQ(rig.sender.codes(), (std::vector<std::uint16_t>{code::voice_levels, code::voice_pitch}));
    // A running voice is repitched with a factor of 65535, while the start above uses 65536. The
    // result is 262135 >> 2 = 65533.
    EXPECT_EQ(rig.sender.calls[1].words[2], static_cast<std::uint16_t>(static_cast<std::int32_t>(3.999938f * 65535.0f) >> 2));
    EXPECT_EQ(rig.layer.effects.channel(5).level, 255);
    rig.sender.calls.clear();
    // Level 0 stops the voice and releases its call record, so the old handle no longer finds
    // anything.
    rig.layer.effects.update(5, 0, 1.0f);
    EXPECT_EQ(rig.sender.codes(), std::vector<std::uint16_t>{code::voice_stop});
    EXPECT_EQ(rig.layer.calls.find(h), nullptr);
    // Channels 4 and 6 return 0 even for an audible level, so a caller must be ready for a zero
    // handle here.
    EXPECT_EQ(rig.layer.effects.update(4, 100, 1.0f), 0u);
    EXPECT_EQ(rig.layer.effects.update(6, 100, 1.0f), 0u);
}

// Channel 0 ignores the requested pitch of 1.3 and starts at 0x4000, which is 1.0.
TEST(effect_channels, skid_channels_keep_pitch_one_and_stay_alive_while_driven) {
    cue_rig rig;
    const std::uint32_t h = rig.layer.effects.update(0, 120, 1.3f);
    EXPECT_EQ(rig.sender.calls[0].words[2], 0x4000);
    // Nothing changes from one round to the next, so no level or pitch call is due. The update
    // itself has to keep the record young, or the ageing would free a sound that is still driven.
    for (int i = 0; i < 40; ++i) {
        rig.advance(500);
        rig.layer.effects.update(0, 120, 1.3f);
        rig.layer.calls.allocate(1, 0);  // ageing runs with every allocation
    }
    EXPECT_NE(rig.layer.calls.find(h), nullptr);
}

// On channel 0 the level runs from 64 at slip 2000 to 255 at 4000, so 3000 gives 64 + 191 x 0.5 =
// 159.5, cut to 159. Beyond 4000 level and pitch stay at their top values.
TEST(skid_sounds, channel_levels_pitches_marks_and_particles) {
    struct row {
        int channel;
        float slip;
        int level;
        float pitch;
        std::uint32_t bits;
    };
    // The bits depend on the channel as well as the level: channel 0 adds 0x20000 only in the rows
    // at 255, while channel 3 already has 0x30000 at 177 and sets nothing at level 100.
    const row rows[] = {
        {0, 3000.0f, 159, 0.975f, 0x202},
        {0, 4000.0f, 255, 1.1f, 0x202 | 0x20000},
        {0, 9000.0f, 255, 1.1f, 0x202 | 0x20000},
        {2, 2500.0f, 177, 1.125f, 0x006},
        {3, 3000.0f, 100, 0.9f, 0},
        {3, 3500.0f, 177, 1.0f, 0x600 | 0x30000},
    };
    for (const row& r : rows) {
        cue_rig rig;
        tvl::skid_car car;
        // The slip is negative to show that only its size counts. The second value of 10 must not
        // be added to it, for 3010 on channel 0 would give 160 instead of 159.
        car.channel_slip[static_cast<std::size_t>(r.channel)] = {-r.slip, 10.0f};
        tvl::update_car_skid_sounds(0, car, false, true, rig.layer.effects, nullptr);
        const tvl::skid_channel& ch = car.channels[static_cast<std::size_t>(r.channel)];
        EXPECT_TRUE(ch.active);
        EXPECT_EQ(ch.level, r.level) << r.channel << " " << r.slip;
        EXPECT_NEAR(ch.pitch, r.pitch, 1e-5) << r.channel << " " << r.slip;
        EXPECT_EQ(car.effect_bits, r.bits) << r.channel << " " << r.slip;
        // Skid channels 0 to 3 drive the effect channels of the same number, so the level must
        // agree in the car and in the layer.
        EXPECT_EQ(rig.layer.effects.channel(r.channel).level, r.level);
    }
}

// Losing the slip does not cut the sound. Each update takes 10 off the level, and the channel ends
// when the next step would fall below zero.
TEST(skid_sounds, a_channel_fades_by_ten_then_stops) {
    cue_rig rig;
    tvl::skid_car car;
    car.channel_slip[1] = {2100.0f, 0.0f};  // level 64 + 191 x 0.05 = 73
    tvl::update_car_skid_sounds(0, car, false, true, rig.layer.effects, nullptr);
    ASSERT_EQ(car.channels[1].level, 73);
    EXPECT_EQ(car.effect_bits, 0x404u);
    // The part of the level above 64 is scaled to 256 steps: 9 x 256 / 192 = 12.
    EXPECT_EQ(car.skid_mark_intensity[2], ((73 - 64) << 8) / (256 - 64));
    car.channel_slip[1] = {0.0f, 0.0f};
    // Seven updates bring 73 down to 3, and the channel is still active there. Each call is one
    // step, so the length of the fade depends on how often the function runs.
    for (int level : {63, 53, 43, 33, 23, 13, 3}) {
        tvl::update_car_skid_sounds(0, car, false, true, rig.layer.effects, nullptr);
        EXPECT_EQ(car.channels[1].level, level);
    }
    rig.sender.calls.clear();
    // 3 - 10 is below zero, so this update stops the voice, marks the channel inactive and clears
    // the bits the skid had set.
    tvl::update_car_skid_sounds(0, car, false, true, rig.layer.effects, nullptr);
    EXPECT_FALSE(car.channels[1].active);
    EXPECT_EQ(car.effect_bits, 0u);
    EXPECT_EQ(rig.sender.codes(), std::vector<std::uint16_t>{code::voice_stop});
}

// The recorder notes only the stopped cars; the other services are empty because the interface
// requires them.
TEST(skid_sounds, loose_ground_stops_the_engine_voices_instead) {
    struct stops : tvl::engine_sound_services {
        void stop_engine_voices(int car) override { stopped.push_back(car); }
        void stop_engine_layers(int) override {}
        void refresh_engine_voice(int) override {}
        void update_engine_emitter(std::int32_t, float, float, std::uint8_t, std::uint8_t, std::int64_t) override {}
        std::vector<int> stopped;
    } engines;
    cue_rig rig;
    tvl::skid_car car;
    // A single wheel on surface 2 is enough to switch the whole car: all four particle intensities
    // go to 255 and the slip of 3000 on channel 0 makes no sound.
    car.wheel_surface = {0, 2, 0, 0};
    car.speed = 20.0f;
    car.channel_slip[0] = {3000.0f, 0.0f};
    tvl::update_car_skid_sounds(3, car, false, true, rig.layer.effects, &engines);
    EXPECT_EQ(engines.stopped, std::vector<int>{3});
    EXPECT_EQ(car.particle_intensity, (std::array<std::uint16_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(car.effect_bits, 0xF0000u);
    EXPECT_FALSE(car.channels[0].active);
    car.wheel_surface = {6, 6, 6, 6};
    // All twenty bits are set first, so the check shows which ones this surface clears. The mask
    // 0xF0606 covers the bits the four channels set plus the top four, and the remaining 0x0F9F9
    // must survive.
    car.effect_bits = 0xFFFFF;
    tvl::update_car_skid_sounds(3, car, false, true, rig.layer.effects, &engines);
    EXPECT_EQ(car.effect_bits, 0xFFFFFu & ~0xF0606u);
}

// A level word carries the level in its high byte and 255 minus it in the low byte: 0xB946 is 185
// and 70, 0x5DA2 is 93 and 162. A selector of -1 or -2 also sends a mode call, which must come
// before the level.
TEST(send_volume_levels, table) {
    struct row {
        std::int64_t selector;
        float game, attract;
        int mode_before;
        std::vector<std::vector<std::uint16_t>> calls;
    };
    // Bit 32 says that the low half holds a value. Without it the selector is ignored and the
    // current mode decides which volume is sent.
    const std::int64_t flag = std::int64_t{1} << 32;
    // The cast through an unsigned 32-bit type stops sign extension. Otherwise a negative value
    // would fill the upper half with ones instead of setting bit 32 alone.
    const auto sel = [&](std::int32_t v) { return flag | static_cast<std::uint32_t>(v); };
    // Other flagged values are raw levels held to 0 to 255 and not scaled by the volumes: 300
    // becomes 0xFF00 and -7 becomes 0x00FF. The mode before the call, -1 for game and -2 for
    // attract, picks the call code.
    const row rows[] = {
        {sel(-1), 1.0f, 0.5f, -2, {{code::volume_mode, 0xAA55}, {code::game_level, 0xB946}}},
        {sel(-1), 0.5f, 1.0f, -2, {{code::volume_mode, 0xAA55}, {code::game_level, 0x5DA2}}},
        {sel(-2), 1.0f, 0.5f, -1, {{code::volume_mode, 0xBB44}, {code::attract_level, 0x5DA2}}},
        {sel(300), 1.0f, 1.0f, -1, {{code::game_level, 0xFF00}}},
        {sel(-7), 1.0f, 1.0f, -2, {{code::attract_level, 0x00FF}}},
        {0, 1.0f, 0.5f, -1, {{code::game_level, 0xB946}}},
        {0, 1.0f, 0.5f, -2, {{code::attract_level, 0x5DA2}}},
        {0xFFFFFFFF, 0.0f, 0.5f, -1, {{code::game_level, 0x00FF}}},  // no flag: -1 means nothing
    };
    for (const row& r : rows) {
        cue_rig rig;
        rig.layer.music.volume_mode = r.mode_before;
        rig.layer.music.send_volume_levels(r.selector, r.game, r.attract);
        std::vector<std::vector<std::uint16_t>> got;
        for (const auto& c : rig.sender.calls) {
            EXPECT_TRUE(c.direct);
            got.push_back(c.words);
        }
        // Comparing the whole lists checks the number and order of the calls too, so an extra mode
        // call would fail the row.
        EXPECT_EQ(got, r.calls) << std::hex << r.selector;
    }
}

TEST(music_selection, a_track_starts_with_its_level_in_the_environment) {
    struct row {
        int track;
        std::uint8_t environment;
        std::uint16_t game_mode;
        std::uint16_t level;
    };
    // Environment 1 silences track 2 in a race but not in attract mode, while track 1 keeps its
    // 158 in the same environment.
    const row rows[] = {
        {2, 0, tvl::game_mode_race, 245},
        {2, 1, tvl::game_mode_race, 0},       // music factor 0
        {2, 1, tvl::game_mode_attract, 245},  // attract keeps the level
        {1, 1, tvl::game_mode_race, 158},     // fixed level
    };
    for (const row& r : rows) {
        cue_rig rig;
        // The game mode is a global and not part of the rig's layer, so each row has to write it
        // before selecting a track.
        tvl::race_globals.game_mode = r.game_mode;
        rig.layer.calls.environment = r.environment;
        rig.layer.music.select_music_track(r.track, false);
        // The start itself goes to the race code's music calls.
        EXPECT_TRUE(rig.sender.calls.empty());
        // The loop flag comes from the track table itself, so this checks that the flag is handed
        // on and not which tracks loop.
        const bool loop = tvl::music_track_row(static_cast<std::uint16_t>(r.track)).loop;
        EXPECT_EQ(rig.music.starts, (std::vector<tvl::test::music_request>{{static_cast<std::uint8_t>(r.level), loop, r.track, false}}));
        EXPECT_EQ(rig.layer.music.current_track, r.track);
        EXPECT_TRUE(rig.layer.music.music_playing());
    }
}

// One rig runs through the whole sequence, so each step starts from the track and lock state the
// one before it left behind.
TEST(music_selection, out_of_range_locked_forced_and_switching) {
    cue_rig rig;
    // Track 30 is refused without force and goes through with it, and the request carries the
    // forced mark along.
    rig.layer.music.select_music_track(30, false);
    EXPECT_TRUE(rig.music.starts.empty());
    rig.layer.music.select_music_track(30, true);
    ASSERT_EQ(rig.music.starts.size(), 1u);
    EXPECT_TRUE(rig.music.starts[0].forced);

    rig.music.starts.clear();
    // While the lock is set a selection is remembered as pending and not started. Unlocking alone
    // starts nothing here; the test selects the track again.
    rig.layer.music.music_lock = true;
    rig.layer.music.select_music_track(4, false);
    EXPECT_TRUE(rig.music.starts.empty());
    EXPECT_EQ(rig.layer.music.pending_track, 4);
    rig.layer.music.music_lock = false;

    rig.layer.music.select_music_track(4, false);
    // Drops the calls made in getting track 4 to play, including those for the forced track before
    // it, so that only the switch to 5 is counted.
    rig.sender.calls.clear();
    rig.music.starts.clear();
    rig.layer.music.select_music_track(5, false);
    // The playing track stops before the next starts.
    EXPECT_EQ(rig.sender.codes(), (std::vector<std::uint16_t>{code::music_off, code::music_close}));
    ASSERT_EQ(rig.music.starts.size(), 1u);
    EXPECT_EQ(rig.music.starts[0].track, 5);
    EXPECT_FALSE(rig.music.starts[0].forced);
    rig.sender.calls.clear();
    rig.music.starts.clear();
    rig.sender.sound_on = false;
    rig.layer.music.select_music_track(6, false);
    // The old track still stops; the start goes unforced, so the race code
    // refuses it while the game's sound is off.
    EXPECT_EQ(rig.sender.codes(), (std::vector<std::uint16_t>{code::music_off, code::music_close}));
    ASSERT_EQ(rig.music.starts.size(), 1u);
    EXPECT_FALSE(rig.music.starts[0].forced);
    EXPECT_EQ(rig.layer.music.current_track, 6);
}

// The special flag turns music 5 into track 27 and leaves 3 alone. With a change pending, the new
// track waits for a fade instead of replacing the old one at once.
TEST(music_selection, race_music_follows_the_track_and_fades_for_a_change) {
    struct row {
        int music;
        bool special;
        int track;
    };
    const row rows[] = {{5, true, 27}, {5, false, 5}, {3, true, 3}};
    for (const row& r : rows) {
        cue_rig rig;
        rig.layer.music.start_track_music(r.music, r.special);
        EXPECT_EQ(rig.layer.music.current_track, r.track);
    }
    cue_rig rig;
    rig.layer.music.select_music_track(2, false);
    // This flag is what sends the next start_track_music into the fade; the first loop runs
    // without it and switches directly.
    rig.layer.music.change_pending = true;
    rig.sender.calls.clear();
    rig.music.starts.clear();
    rig.layer.music.start_track_music(4, false);
    // The race code carries the fade; the track waits for it.
    EXPECT_TRUE(rig.sender.calls.empty());
    EXPECT_FALSE(rig.layer.music.fade_idle);
    EXPECT_EQ(rig.music.fades, 1);
    EXPECT_TRUE(rig.music.starts.empty());
    EXPECT_EQ(rig.layer.music.pending_track, 4);
    // A second change while fading asks again and waits for the newer track.
    rig.layer.music.start_track_music(6, false);
    EXPECT_EQ(rig.music.fades, 2);
    EXPECT_EQ(rig.layer.music.pending_track, 6);
    // The end of the fade selects the waiting track once: the old one stops
    // and the new one starts with the fade cleared.
    const int resets = rig.music.fade_resets;
    // Track 2 has played throughout the fade, so the stop calls checked below belong to it. Track
    // 4 was only ever pending and must not appear among the starts.
    rig.layer.music.fade_finished();
    EXPECT_TRUE(rig.layer.music.fade_idle);
    EXPECT_EQ(rig.sender.codes(), (std::vector<std::uint16_t>{code::music_off, code::music_close}));
    ASSERT_EQ(rig.music.starts.size(), 1u);
    EXPECT_EQ(rig.music.starts[0].track, 6);
    EXPECT_EQ(rig.layer.music.current_track, 6);
    EXPECT_EQ(rig.music.fade_resets, resets + 1);
    rig.layer.music.fade_finished();
    EXPECT_EQ(rig.music.starts.size(), 1u) << "a fade nobody waits for selects nothing";

    cue_rig attract;
    tvl::race_globals.game_mode = tvl::game_mode_attract;
    // In attract mode the request is ignored and the current track stays 0.
    attract.layer.music.start_track_music(4, false);
    EXPECT_EQ(attract.layer.music.current_track, 0);
}

}  // namespace
