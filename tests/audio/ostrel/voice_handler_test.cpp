/*
 * Drives the voice handler through a complete engine rig and inspects the slots and voice records
 * it manages. Sending queues command words, serving lets the handler act on them, a tick passes
 * changed records on, and a period renders audio. A slot ties a command or key to one record, and
 * the handler steers the sound through that record's fields and change flags. Listener updates
 * recalculate the pan and loudness of positional sounds and clear away sounds that have ended.
 */
#include "audio/ostrel/voice_handler.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/ostrel/engine_rig.h"

namespace {

using tvl::test::engine_rig;

// Sound command of a voice-node one-shot row (rows 44 to 122 are 0x83 on).
std::uint16_t one_shot(int row) { return static_cast<std::uint16_t>(0x8083 + (row - 44)); }

// All 256 sounds share one definition, so whichever row a test picks has a valid sound. The near
// distance of 10 is the basis of the attenuation figures below.
struct handler_rig : engine_rig {
    handler_rig() {
        tvl::fixtures::rom_sound s;
        s.format = 0;
        s.near_distance = 10.0;
        for (int n = 0; n < 256; ++n) image.define_sound(n, s);
        // The engine is built last, once the image holds the definitions.
        build();
    }
    tvl::voice_handler& handler() { return engine->voice_commands(); }
    tvl::channel_slot* slot_of_command(int command) {
        for (std::size_t i = 0; i < tvl::voice_handler::slot_count; ++i) {
            tvl::channel_slot& s = handler().slot(i);
            // The state is tested as well, so a command number left in a free slot does not count
            // as a match.
            if (s.state != tvl::slot_state::free && s.command == command) return &s;
        }
        return nullptr;
    }
    void listener(std::int16_t x, std::int16_t y, std::int16_t heading = 0) {
        // Coordinates travel in 15 bits, which keeps the 0x8000 bit of command words out of them;
        // -1 is sent as 0x7FFF. Speed and direction are 0, so this listener is at rest and causes
        // no Doppler shift.
        send({0x8019, static_cast<std::uint16_t>(x & 0x7FFF), static_cast<std::uint16_t>(y & 0x7FFF), 0, 0, 0,
              static_cast<std::uint16_t>(heading)});
        serve_all();
    }
};

TEST(voice_handler, a_one_shot_restarts_on_its_own_slot) {
    handler_rig rig;
    ASSERT_TRUE(rig.send({one_shot(45)}));
    rig.serve_all();
    tvl::channel_slot* first = rig.slot_of_command(45);
    ASSERT_NE(first, nullptr);
    tvl::voice_record* record = first->record;
    EXPECT_EQ(record->sound_index, 36);
    EXPECT_EQ(record->volume, 200);
    EXPECT_EQ(first->priority, 200);
    EXPECT_EQ(record->change_flags, tvl::change_start);
    EXPECT_EQ(record->hold_flags, 3);
    rig.tick();  // the change list picks the start up
    rig.period();
    rig.send({one_shot(45)});
    rig.serve_all();
    EXPECT_EQ(rig.slot_of_command(45), first);
    EXPECT_EQ(first->record, record);
    // The tick and period consumed the first start flag, so finding it again proves that the
    // second command restarted the sound.
    EXPECT_EQ(record->change_flags, tvl::change_start);
}

TEST(voice_handler, with_every_record_taken_priority_decides) {
    handler_rig rig;
    // Together with the fifteen one-shots below, this uses up the records while leaving one that
    // the voice handler does not own.
    ASSERT_NE(rig.engine->records().allocate(), nullptr);  // another handler's record
    // Fifteen one-shots of priority 160 fill the slots and the other records.
    int filled = 0;
    // Different rows are needed because repeating one would restart its own slot instead of taking
    // another. Rows of another kind or priority are skipped without being counted.
    for (int row = 51; filled < 15; ++row) {
        if (tvl::voice_command_table()[static_cast<std::size_t>(row)].kind != tvl::voice_kind::one_shot ||
            tvl::voice_command_table()[static_cast<std::size_t>(row)].priority != 160) {
            continue;
        }
        rig.send({one_shot(row)});
        rig.serve_all();
        ++filled;
    }
    for (std::size_t i = 0; i < tvl::voice_records::count; ++i) ASSERT_TRUE(rig.record(i).allocated);

    rig.send({one_shot(108)});  // priority 100: loses to every holder
    rig.serve_all();
    EXPECT_EQ(rig.slot_of_command(108), nullptr);

    rig.send({one_shot(122)});  // priority 230: takes the lowest holder's record
    rig.serve_all();
    tvl::channel_slot* s = rig.slot_of_command(122);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->priority, 230);
    EXPECT_EQ(s->record->sound_index, 88);
    int in_use = 0;
    for (std::size_t i = 0; i < tvl::voice_handler::slot_count; ++i) {
        in_use += rig.handler().slot(i).state != tvl::slot_state::free ? 1 : 0;
    }
    // The count is unchanged because the newcomer replaced a holder: the loser's slot was freed as
    // its record changed hands.
    EXPECT_EQ(in_use, 15);
}

