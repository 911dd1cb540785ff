// The race code's sound and the audio side's cue layer connected: other
// cars' engine voices with their levels and drone bank tables, and the one
// music fade that both sides use.

#include "games/vennix/sound/sound_system_bridge.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "audio/ostrel/sound_senders.h"
#include "audio/vennix/music_flags.h"
#include "audio/vennix/sound_bank_loader.h"
#include "fixtures/vennix_sound_writer.h"
#include "games/vennix/race/race_services.h"
#include "runtime/car_state.h"
#include "runtime/event_ring.h"
#include "runtime/fake_time.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

using entry_bytes = std::array<std::uint8_t, 12>;

entry_bytes entry_bytes_of(const sound_call_entry& e) {
    entry_bytes b{};
    for (int i = 0; i < 8; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(e.words >> (8 * i));
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(e.tail >> (8 * i));
    return b;
}

// A drone trailer of 27 little-endian floats: index 0 unused, the pitch
// factor, then the volume curve by load.
std::vector<std::uint8_t> drone_trailer(float pitch_factor, float curve) {
    fixtures::byte_writer w;
    w.u32(0);
    w.u32(std::bit_cast<std::uint32_t>(pitch_factor));
    for (int i = 2; i < 27; ++i) w.u32(std::bit_cast<std::uint32_t>(curve));
    return w.bytes;
}

// The twelve banks of a session, sized so that every bank starts at the code
// the engine-set table names (drone1 at 144, drone2 at 145, drone3 at 146).
struct bank_set {
    bank_set() {
        put("common", "ASND", 80);
        put("english", "ASND", 35);
        for (int n = 1; n <= 7; ++n) put("engine" + std::to_string(n), "AENG", 4, std::vector<std::uint8_t>(400));
        put("drone1", "AMAN", 1, drone_trailer(1.0f / 64.0f, 30.0f));
        put("drone2", "AMAN", 1, drone_trailer(1.0f / 64.0f, 20.0f));
        put("drone3", "AMAN", 1, drone_trailer(1.0f / 64.0f, 10.0f));
        loader.set_data_path([this](std::string_view relative) { return folder.path() / relative; });
        loader.load_sound_bank_set(0);
    }
    void put(const std::string& name, const char* magic, int count, std::vector<std::uint8_t> trailer = {}) {
        fixtures::bank_file f;
        f.magic = magic;
        for (int i = 0; i < count; ++i) {
            fixtures::bank_sample s;
            s.samples = {1, 2};
            f.samples.push_back(s);
        }
        f.trailer = std::move(trailer);
        fixtures::write_bytes(folder / ("AUDIO/" + name + ".bnk"), f.bytes());
    }
    test::temp_folder folder;
    sound_bank_loader loader;
};

class sound_bridge_test : public ::testing::Test {
protected:
    void SetUp() override {
        set_active_sound_rings(&rings);
        game_sound_enabled = 1;
        sound_calls_muted = 0;
        race_music_flags = 0;
        race_globals.game_mode = game_mode_race;
        car_states = {};
        calls.clock = &clock;
        clock.now_ms = 100000;
    }
    void TearDown() override {
        disconnect_vennix_sound();
        calls.clock = &game_time();
        calls.engine_voices = {};
        calls.slot_in_use = {};
        calls.music = {};
        race_music_flags = 0;
        race_globals.game_mode = game_mode_attract;
        vennix_flags.race_start_ms = 0;
        car_states = {};
        set_active_sound_rings(nullptr);
    }
    std::vector<entry_bytes> drained() {
        std::vector<entry_bytes> out;
        while (auto e = rings.calls.take()) out.push_back(entry_bytes_of(*e));
        return out;
    }

    sound_call_rings rings;
    test::fake_time time;
    game_clock clock{time};
    vennix_sound_calls& calls = vennix_sound_call_state();
};

TEST(other_engine_level, scaled_and_faded_in_after_the_start_unless_a_player_drives) {
    const struct {
        float level;
        std::int16_t kind;
        std::int64_t since_ms;
        float heard;
    } rows[] = {
        {200, 1, -50, 0},      // before the start
        {200, 1, 0, 0},
        {200, 1, 999, 0},      // silent for the first second
        {200, 1, 1000, 38},    // 200 x 0.95 x 1000 / 5000
        {200, 1, 2500, 95},
        {200, 1, 4999, 189.962f},
        {200, 1, 5000, 190},   // faded in: 0.95 of the emitter level
        {200, 0, 60000, 190},  // a car without a participant is no player's
        {130, 2, 0, 130},      // a player's car: as it is, from the start
        {130, 2, 3000, 130},
    };
    for (const auto& r : rows) {
        EXPECT_NEAR(other_engine_level(r.level, r.kind, r.since_ms), r.heard, 1e-3f)
            << r.level << " kind " << r.kind << " at " << r.since_ms;
    }
}

TEST(engine_voice_table, a_drone_trailer_reads_as_floats_and_bad_numbers_as_zero) {
    drone_sound_params p;
    fixtures::byte_writer w;
    w.u32(std::bit_cast<std::uint32_t>(-1.5f));
    w.u32(std::bit_cast<std::uint32_t>(0.25f));
    w.u32(std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN()));
    w.u32(std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity()));
    w.pad_to(108);
    w.put_u32(104, std::bit_cast<std::uint32_t>(7.0f));
    std::copy(w.bytes.begin(), w.bytes.end(), p.bytes.begin());
    const engine_voice_table t = engine_voice_table_of(p);
    EXPECT_EQ(t[0], -1.5f);
    EXPECT_EQ(t[1], 0.25f);
    EXPECT_EQ(t[2], 0.0f);
    EXPECT_EQ(t[3], 0.0f);
    EXPECT_EQ(t[26], 7.0f);
}

