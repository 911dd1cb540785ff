/*
 * Renders one synth voice in blocks of 64 samples and checks its samples, position, pitch,
 * envelope and speaker gains. The rig fills a ROM image with a rising ramp, so an output value
 * tells which sample was read. Control passes through voice record 0: a test sets its fields and
 * change flags, rebuilds the change list and renders. A voice that ends reports back by clearing
 * the record's playing field. Between blocks the ready flag has to be cleared, which marks the
 * last block as taken.
 */
#include "audio/ostrel/synth_voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fixtures/ostrel_audio_rom_writer.h"

namespace {

using tvl::fixtures::ostrel_audio_rom;
using tvl::fixtures::rom_sound;

constexpr std::uint32_t samples_at = 0xD20000;

// Samples 0, 1, 2, ... so that a decoded value names its own index.
std::vector<std::int16_t> ramp(std::size_t count) {
    std::vector<std::int16_t> s(count);
    // Values above 32767 wrap in 16 bits, so a sample names its index only up to there. The one
    // longer ramp, in the envelope test, loops over its first 64 samples and is checked by gain.
    for (std::size_t k = 0; k < count; ++k) s[k] = static_cast<std::int16_t>(k);
    return s;
}

struct voice_rig {
    ostrel_audio_rom image;
    // Held by pointer because it is built in the constructor body, after the samples and
    // definitions have been written into the image.
    std::unique_ptr<tvl::sound_rom> rom;
    tvl::voice_records records;
    tvl::synth_voices voices;

