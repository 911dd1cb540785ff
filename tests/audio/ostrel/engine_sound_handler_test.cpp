/*
 * Checks how vehicle speed and load commands become layered voices, positional voices and reverb
 * settings. Each test sends a command, serves the nodes and reads the handler's layers, voice
 * records or slots directly. A tick and a period in between let the voices take up the change
 * flags, so that the next command meets a sound already playing. Expected volumes are worked out
 * by hand from the curve points.
 */
#include "audio/ostrel/engine_sound_handler.h"

#include <gtest/gtest.h>

#include "audio/ostrel/engine_rig.h"
#include "audio/ostrel/reverb.h"

namespace {

using tvl::test::engine_rig;

// Defines the sounds these tests look up before build() makes the engine from the image. The base
// note of 40 is the note the layer records are later expected to carry.
struct layers_rig : engine_rig {
    layers_rig() {
        tvl::fixtures::rom_sound s;
        s.format = 0;
        s.base_note = 40;
        for (int n : {14, 15, 16, 241, 242, 243, 89}) image.define_sound(n, s);
        build();
    }
    const tvl::engine_sound_handler& handler() { return engine->engine_sounds(); }
};

TEST(engine_sound, a_layer_command_starts_the_profile_and_repeats_only_update) {
    layers_rig rig;
    rig.send({0x8033, 3000, 100});  // profile 1
    rig.serve_all();
    EXPECT_EQ(rig.handler().mode(), 6);
    const int sounds[3] = {15, 16, 14};
    for (std::size_t i = 0; i < 3; ++i) {
        const tvl::voice_record* r = rig.handler().layer_at(i).record;
        ASSERT_NE(r, nullptr) << i;
        EXPECT_EQ(r->sound_index, sounds[i]);
        EXPECT_EQ(r->change_flags, tvl::change_start);
        EXPECT_EQ(r->volume, 90);
        EXPECT_EQ(r->pan, 120);
        EXPECT_EQ(r->note, 40);
        EXPECT_FLOAT_EQ(r->pitch_multiplier, 1.0f);  // 3000 / 3000
    }
    EXPECT_EQ(rig.handler().layer_at(3).record, nullptr);  // layer 3 is unused
    // The voices take the start here; without this step the next command would find it still
    // waiting and could not show a plain update.
    rig.tick();
    rig.period();

    rig.send({0x8033, 6000, 100});
    rig.serve_all();
    const tvl::voice_record* r0 = rig.handler().layer_at(0).record;
    EXPECT_EQ(r0->change_flags, 0xC0u);
    // Pitch follows speed: 6000 / 3000 = 2.
    EXPECT_FLOAT_EQ(r0->pitch_multiplier, 2.0f);

    rig.send({0x8034, 3500, 100});  // profile 2 restarts the layers
    rig.serve_all();
    EXPECT_EQ(rig.handler().profile(), 2);
    // The pointer taken before the profile change still shows the new sound, so a restart reuses
    // the layer's record.
    EXPECT_EQ(r0->change_flags, tvl::change_start);
    EXPECT_EQ(r0->sound_index, 242);
    EXPECT_EQ(r0->pan, 256);
}

TEST(engine_sound, the_curves_end_at_load_399_and_speed_9999) {
    layers_rig rig;
    // The curve positions are x = (399 + 80) / 40 = 11.975 and y = 9999 / 1000 = 9.999. The
    // fractions .975 and .999 blend the last two points of each curve.
    rig.send({0x8033, 12000, 500});  // limited to 9999 and 399
    rig.serve_all();
    // x = 11.975, y = 9.999; layers 0 and 1 add their speed curves (load > 0).
    const float v0 = (0.6f + (0.5f - 0.6f) * 0.975f) + (0.35f + (0.29f - 0.35f) * 0.999f);
    const float v1 = (1.2f + (1.35f - 1.2f) * 0.975f) + (1.1f + (1.2f - 1.1f) * 0.999f);
    const float v2 = 0.0f;
    // The smoothed volume is the new value plus the previous one, times 0.707. The previous one is
    // 0 on this first update, giving 0.7926 x 0.707 = 0.560.
    EXPECT_NEAR(rig.handler().layer_at(0).smoothed_volume, v0 * 0.707f, 1e-4);
    EXPECT_NEAR(rig.handler().layer_at(1).smoothed_volume, v1 * 0.707f, 1e-4);
    EXPECT_NEAR(rig.handler().layer_at(2).smoothed_volume, v2, 1e-6);
    EXPECT_NEAR(rig.handler().layer_at(0).pitch_ratio, 9999.0f / 3000.0f, 1e-4);

    // A negative load (signed 15-bit) below -80 is limited too; layers 2 and 3 take the speed curve.
    rig.send({0x8033, 0, 0x7F00});
    rig.serve_all();
    // 0x7F00 read as signed 15-bit is 32512 - 32768 = -256, limited to -80, which puts x at (-80 +
    // 80) / 40 = 0.
    const float smoothed2 = (1.2f + 0.6f + 0.0f) * 0.707f;  // x = 0, y = 0, previous 0
    EXPECT_NEAR(rig.handler().layer_at(2).smoothed_volume, smoothed2, 1e-4);
}

TEST(engine_sound, released_layers_give_their_records_back_once_silent) {
    layers_rig rig;
    rig.send({0x8033, 3000, 100});
    rig.serve_all();
    rig.tick();
    rig.period();
    // Taken before the release so that the record can still be checked after it.
    tvl::voice_record* r = rig.handler().layer_at(0).record;
    rig.send({0x8022});
    rig.serve_all();
    EXPECT_EQ(rig.handler().mode(), 0);
    EXPECT_EQ(r->hold_flags, 0);
    // Key-off alone does not free the record; it stays taken until its voice has stopped.
    EXPECT_TRUE(r->allocated);
    // The voices take the key-off (the silent sound has no release: it stops).
    rig.tick();
    rig.period();
    // The first tick passes the key-off on and the period lets the voices stop; only this second
    // tick finds them silent and frees the records.
    rig.tick();
    for (std::size_t i = 0; i < tvl::voice_records::count; ++i) EXPECT_FALSE(rig.record(i).allocated) << i;
}

TEST(engine_sound, reverb_preset_and_gains) {
    layers_rig rig;
    rig.send({0x8038, 8192, 8192});  // no preset yet: ignored
    rig.serve_all();
    EXPECT_EQ(rig.engine->reverb().target_gain(0), 0.0f);
    rig.send({0x803B, 6});
    // The gains must be sent again, since those sent before the preset were dropped.
    rig.send({0x8038, 8192, 8192});
    rig.serve_all();
    EXPECT_FLOAT_EQ(rig.engine->reverb().target_gain(0), -0.45f);
    EXPECT_FLOAT_EQ(rig.engine->reverb().target_gain(1), -0.45f);
    rig.period();  // the mixer applies the preset request
    // Preset numbers count from 1, so 6 selects entry 5, and 0 turns the reverb off.
    EXPECT_EQ(rig.engine->reverb().preset(), &tvl::reverb_presets()[5]);
    EXPECT_GE(rig.engine->reverb().active(), 1);
    rig.send({0x803B, 13});  // out of range: ignored
    rig.serve_all();
    rig.period();
    EXPECT_EQ(rig.engine->reverb().preset(), &tvl::reverb_presets()[5]);
    rig.send({0x803B, 0});
    rig.serve_all();
    rig.period();
    EXPECT_EQ(rig.engine->reverb().preset(), nullptr);
    EXPECT_EQ(rig.engine->reverb().active(), 0);
}

TEST(engine_sound, positional_engine_sounds_take_a_slot_per_key) {
    layers_rig rig;
    // Speed 2000, load 0, key 2 with volume 100, at (50, 0), source speed 0, direction 0.
    const std::uint16_t key_volume = (2 << 7) | 100;
    // The key sits above the low seven bits that hold the volume: (2 << 7) | 100 = 356.
    rig.send({0x8031, 2000, 0, key_volume, 50, 0, 0, 0, 0});
    rig.serve_all();
    tvl::channel_slot* s = nullptr;
    for (std::size_t i = 0; i < tvl::voice_handler::slot_count; ++i) {
        if (rig.engine->voice_commands().slot(i).state == tvl::slot_state::engine) s = &rig.engine->voice_commands().slot(i);
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->key, 2);
    EXPECT_EQ(s->record->sound_index, 89);
    EXPECT_EQ(s->record->volume, 70);
    EXPECT_EQ(s->record->modulation1, 60);  // the load curve at (0 + 80) / 20 = 4
    // The pitch is cut down to steps of 1/4096: 2000 x 0.000562 x 4096 = 4603.9 becomes 4603,
    // about 1.1238.
    EXPECT_FLOAT_EQ(s->pitch_scale, std::floor(2000 * 0.000562f * 4096.0f) / 4096.0f);
    EXPECT_EQ(s->record->change_flags, tvl::change_start);
    rig.tick();
    rig.period();
    rig.send({0x8031, 4000, 0, key_volume, 60, 0, 0, 0, 0});
    rig.serve_all();
    // The second command has the same key, so it finds the same slot and only moves it.
    EXPECT_EQ(s->record->change_flags, 0u);  // same sound already playing: no restart
    EXPECT_FLOAT_EQ(s->x, 60.0f);
}

}  // namespace