TEST(engine_voice_table, the_matching_drone_bank_else_the_last) {
    std::vector<drone_sound_params> drones(3);
    drones[0].first_code = 144;
    drones[1].first_code = 145;
    drones[2].first_code = 146;
    EXPECT_EQ(drone_params_for(drones, 145), &drones[1]);
    EXPECT_EQ(drone_params_for(drones, 144), &drones[0]);
    EXPECT_EQ(drone_params_for(drones, 116), &drones[2]);
    EXPECT_EQ(drone_params_for({}, 144), nullptr);
}

// Car 3's engine emitter through the connection: the voice starts with its
// engine set's cue, bound to its drone bank's table, at the level the
// emitter, the participant kind, the time since the start, the set's two
// volumes and the environment give.
TEST_F(sound_bridge_test, other_cars_engine_voices_sound_at_their_levels) {
    bank_set banks;
    const struct {
        std::int16_t car_type;
        std::int16_t kind;
        float emitter;
        std::int64_t since_ms;
        std::uint16_t cue;
        std::uint8_t level1, level2;
    } rows[] = {
        // Car type 11: engine set 9, cue 144, drone1 (curve 30: volume 3.0),
        // volumes 127 and 255 x environment 0.6 and 0.65.
        {11, 1, 200, 500, 144, 0, 0},
        {11, 1, 200, 1000, 144, 34, 74},
        {11, 1, 200, 2500, 144, 85, 185},
        {11, 1, 120, 9000, 144, 102, 222},
        {11, 2, 130, 0, 144, 116, 253},
        // Car type 0: engine set 2, cue 116, no drone bank of its own: the
        // last (curve 10: volume 1.0), volumes 210 and 255.
        {0, 2, 130, 0, 116, 64, 84},
    };
    for (const auto& r : rows) {
        vennix_sound_connection& sound = connect_vennix_sound(&banks.loader);
        calls.engine_voices = {};
        car_states[3].car_type = r.car_type;
        car_states[3].participant_kind = r.kind;
        car_states[3].engine_speed = 175.0f;  // pitch word 100
        vennix_flags.race_start_ms = 50000;
        clock.now_ms = 50000 + r.since_ms;
        sound.layer.emitters.engines->update_engine_emitter(3, r.emitter, 1.0f, 0x30, 0x90, 16);
        const engine_voice& v = calls.engine_voices[3];
        EXPECT_EQ(v.active, 1);
        EXPECT_EQ(calls.slot_in_use[3], 1);
        // Pitch 100 x 1/64 = 1.5625: 102400 in 16.16, shifted right by 2.
        const std::uint16_t slot = static_cast<std::uint16_t>((v.slot & 15) << 7);
        const auto entries = drained();
        ASSERT_EQ(entries.size(), 1u) << r.car_type << " " << r.since_ms;
        EXPECT_EQ(entries[0], (entry_bytes{static_cast<std::uint8_t>(r.cue), static_cast<std::uint8_t>(r.cue >> 8),
                                           static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(slot >> 8),
                                           0x00, 0x64, r.level2, r.level1, 0x30, 0x90, 4, 0}))
            << r.car_type << " kind " << r.kind << " at " << r.since_ms;
    }
    // A running voice goes on with updates.
    vennix_sound_connection& sound = *vennix_sound();
    sound.layer.emitters.engines->update_engine_emitter(3, 130.0f, 1.0f, 0x30, 0x90, 16);
    const auto entries = drained();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0][0], 0x16);
    EXPECT_EQ(entries[0][1], 0x55);
}

TEST_F(sound_bridge_test, without_banks_an_engine_voice_starts_silent) {
    vennix_sound_connection& sound = connect_vennix_sound(nullptr);
    car_states[3].car_type = 11;
    car_states[3].participant_kind = 2;
    car_states[3].engine_speed = 175.0f;
    sound.layer.emitters.engines->update_engine_emitter(3, 200.0f, 1.0f, 0x30, 0x90, 16);
    const auto entries = drained();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0][6], 0);
    EXPECT_EQ(entries[0][7], 0);
}