TEST(voice_handler, positional_sounds_pan_and_fade_with_distance) {
    handler_rig rig;
    rig.listener(0, 0);
    // Row 8 (command 0x805F): key 3, base volume 100, at (100, 0).
    rig.send({0x805F, static_cast<std::uint16_t>((3 << 7) | 100), 100, 0});
    rig.serve_all();
    // The second update comes after the sound exists, so that pan and attenuation are worked out
    // for it.
    rig.listener(0, 0);
    tvl::channel_slot* s = nullptr;
    for (std::size_t i = 0; i < tvl::voice_handler::slot_count; ++i) {
        if (rig.handler().slot(i).key == 3) s = &rig.handler().slot(i);
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->state, tvl::slot_state::positional);
    // Near distance 10: step 100 / 10 x 0.5 = 5, attenuation 0.496247.
    EXPECT_NEAR(s->attenuation, 0.496247f, 1e-6);
    // The priority follows the audible volume: 100 x 0.496247 is cut to 49, so distant sounds are
    // the first to lose their records.
    EXPECT_EQ(s->priority, static_cast<std::int32_t>(100 * 0.496247f));
    EXPECT_EQ(s->record->pan, 128);  // to the right of a listener facing along x
    EXPECT_FLOAT_EQ(s->record->distance, 100.0f);
    EXPECT_NEAR(s->record->volume_multiplier, 0.496247f, 1e-6);

    // Turning the listener turns the pan.
    rig.listener(0, 0, 64);
    // The heading is subtracted from the bearing: 128 - 64 = 64.
    EXPECT_EQ(s->record->pan, 64);

    // Far away (step above 63): priority 0 and silent.
    rig.send({0x805F, static_cast<std::uint16_t>((4 << 7) | 100), 2000, 0});
    rig.serve_all();
    rig.listener(0, 0);
    tvl::channel_slot* far = nullptr;
    for (std::size_t i = 0; i < tvl::voice_handler::slot_count; ++i) {
        if (rig.handler().slot(i).key == 4) far = &rig.handler().slot(i);
    }
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->priority, 0);
    EXPECT_EQ(far->record->volume_multiplier, 0.0f);
}

