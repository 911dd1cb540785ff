// The viewed car's surface sound: which effect channel its wheels' surfaces
// sound on, at what level and pitch, the cue of running onto surface 2, the
// other channel released on a switch; and the race frame's gate that stops
// the viewed car's sounds while its player's sound is off or it is wrecked.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "audio/vennix/effect_channels.h"
#include "audio/vennix/sound_call_pool.h"
#include "games/vennix/race/car_effects.h"
#include "games/vennix/race/car_skid_sounds.h"
#include "games/vennix/race/surface_sound.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "games/vennix/sound/sound_system_bridge.h"
#include "runtime/car_damage_bits.h"
#include "runtime/car_state.h"
#include "runtime/event_ring.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {
namespace {

using wheels = std::array<std::int16_t, 4>;

// The second game's sound connected over its own layer, with the viewed
// car 0 and clean car and player records; all taken back at the end.
struct surface_sound_rig {
    surface_sound_rig() : sound((set_active_sound_rings(&rings), connect_vennix_sound(nullptr))) {
        car_states = {};
        player_race_states = {};
        race_globals.viewed_car = 0;
        race_globals.demo_race_active = 0;
        vennix_sound_call_state().surface_state = 0;
        vennix_sound_call_state().surface_loops = {};
    }
    ~surface_sound_rig() {
        // A silenced frame forgets the viewed car's skid channels, which the
        // skid sounds keep between frames.
        player_race_states[0].sound_off = 1;
        race_globals.viewed_car = 0;
        update_viewed_car_race_sounds();
        disconnect_vennix_sound();
        set_active_sound_rings(nullptr);
        car_states = {};
        player_race_states = {};
        vennix_sound_call_state().surface_state = 0;
        vennix_sound_call_state().surface_loops = {};
        car_effects().skid_level = car_effects_state::full_skids();
    }

    std::size_t playing(std::uint32_t cue) {
        const std::vector<sound_call*> calls = sound.layer.calls.active_calls();
        return static_cast<std::size_t>(
            std::count_if(calls.begin(), calls.end(), [&](const sound_call* c) { return c->cue_id == cue; }));
    }
    bool live(std::uint32_t handle) { return handle != 0 && sound.layer.calls.find(handle) != nullptr; }

    void frame(const wheels& w, float speed, std::uint32_t level_word = surface_sound_level_word) {
        vennix_sound_calls& calls = vennix_sound_call_state();
        update_surface_sound({calls.surface_state, calls.surface_loops}, w, speed, level_word, sound.layer.effects,
                             sound.layer.calls);
    }

    // The calls go out on rings of the rig's own.
    sound_call_rings rings;
    vennix_sound_connection& sound;
};

// Frame after frame on one car: each row's wheels and speed, then the state,
// the levels of channels 5 and 7, the pitch of the one that sounds and how
// many entry cues have started so far.
TEST(surface_sound, the_wheels_surfaces_pick_the_channel_its_level_and_pitch) {
    struct row {
        const char* what;
        wheels w;
        float speed;
        std::uint8_t state;
        int level5, level7;
        float pitch;
        std::size_t entry_cues;
    };
    const row rows[] = {
        {"road", {0, 0, 0, 0}, 100.0f, 0, 0, 0, 0.0f, 0},
        {"one wheel on surface 1", {0, 1, 0, 0}, 100.0f, 1, 224, 0, 100 * 0.0015f + 0.8f, 0},
        {"surface 1 beats surface 2", {2, 1, 2, 2}, 0.0f, 1, 224, 0, 0.8f, 0},
        {"onto surface 2: the cue, channel 5 let go", {0, 0, 2, 0}, 100.0f, 2, 0, 240, 100 * 0.002f + 0.8f, 1},
        {"still on surface 2: no second cue", {0, 0, 2, 0}, 150.0f, 2, 0, 240, 150 * 0.002f + 0.8f, 1},
        {"faster than 200 pitches as 200", {2, 2, 2, 2}, 900.0f, 2, 0, 240, 200 * 0.002f + 0.8f, 1},
        {"back onto surface 1: channel 7 let go", {1, 0, 0, 0}, -30.0f, 1, 224, 0, 0.8f, 1},
        {"both axles on surface 6 silence it", {6, 1, 1, 6}, 100.0f, 6, 0, 0, 0.0f, 1},
        {"surface 6 at the front only does not", {6, 6, 2, 0}, 50.0f, 2, 0, 240, 50 * 0.002f + 0.8f, 2},
        {"back on the road", {0, 0, 0, 0}, 50.0f, 0, 0, 0, 0.0f, 2},
    };
    surface_sound_rig rig;
    const vennix_sound_calls& calls = vennix_sound_call_state();
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        rig.frame(r.w, r.speed);
        EXPECT_EQ(calls.surface_state, r.state);
        const effect_channel_state& five = rig.sound.layer.effects.channel(surface1_channel);
        const effect_channel_state& seven = rig.sound.layer.effects.channel(surface2_channel);
        EXPECT_EQ(five.level, r.level5);
        EXPECT_EQ(seven.level, r.level7);
        EXPECT_EQ(rig.live(calls.surface_loops[0]), r.level5 != 0);
        EXPECT_EQ(rig.live(calls.surface_loops[1]), r.level7 != 0);
        if (r.level5 != 0) EXPECT_FLOAT_EQ(five.pitch, r.pitch);
        if (r.level7 != 0) EXPECT_FLOAT_EQ(seven.pitch, r.pitch);
        EXPECT_EQ(rig.playing(static_cast<std::uint32_t>(surface2_entry_cue)), r.entry_cues);
    }
}