// A car whose engine voice stops and starts again (a car sound reset, the
// slot stopped on the way) takes its one held record again instead of a
// new one each time: before, twelve restarts held every record of the pool.
TEST_F(sound_bridge_test, an_engine_voice_restarted_again_and_again_keeps_one_record) {
    vennix_sound_connection& sound = connect_vennix_sound(nullptr);
    car_states[3].car_type = 11;
    car_states[3].participant_kind = 2;
    car_states[3].engine_speed = 175.0f;
    const std::size_t free_before = sound.layer.calls.free_count();
    const struct {
        const char* how;
        void (*stop)(vennix_sound_connection&);
    } stops[] = {
        {"voice stopped", [](vennix_sound_connection&) { vennix_sound_call_state().stop_engine_voice(3); }},
        {"engine voices stopped", [](vennix_sound_connection& s) { s.layer.emitters.engines->stop_engine_voices(3); }},
    };
    for (const auto& stop : stops) {
        for (int restart = 0; restart < 20; ++restart) {
            sound.layer.emitters.engines->update_engine_emitter(3, 200.0f, 1.0f, 0x30, 0x90, 16);
            ASSERT_EQ(calls.engine_voices[3].active, 1) << stop.how << " " << restart;
            EXPECT_EQ(sound.layer.calls.free_count(), free_before - 1) << stop.how << " " << restart;
            stop.stop(sound);
        }
        EXPECT_EQ(calls.engine_voices[3].active, 0) << stop.how;
    }
    // Once stopped for good through the engine voices, the record is back.
    EXPECT_EQ(sound.layer.calls.free_count(), free_before);
    // A new cue still finds a record.
    EXPECT_NE(sound.layer.calls.play_sound_cue(5, default_cue_priority), 0u);
}

// A reset of the player's car releases its playing skid calls (the tyre
// channels 0-3) and leaves the other effect channels playing.
TEST_F(sound_bridge_test, a_car_reset_releases_the_playing_skid_calls_only) {
    release_skid_sound();  // no connection: nothing to do
    vennix_sound_connection& sound = connect_vennix_sound(nullptr);
    const std::size_t free_before = sound.layer.calls.free_count();
    ASSERT_NE(sound.layer.effects.update(1, 200, 1.0f), 0u);
    ASSERT_NE(sound.layer.effects.update(3, 150, 1.0f), 0u);
    ASSERT_NE(sound.layer.effects.update(5, 120, 1.5f), 0u);
    ASSERT_EQ(sound.layer.calls.free_count(), free_before - 3);
    (void)drained();
    vennix_services.release_skid_sound = release_skid_sound;
    vennix_services.release_skid_sound();
    vennix_services = {};
    EXPECT_EQ(sound.layer.effects.channel(1).handle, 0u);
    EXPECT_EQ(sound.layer.effects.channel(3).handle, 0u);
    EXPECT_NE(sound.layer.effects.channel(5).handle, 0u);
    EXPECT_EQ(sound.layer.calls.free_count(), free_before - 1);
    // One stop for each released call.
    EXPECT_EQ(drained().size(), 2u);
}

// A race music change waits for the race code's fade: the playing track
// falls to silence over 1500 ms, then the waiting track starts at full level.
TEST_F(sound_bridge_test, a_music_change_fades_through_the_race_code_then_starts_the_waiting_track) {
    vennix_sound_connection& sound = connect_vennix_sound(nullptr);
    sound.layer.music.select_music_track(2, false);  // level 245
    ASSERT_EQ(calls.music.volume, 245);
    sound.layer.music.change_pending = true;
    (void)drained();

    sound.layer.music.start_track_music(4, false);
    EXPECT_FLOAT_EQ(calls.music.fade_rate, -1.0f / 1500.0f);
    EXPECT_TRUE(drained().empty());
    clock.now_ms = clock.now_ms.load() + 750;
    calls.step_music_fade();
    EXPECT_EQ(drained(), (std::vector<entry_bytes>{{0x13, 0x55, 122, 0, 0, 0, 0, 0, 0, 0, 1, 0}}));
    EXPECT_EQ(sound.layer.music.current_track, 2);

    clock.now_ms = clock.now_ms.load() + 800;
    calls.step_music_fade();
    std::vector<std::uint16_t> codes;
    std::vector<std::uint16_t> first_args;
    for (const entry_bytes& e : drained()) {
        codes.push_back(static_cast<std::uint16_t>(e[0] | e[1] << 8));
        first_args.push_back(static_cast<std::uint16_t>(e[2] | e[3] << 8));
    }
    // Silence, the old track stopped, the new one started.
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{0x5513, 0x5512, 0x5514, 0x5513, 0x5520, 0x5511, 0x5501}));
    EXPECT_EQ(first_args[0], 0);
    EXPECT_EQ(first_args[4], 4);
    EXPECT_EQ(sound.layer.music.current_track, 4);
    EXPECT_TRUE(sound.layer.music.fade_idle);
    EXPECT_EQ(calls.music.level, 1.0f);
    EXPECT_EQ(calls.music.fade_rate, 0.0f);
    calls.step_music_fade();
    EXPECT_TRUE(drained().empty()) << "the fade is over";
}

}  // namespace
}  // namespace tvl