TEST(voice_handler, a_voice_channel_with_the_same_key_and_sound_only_updates) {
    handler_rig rig;
    // The arguments are the key, the pitch in 1024ths and the volume in 255ths, so 512 plays at
    // half rate and 255 at full volume.
    rig.send({0x806C, 5 << 7, 512, 255});  // row 21, sound 125
    rig.serve_all();
    tvl::channel_slot* s = rig.slot_of_command(21);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->key, 5);
    EXPECT_EQ(s->record->change_flags, tvl::change_start);
    EXPECT_FLOAT_EQ(s->record->pitch_multiplier, 0.5f);
    rig.tick();
    rig.period();
    // A pitch of 2048 is still accepted and then limited, whereas 2049 below is refused outright.
    rig.send({0x806C, 5 << 7, 2048, 51});
    rig.serve_all();
    EXPECT_EQ(s->record->change_flags, 0xC0u);                       // no restart
    EXPECT_FLOAT_EQ(s->record->pitch_multiplier, 1023.0f / 1024.0f);  // pitch is limited to 1023
    EXPECT_FLOAT_EQ(s->record->volume_multiplier, 51.0f / 255.0f);
    // Out-of-range arguments are ignored.
    rig.send({0x806C, 5 << 7, 2049, 51});
    rig.send({0x806C, 65 << 7, 100, 51});
    rig.send({0x806C, 5 << 7, 100, 256});
    rig.serve_all();
    EXPECT_FLOAT_EQ(s->record->pitch_multiplier, 1023.0f / 1024.0f);
}

TEST(voice_handler, a_listener_update_frees_the_slots_of_ended_sounds) {
    handler_rig rig;
    rig.send({one_shot(45)});
    rig.serve_all();
    tvl::channel_slot* s = rig.slot_of_command(45);
    ASSERT_NE(s, nullptr);
    tvl::voice_record* record = s->record;
    record->playing = 0;  // the synth voice reached the end of the sound
    // Serving the update is what notices the ended sound; clearing the playing field alone leaves
    // the slot in use.
    rig.listener(0, 0);
    EXPECT_EQ(rig.slot_of_command(45), nullptr);
    EXPECT_FALSE(record->allocated);
    EXPECT_EQ(record->tag, -1);
    // The tail index names a free slot again after the removal.
    EXPECT_EQ(rig.handler().slot(static_cast<std::size_t>(rig.handler().tail())).state, tvl::slot_state::free);
}

TEST(voice_handler, stop_and_release_commands_release_held_sounds) {
    handler_rig rig;
    rig.send({one_shot(47)});  // row 47, stopped by row 48
    rig.send({0x8062, (7 << 7) | 50, 10, 10});  // row 11 positional, key 7
    rig.serve_all();
    rig.tick();
    rig.period();
    // The record is fetched before the stop command so that it can be checked without depending on
    // what happens to the slot.
    tvl::voice_record* shot = rig.slot_of_command(47)->record;
    rig.send({one_shot(48)});
    rig.serve_all();
    // Stopping only lets go of the key. The start flag makes the voice pick up the change and
    // begin its release, so the sound can fade.
    EXPECT_EQ(shot->hold_flags, 0);
    EXPECT_EQ(shot->change_flags, tvl::change_start);

    rig.send({0x801B, 7 << 7});  // release key 7
    rig.serve_all();
    tvl::channel_slot* positional = rig.slot_of_command(11);
    ASSERT_NE(positional, nullptr);
    // The slot stays in use while the sound is released but gives up its key, so later commands
    // for key 7 no longer match it.
    EXPECT_EQ(positional->key, tvl::key_detached);
    EXPECT_EQ(positional->record->hold_flags, 0);
}

TEST(voice_handler, doppler_raises_the_pitch_of_an_approaching_listener) {
    handler_rig rig;
    rig.send({0x805F, static_cast<std::uint16_t>((3 << 7) | 100), 100, 0});
    rig.serve_all();
    // Listener at the origin moving towards the sound (direction 128 is its bearing).
    rig.send({0x8019, 0, 0, 0, 1000, 128, 0});
    rig.serve_all();
    tvl::channel_slot* s = rig.slot_of_command(8);
    ASSERT_NE(s, nullptr);
    const float speed = 1000 * 0.00024f;
    // The speed term is 1000 x 0.00024 = 0.24, so the pitch rises by 1.3252 / 1.0852, about 1.221.
    EXPECT_NEAR(s->record->pitch_multiplier, 1.3252f / (1.3252f - speed), 1e-5);
}

}  // namespace