// The level is the level word's top bits, capped per channel.
TEST(surface_sound, the_level_word_sets_the_level_below_each_channels_cap) {
    struct row {
        std::uint32_t word;
        int level5, level7;
    };
    const row rows[] = {{0x8000, 64, 64}, {0x1C000, 224, 224}, {0x1E000, 224, 240}, {0xFFFFFFFF, 224, 240}};
    for (const row& r : rows) {
        surface_sound_rig rig;
        rig.frame({1, 0, 0, 0}, 10.0f, r.word);
        EXPECT_EQ(rig.sound.layer.effects.channel(surface1_channel).level, r.level5) << r.word;
        rig.frame({2, 0, 0, 0}, 10.0f, r.word);
        EXPECT_EQ(rig.sound.layer.effects.channel(surface2_channel).level, r.level7) << r.word;
    }
}

// The race frame's sounds of the viewed car: sliding on the road it squeals,
// on surface 1 it rumbles; its player's sound-off byte, or the wrecked bit
// of its flags, stops both at once, and they come back when it is clear.
TEST(surface_sound, the_viewed_cars_sound_off_byte_or_wreck_stops_its_skids_and_surface_sound) {
    struct row {
        const char* what;
        std::uint8_t sound_off;
        std::uint32_t damage;
    };
    const row rows[] = {{"sound off", 1, 0}, {"wrecked", 0, car_damage::wrecked}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        surface_sound_rig rig;
        car_state& car = car_states[0];
        player_race_state& player = player_race_states[0];
        const auto sound_on = [&] {
            car.wheel[1].lateral_force = 3500.0f;  // channel 0 squeals
            player.surface_kind = {1, 0, 0, 0};
            player.speedometer = 60.0f;
            update_viewed_car_race_sounds();
        };
        sound_on();
        ASSERT_GT(rig.sound.layer.effects.channel(0).level, 0);
        ASSERT_EQ(vennix_sound_call_state().surface_state, 1);
        const std::uint32_t rumble = vennix_sound_call_state().surface_loops[0];
        ASSERT_TRUE(rig.live(rumble));

        player.sound_off = r.sound_off;
        car.damage = r.damage;
        update_viewed_car_race_sounds();
        EXPECT_EQ(rig.sound.layer.effects.channel(0).level, 0);
        EXPECT_FALSE(rig.live(rumble));
        EXPECT_EQ(vennix_sound_call_state().surface_state, 0);

        player.sound_off = 0;
        car.damage = 0;
        sound_on();
        EXPECT_GT(rig.sound.layer.effects.channel(0).level, 0);
        EXPECT_TRUE(rig.live(vennix_sound_call_state().surface_loops[0]));
    }
}

}  // namespace
}  // namespace tvl
