#include "games/vennix/sound/player_car_sounds.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/ostrel/sound_senders.h"
#include "audio/vennix/cue_rig.h"
#include "audio/vennix/sound_call_codes.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "runtime/car_state.h"
#include "runtime/event_ring.h"
#include "runtime/race_globals.h"

namespace tvl {
namespace {

// A cue start as the worker would get it: its sound code, the level asked
// for (the centre byte, full by the rig's rows) and its two pan bytes.
struct cue_start {
    std::uint16_t code;
    std::uint8_t level;
    std::uint8_t left_right;
    std::uint8_t front_back;
    bool operator==(const cue_start&) const = default;
};

// Sound codes of the common cues used here (table base 1 + index).
constexpr std::uint16_t soft_hit = 7, scrape_start = 8, hard_hit = 9, light_damage = 10, heavy_damage = 11,
                        rattle = 19, damage_speech = 20, continuous_scrape = 15;

cue_start at(std::uint16_t code, std::uint8_t level, std::uint16_t pan) {
    const auto [lr, fb] = pan_position_bytes(pan);
    return {code, level, lr, fb};
}

class player_car_sounds_test : public ::testing::Test {
protected:
    void SetUp() override {
        set_active_sound_rings(&rings);
        game_sound_enabled = 1;
        race_globals.demo_race_active = 0;
        race_globals.demo_sound_enabled = 1;
        race_globals.viewed_car = 0;
        car_states = {};
        // Full centre level on every common cue: the centre byte is the level asked for.
        for (cue_row& row : rig.layer.calls.tables.common) row.centre_level = 255;
        switches.engine_sounds_suppressed = true;
        car.engine_word = -1;
    }
    void TearDown() override { set_active_sound_rings(nullptr); }

    std::int64_t now() const { return rig.clock.now_ms.load(); }
    // Passes every 4 ms, as the simulation thread runs them.
    void run(std::int64_t ms) {
        for (std::int64_t t = 0; t < ms; t += 4) {
            rig.advance(4);
            sounds.update(car, switches, now());
        }
    }
    // One hit of a wheel (or of the body, wheel 4) held for one pass, then let go.
    void hit(std::size_t wheel, const vector3& v) {
        (wheel < 4 ? car.wheel_impacts[wheel] : car.body_impact) = v;
        run(4);
        car.wheel_impacts = {};
        car.body_impact = {};
        run(200);
    }
    std::vector<cue_start> starts() {
        std::vector<cue_start> out;
        for (const auto& c : rig.sender.calls) {
            if (c.words.size() == 5 && c.words[0] <= sound_code::last_cue) {
                out.push_back({c.words[0], static_cast<std::uint8_t>(c.words[3] & 0xFF),
                               static_cast<std::uint8_t>(c.words[4] >> 8), static_cast<std::uint8_t>(c.words[4] & 0xFF)});
            }
        }
        rig.sender.calls.clear();
        return out;
    }
    std::vector<sound_call_entry> ring_entries() {
        std::vector<sound_call_entry> out;
        while (auto e = rings.calls.take()) out.push_back(*e);
        return out;
    }

    sound_call_rings rings;
    test::cue_rig rig;
    vennix_sound_calls engine;
    player_car_sounds sounds{rig.layer.calls, engine};
    followed_car_sound_input car;
    player_car_sound_switches switches;
};

TEST_F(player_car_sounds_test, a_wheel_hit_is_soft_and_one_within_a_second_hard) {
    hit(0, {0, 20000, 0});
    // Level 200; 80 % of it for the soft cue; wheel 0 pans to 64.
    EXPECT_EQ(starts(), (std::vector<cue_start>{at(soft_hit, 160, 64), at(rattle, 200, 64)}));
    EXPECT_NE(sounds.last_hit_ms, 0);
    run(400);  // the second hit lands about 600 ms after the first
    hit(3, {0, 0, 30000});
    EXPECT_EQ(starts(), (std::vector<cue_start>{at(hard_hit, 235, 320), at(rattle, 235, 320)}));
    EXPECT_EQ(sounds.last_hit_ms, 0);
}

TEST_F(player_car_sounds_test, the_strongest_wheels_choose_the_pan_and_the_level_is_bounded) {
    const struct {
        std::array<float, 4> magnitudes;
        std::uint16_t pan;
        std::uint8_t level;
    } cases[] = {
        {{20000, 9000, 0, 0}, 64, 200},        // wheel 0 alone (9000 is not above half)
        {{12000, 11000, 0, 0}, 0, 150},        // wheels 0 and 1: mask 3, floor 150
        {{0, 0, 40000, 30000}, 256, 235},      // wheels 2 and 3: mask 12, ceiling 235
        {{9000, 0, 9000, 9000}, 192, 150},     // mask 13
    };
    for (const auto& c : cases) {
        sounds.reset();
        rig.advance(600);  // a fresh rate-limit window
        rig.sender.calls.clear();
        for (std::size_t k = 0; k < 4; ++k) car.wheel_impacts[k] = {0, 0, c.magnitudes[k]};
        run(4);
        car.wheel_impacts = {};
        run(200);
        const auto got = starts();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1], at(rattle, c.level, c.pan)) << c.magnitudes[0] << " " << c.magnitudes[1];
    }
}