    // Sound 1 is `sound`; `second` (when given) becomes sound 2.
    explicit voice_rig(const rom_sound& sound, std::size_t sample_count = 1000, const rom_sound* second = nullptr) {
        image.put_samples16(samples_at, ramp(sample_count));
        image.define_sound(1, sound);
        if (second) image.define_sound(2, *second);
        rom = std::make_unique<tvl::sound_rom>(image.words());
        tvl::bind_synth_voices(voices, records);
    }
    // Starts record 0 on a sound (1 unless said) with the given pitch multiplier.
    tvl::synth_voice& start(float pitch_multiplier = 1.0f, std::int32_t cents = 0, std::int32_t sound = 1) {
        tvl::voice_record& r = records[0];
        // Resetting the record first removes whatever an earlier start left behind, so the rig can
        // start several sounds in a row.
        r.initialise();
        r.tag = 0;
        r.sound_index = sound;
        r.volume = 255;
        r.level = 127;
        // Playing the base note leaves the pitch unshifted, so only the cents, the multiplier and
        // the definition's own factor can change the rate.
        r.note = rom->definition(sound).base_note;
        r.cents = cents;
        r.pitch_multiplier = pitch_multiplier;
        r.playing = 1;
        // Both hold bits set means the key is down; clearing them later is the key-off.
        r.hold_flags = 3;
        r.change_flags = tvl::change_start;
        // The renderer finds changed records through this list, so it must be rebuilt after the
        // flags are set and before the render.
        records.rebuild_change_list();
        tvl::render_voice_block(*rom, records, voices, true);
        return voices[0];
    }
    // Takes the block like the mixer and renders the next one.
    void next_block() {
        voices[0].ready.store(false);
        tvl::render_voice_block(*rom, records, voices, true);
    }
};

// The end is counted in samples from the start. With no loop points set, the sound plays once and
// stops.
rom_sound plain(std::int32_t end) {
    rom_sound s;
    s.start = samples_at;
    s.end = end;
    return s;
}

TEST(synth_voice, a_sound_ending_inside_a_block_plays_out_then_zeros_and_frees_its_voice) {
    voice_rig rig(plain(100));
    tvl::synth_voice& v = rig.start();
    EXPECT_EQ(v.render, tvl::render_kind::direct);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(v.block.samples[static_cast<std::size_t>(k)], k);
    EXPECT_TRUE(v.active);
    rig.next_block();
    for (int k = 0; k < 36; ++k) EXPECT_EQ(v.block.samples[static_cast<std::size_t>(k)], 64 + k);
    for (int k = 36; k < 64; ++k) EXPECT_EQ(v.block.samples[static_cast<std::size_t>(k)], 0.0f);
    // The last block stays ready although the voice is already free, because its first 36 samples
    // still have to be mixed.
    EXPECT_TRUE(v.ready.load());
    EXPECT_FALSE(v.active);
    EXPECT_EQ(rig.records[0].playing, 0);
}

TEST(synth_voice, a_loop_replays_its_section) {
    rom_sound s = plain(1000);
    s.loop_start = 100;
    s.loop_end = 200;
    voice_rig rig(s);
    rig.start();
    std::vector<float> played;
    for (int block = 0; block < 8; ++block) {
        // Each block is copied before the next render overwrites the buffer.
        for (float x : rig.voices[0].block.samples) played.push_back(x);
        rig.next_block();
    }
    for (std::size_t i = 0; i < played.size(); ++i) {
        // The loop end is exclusive: sample 199 is followed by sample 100. Output 511, for
        // example, is sample 100 + 311 % 100 = 111.
        const std::size_t expected = i < 200 ? i : 100 + (i - 200) % 100;
        ASSERT_EQ(played[i], static_cast<float>(expected)) << i;
    }
}

TEST(synth_voice, fast_rates_step_at_most_eight_samples) {
    voice_rig rig(plain(4000), 4000);
    tvl::synth_voice& v = rig.start(9.0f);
    EXPECT_EQ(v.render, tvl::render_kind::resampled);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(v.block.samples[static_cast<std::size_t>(k)], 8 * k) << k;
    // The requested rate of 9 is limited to 8, so 64 outputs advance the position by 512 instead
    // of 576.
    EXPECT_FLOAT_EQ(v.position, 512.0f);
}

TEST(synth_voice, half_rate_interpolates_between_samples) {
    voice_rig rig(plain(4000), 4000);
    tvl::synth_voice& v = rig.start(0.5f);
    // Output 3 falls halfway between samples 1 and 2 and gives 1.5.
    for (int k = 0; k < 64; ++k) EXPECT_FLOAT_EQ(v.block.samples[static_cast<std::size_t>(k)], 0.5f * k) << k;
    EXPECT_FLOAT_EQ(v.position, 32.0f);
}

TEST(synth_voice, a_record_without_a_sound_plays_silence) {
    voice_rig rig(plain(4000));
    tvl::voice_record& r = rig.records[0];
    // The record is filled by hand here, leaving volume, level and note as the reset sets them.
    r.initialise();
    r.tag = 0;
    r.sound_index = -1;
    r.hold_flags = 3;
    r.playing = 1;
    r.change_flags = tvl::change_start;
    rig.records.rebuild_change_list();
    tvl::render_voice_block(*rig.rom, rig.records, rig.voices, true);
    for (float x : rig.voices[0].block.samples) EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(rig.voices[0].definition, &tvl::sound_rom::default_definition());
}

TEST(synth_voice, cents_carry_into_semitones) {
    rom_sound s = plain(4000);
    s.pitch = 1.5;
    voice_rig rig(s);
    // Dividing -150 by 100 rounds towards zero, which leaves a negative remainder. The table
    // centres are entry 36 for semitones and entry 100 for cents, giving entries 35 and 50.
    tvl::synth_voice& v = rig.start(1.0f, -150);
    // q = -1, r = -50: semitone ratio 35 x fine pitch 50 x the definition's factor.
    EXPECT_FLOAT_EQ(v.pitch, rig.rom->semitone_ratio(35) * rig.rom->fine_pitch(50) * 1.5f);
    // The same pitch worked out without the ROM's tables, about 1.3755, so an error in the curves
    // cannot cancel itself out.
    EXPECT_NEAR(v.pitch, std::pow(2.0, -1.5 / 12.0) * 1.5, 1e-5);
}

TEST(synth_voice, samples_outside_the_image_silence_the_voice) {
    rom_sound s = plain(1000);
    // Just 16 words are left from here, far too few for 1000 samples. The whole first block is
    // silenced and the voice freed at once.
    s.start = 0xD00000 + 0x1FFFF0;  // runs off the end of the image
    voice_rig rig(s);
    tvl::synth_voice& v = rig.start();
    for (float x : v.block.samples) EXPECT_EQ(x, 0.0f);
    EXPECT_FALSE(v.active);
    EXPECT_EQ(rig.records[0].playing, 0);
}

TEST(synth_voice, an_unsupported_format_silences_the_voice_instead_of_the_engine) {
    rom_sound s = plain(1000);
    s.format = 5;
    voice_rig rig(s);
    tvl::synth_voice& v = rig.start();
    EXPECT_FALSE(v.active);
    for (float x : v.block.samples) EXPECT_EQ(x, 0.0f);
}

TEST(synth_voice, a_format_the_board_does_not_know_plays_silence_not_the_last_block) {
    for (std::int32_t format : {2, 4, 6, 255}) {
        rom_sound unknown = plain(1000);
        unknown.format = format;
        voice_rig rig(plain(1000), 1000, &unknown);
        // The voice first plays the ramp, which leaves samples in its buffer.
        tvl::synth_voice& v = rig.start();
        ASSERT_EQ(v.render, tvl::render_kind::direct);
        ASSERT_EQ(v.block.samples[63], 63.0f);
        // The start helper does not clear the ready flag itself, so the first sound's block must
        // be marked as taken before the second sound is rendered.
        rig.voices[0].ready.store(false);
        rig.start(1.0f, 0, 2);
        for (int block = 0; block < 2; ++block) {
            for (float x : v.block.samples) ASSERT_EQ(x, 0.0f) << "format " << format << ", block " << block;
            rig.next_block();
        }
    }
}

TEST(synth_voice, the_envelope_attacks_decays_sustains_and_releases) {
    rom_sound s = plain(100000);
    // Looping the first 64 samples keeps the sound from reaching its end, so the envelope alone
    // can finish the voice.
    s.loop_start = 0;
    s.loop_end = 64;
    s.attack = 0.5;
    s.decay = 0.25;
    s.sustain = 0.5;
    s.release = 0.25;
    voice_rig rig(s, 100000);
    tvl::synth_voice& v = rig.start();
    std::vector<float> gains{v.block.envelope_gain};
    for (int i = 0; i < 4; ++i) {
        rig.next_block();
        gains.push_back(v.block.envelope_gain);
    }
    // Starts at 0.5 and steps 0.5 to 1.0, passes 1.0 into the decay, which
    // takes 0.25 a block down to the sustain level.
    EXPECT_EQ(gains, (std::vector<float>{1.0f, 1.0f, 0.75f, 0.5f, 0.5f}));
    // Key-off: the release takes 0.25 per block and ends the voice at 0.
    rig.records[0].hold_flags = 0;
    // A key-off uses the same change flag as a start; the cleared hold flags turn it into a
    // release.
    rig.records[0].change_flags = tvl::change_start;
    rig.records.rebuild_change_list();
    rig.next_block();
    // The release continues from the sustain level: 0.5 - 0.25 = 0.25, and the following block
    // reaches 0.
    EXPECT_FLOAT_EQ(v.block.envelope_gain, 0.25f);
    EXPECT_TRUE(v.active);
    rig.next_block();
    EXPECT_FALSE(v.active);
    EXPECT_EQ(rig.records[0].playing, 0);
    for (float x : v.block.samples) EXPECT_EQ(x, 0.0f);
}

TEST(synth_voice, pan_gains_follow_the_angle_and_fold_to_stereo_without_reverb) {
    voice_rig rig(plain(4000));
    rig.start();
    tvl::voice_record& r = rig.records[0];
    const float diagonal = rig.rom->pan_sine(64);
    struct row { std::int32_t pan; bool reverb; std::array<float, 4> gains; };  // FR, RR, RL, FL
    // A full turn is 512 steps, so 128 is a quarter turn to the right and 448 is 45 degrees to the
    // left. Without reverb, each rear gain is moved to the front speaker on its side at 0.707, so
    // a sound behind gives about 0.5 on both.
    const row rows[] = {
        {0, true, {diagonal, 0.0f, 0.0f, diagonal}},         // ahead
        {128, true, {diagonal, diagonal, 0.0f, 0.0f}},       // to the right
        {448, true, {0.0f, 0.0f, 0.0f, 1.0f}},               // front left
        {256, false, {0.707f * diagonal, 0.0f, 0.0f, 0.707f * diagonal}},  // behind, folded forward
    };
    for (const row& x : rows) {
        r.pan = x.pan;
        r.distance = -1.0f;
        // Only the pan is marked as changed, so the running sound is not restarted between rows.
        r.change_flags = tvl::change_pan;
        rig.records.rebuild_change_list();
        // The render is called directly because the rig's own step always passes true for reverb.
        rig.voices[0].ready.store(false);
        tvl::render_voice_block(*rig.rom, rig.records, rig.voices, x.reverb);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(rig.voices[0].block.speakers[i], x.gains[i], 1e-6) << x.pan << " " << i;
        }
    }
}

}  // namespace