TEST_F(player_car_sounds_test, body_hits_play_by_direction_between_190_and_255) {
    const struct {
        vector3 v;
        std::uint8_t level;
        std::uint16_t pan;
    } cases[] = {
        {{-100000, 0, 0}, 190, 0},      // mask 1
        {{400000, 0, 0}, 255, 256},     // mask 2
        {{0, -200000, 0}, 200, 128},    // mask 4
        {{0, 200000, 0}, 200, 384},     // mask 8
        {{200000, 200000, 0}, 200, 320}, // mask 10
    };
    for (const auto& c : cases) {
        hit(4, c.v);
        EXPECT_EQ(starts(), (std::vector<cue_start>{at(hard_hit, c.level, c.pan), at(rattle, c.level, c.pan)}))
            << c.v[0] << " " << c.v[1];
        run(700);  // the slot re-arms
        rig.advance(600);  // and a fresh rate-limit window begins
    }
}

TEST_F(player_car_sounds_test, only_four_impact_cues_start_in_one_window) {
    for (std::size_t wheel = 0; wheel < 3; ++wheel) {
        car.wheel_impacts[wheel] = {0, 0, 20000};
        run(4);
        car.wheel_impacts = {};
        run(120);
    }
    // Two hits of two cues fill the 500 ms window; the third is silent.
    EXPECT_EQ(starts().size(), 4u);
    EXPECT_NE(sounds.last_hit_ms, 0) << "the silent third hit still counts as a soft one";
}

TEST_F(player_car_sounds_test, side_scrapes_start_hold_and_stop) {
    const struct {
        float speed;
        std::array<bool, 4> side;  // y of wheel impacts 0-3
        std::vector<cue_start> first;
        std::vector<cue_start> held;
    } cases[] = {
        {20.0f, {true, true, true, true}, {}, {}},
        {21.0f, {true, false, true, false}, {at(scrape_start, 0xA5, 0x80), at(rattle, 0xA5, 0x80)},
         {at(continuous_scrape, 0xA5, 0x80)}},
        {40.0f, {false, true, false, true}, {at(scrape_start, 0xA5, 0x180), at(rattle, 0xA5, 0x180)},
         {at(continuous_scrape, 0xA5, 0x180)}},
        {40.0f, {true, true, true, true}, {at(scrape_start, 0xA5, 0), at(rattle, 0xA5, 0)},
         {at(continuous_scrape, 0xA5, 0)}},
    };
    for (const auto& c : cases) {
        sounds.reset();
        rig.advance(1000);
        rig.sender.calls.clear();
        car.speed = c.speed;
        // Small side forces: below the hit floor, so they only scrape.
        for (std::size_t k = 0; k < 4; ++k) car.wheel_impacts[k] = {0, c.side[k] ? 100.0f : 0.0f, 0};
        run(12);
        EXPECT_EQ(starts(), c.first) << c.speed;
        run(100);
        EXPECT_EQ(starts(), c.held) << c.speed;
        car.wheel_impacts = {};
        run(12);
        const bool stopped = !c.held.empty();
        EXPECT_EQ(rig.sender.calls.size(), stopped ? 1u : 0u);
        if (stopped) EXPECT_EQ(rig.sender.calls[0].words[0], sound_code::voice_stop);
        EXPECT_EQ(sounds.scrape_state, 0);
    }
}

TEST_F(player_car_sounds_test, damage_cues_follow_a_rising_level_only) {
    car.pan_word = 128;
    const struct {
        std::int32_t level;
        std::vector<cue_start> cues;
    } steps[] = {
        {1, {at(light_damage, 255, 128)}},
        {3, {at(heavy_damage, 0x8C, 128), at(rattle, 0x8C, 128)}},
        {0, {}},  // a repair only lowers the remembered level
        {2, {{damage_speech, 255, 0, 0}, at(rattle, 0x8C, 128)}},
        {2, {}},
    };
    for (const auto& s : steps) {
        car.damage_level = s.level;
        run(12);
        auto got = starts();
        // The speech cue plays with its row's own pan.
        if (!got.empty() && got[0].code == damage_speech) got[0].left_right = got[0].front_back = 0;
        EXPECT_EQ(got, s.cues) << s.level;
        EXPECT_EQ(sounds.previous_damage_level, s.level);
        rig.advance(600);
    }
}

TEST_F(player_car_sounds_test, a_stopped_engine_or_a_crash_clears_the_impacts_and_the_scrape) {
    car.wheel_impacts[0] = {0, 0, 20000};
    run(200);
    ASSERT_EQ(sounds.impacts[0].magnitude, 0.0f) << "taken";
    car.wheel_impacts[1] = {0, 0, 20000};
    run(4);
    ASSERT_NE(sounds.impacts[1].magnitude, 0.0f);
    car.crashed = 1;
    car.wheel_impacts = {};
    sounds.scrape_state = 5;
    run(12);
    EXPECT_EQ(sounds.impacts[1].magnitude, 0.0f);
    EXPECT_EQ(sounds.scrape_state, 0);
    EXPECT_EQ(sounds.last_hit_ms, 0);
}

TEST_F(player_car_sounds_test, the_layered_engine_starts_then_follows_speed_and_load) {
    switches.engine_sounds_suppressed = false;
    switches.engine_kind = 2;
    car_states[0].car_type = 0;     // engine set 2: base levels 210 and 255
    engine_layer_set set;
    set.cue = 116;
    set.present = {true, false, false, false};
    // The track's sound environment row 1: factors 0.7 and 1.0, for the
    // start and every pass after it alike.
    struct one_set : vennix_sound_services {
        std::span<const engine_layer_set> engine_sets() override { return {&s, 1}; }
        int environment_row() override { return 1; }
        engine_layer_set s;
    } services;
    services.s = set;
    engine.services = &services;

    car.engine_speed = 1000.0f;
    car.engine_load = 100;
    run(4);
    ASSERT_EQ(engine.player_engine.running, 1);
    EXPECT_EQ(engine.player_engine.volumes, (std::array<std::uint8_t, 2>{147, 255}));
    auto entries = ring_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].words & 0xFFFF, 116u) << "the first layer starts with its cue";

    const struct {
        float speed;
        std::int16_t load;
        std::int32_t pitch_input;
        std::int32_t load_word;
    } cases[] = {
        {1000.0f, 100, 1230, 40},     // load 70 x 4/7
        {5000.0f, -16, 6150, -1},     // load -11: (-11 + 1) x 2/17
        {40000.0f, 20000, 40303, 400},  // speed held to 32767, load to 9000
        {-100.0f, -1000, -123, -80},
    };
    for (const auto& c : cases) {
        car.engine_speed = c.speed;
        car.engine_load = c.load;
        run(4);
        EXPECT_EQ(engine.player_engine.pitch_input, c.pitch_input) << c.speed;
        EXPECT_EQ(engine.player_engine.load, c.load_word) << c.load;
        EXPECT_EQ(engine.player_engine.volumes, (std::array<std::uint8_t, 2>{147, 255}));
        entries = ring_entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].words & 0xFFFF, sound_code::voice_update);
    }
    switches.paused = true;
    run(4);
    EXPECT_EQ(engine.player_engine.pitch_input, 0);
    EXPECT_EQ(engine.player_engine.load, 0);

    car.engine_word = 0;
    ring_entries();
    run(4);
    EXPECT_EQ(engine.player_engine.running, 0);
    entries = ring_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].words & 0xFFFF, sound_code::voice_stop);
    engine.services = nullptr;
}

TEST_F(player_car_sounds_test, the_wind_voice_follows_road_speed_for_engine_kind_four) {
    switches.engine_sounds_suppressed = false;
    switches.engine_kind = 4;
    struct refusing : vennix_sound_services {
        bool race_sounds_on() override { return false; }
    } services;
    engine.services = &services;  // layers not ready: the wind still plays
    const struct {
        float mph;
        std::uint8_t level;
    } cases[] = {{0.0f, 31}, {47.0f, 31}, {95.0f, 63}, {189.0f, 126}, {200.0f, 127}, {300.0f, 127}};
    for (const auto& c : cases) {
        car.road_speed_mph = c.mph;
        run(4);
        ASSERT_FALSE(rig.sender.calls.empty());
        const auto& last = rig.sender.calls.back();
        EXPECT_EQ(last.words[3] & 0xFF, c.level) << c.mph;
        EXPECT_EQ(last.words[4], 127 << 8 | 255);
    }
    // One call: started once with the wind cue, then updated.
    EXPECT_EQ(rig.sender.calls.front().words[0], cue_sound_code(0x84F));
    EXPECT_EQ(rig.sender.calls.back().words[0], sound_code::voice_update);
    engine.services = nullptr;
}

TEST_F(player_car_sounds_test, demo_races_are_silent_without_their_sound) {
    race_globals.demo_race_active = 1;
    race_globals.demo_sound_enabled = 0;
    hit(0, {0, 0, 20000});
    EXPECT_TRUE(starts().empty());
    race_globals.demo_sound_enabled = 1;
    hit(1, {0, 0, 20000});
    EXPECT_EQ(starts().size(), 2u);
    race_globals.demo_race_active = 0;
}

}  // namespace
}  // namespace tvl
