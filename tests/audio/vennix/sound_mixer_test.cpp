// The sound-call worker's calls, voices, reverb and music, one block at a
// time without threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio/vennix/music_flags.h"
#include "audio/vennix/pan_table.h"
#include "mixer_rig.h"
#include "support/temp_folder.h"

namespace {

using tvl::test::constant_sample;
using tvl::test::mixer_rig;
using tvl::test::ramp_sample;
namespace code = tvl::sound_code;

// A pitch is shifted left into a 16.16 step: by 2 for samples at 31250 Hz, by 1 for half-rate
// ones. 0x4000 << 2 = 0x10000 moves one sample per frame, and 0x4000 << 1 = 0x8000 moves half a
// sample.
constexpr std::uint16_t unit_pitch = 0x4000;
// A cue's argument 0 also carries the voice number from bit 7 up, so the flags are combined with
// voice << 7. Voice 5 on the centre only is 0x8000 | 0x0280 = 0x8280.
constexpr std::uint16_t centre_only = 0x8000;  // argument 0 bit 15
constexpr std::uint16_t game_gain = 0x4000;    // argument 0 bit 14

// Blocks are interleaved by frame. Channels 0 to 4 are front left, front right, rear left, rear
// right and centre.
std::int16_t channel(const tvl::mix_block& block, std::size_t frame, std::size_t c) {
    return block[frame * tvl::mix_channels + c];
}

TEST(sound_mixer, pitch_one_consumes_a_block_of_samples_and_half_rate_half) {
    struct row {
        std::uint16_t rate;
        std::uint16_t pitch;
        std::uint32_t consumed;
    };
    // Over 256 frames, pitch 0x8000 steps by 2 at 31250 Hz and consumes 512 samples, but steps by
    // 1 at 11025 Hz and consumes 256. Pitch 0 holds the position at 0 and the voice still counts
    // as active.
    const row rows[] = {{31250, unit_pitch, 256}, {22050, unit_pitch, 128}, {31250, 0x8000, 512},
                        {31250, 0x2000, 128},     {11025, 0x8000, 256},     {31250, 0, 0}};
    for (const row& r : rows) {
        mixer_rig rig;
        // add_bank returns the call code of the bank's first sample, so sending that code as a
        // call is what starts the sound.
        const std::uint16_t first = rig.add_bank({constant_sample(1000, 4000, r.rate)});
        rig.send(first, 3 << 7, r.pitch, 0xFF00, 0);
        rig.block();
        const tvl::mixer_voice& v = rig.mixer.voices[3];
        EXPECT_TRUE(v.active());
        EXPECT_EQ(v.position, r.consumed) << r.rate << " " << r.pitch;
        // The flag depends only on the rate not being 31250, so 11025 Hz gets the same halving as
        // 22050 Hz and not a quarter.
        EXPECT_EQ((v.flags & tvl::voice_flag::half_rate) != 0, r.rate != 31250);
    }
}

TEST(sound_mixer, full_level_hard_left_front_reaches_front_left_only) {
    mixer_rig rig;
    const std::uint16_t first = rig.add_bank({constant_sample(10000, 1000)});
    rig.send(first, 0, unit_pitch, 0xFF00, 0x0000);  // main 255, centre 0, left, front
    const tvl::mix_block& b = rig.block();
    // Full level and the pan curve's ends cost well under 1 %.
    const double expected = 10000.0 * std::pow(32766.0 / 32768.0, 2) * std::pow(32632.0 / 32768.0, 2);
    // First, middle and last frame: the gain has to hold from the very start of the block, with no
    // fade-in.
    for (std::size_t f : {0u, 100u, 255u}) {
        EXPECT_NEAR(channel(b, f, 0), expected, 3.0);
        EXPECT_EQ(channel(b, f, 1), 0);
        EXPECT_EQ(channel(b, f, 2), 0);
        EXPECT_EQ(channel(b, f, 3), 0);
        EXPECT_EQ(channel(b, f, 4), 0);
    }
}

// The pan word's high byte runs from left to right and its low byte from front to rear. A
// speaker's share is the product of its two curve weights, so a corner gets everything and the
// middle is split over four.
TEST(sound_mixer, pans_place_the_voice_between_the_four_speakers) {
    struct row {
        std::uint16_t pan;
        std::array<double, 4> share;  // FL FR RL RR as fractions of the front-left-only level
    };
    // 0x80 is just past the middle of 0 to 255, so right and rear weigh 23297 against 23198 for
    // left and front. At pan 0x8080 front left gets about 8018 and rear right about 8087.
    const double h = 23297.0 / 32632.0;  // T[128] against T[255]
    const row rows[] = {
        {0x0000, {1, 0, 0, 0}},
        {0xFF00, {0, 1, 0, 0}},
        {0x00FF, {0, 0, 1, 0}},
        {0xFFFF, {0, 0, 0, 1}},
        {0x8000, {23198.0 / 32632.0, h, 0, 0}},
        {0x8080, {23198.0 * 23198.0 / 32632.0 / 32632.0, h * 23198.0 / 32632.0, 23198.0 * h / 32632.0, h * h}},
    };
    for (const row& r : rows) {
        mixer_rig rig;
        const std::uint16_t first = rig.add_bank({constant_sample(16000, 1000)});
        rig.send(first, 0, unit_pitch, 0xFF00, r.pan);
        const tvl::mix_block& b = rig.block();
        const double full = 16000.0 * std::pow(32766.0 / 32768.0, 2) * std::pow(32632.0 / 32768.0, 2);
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_NEAR(channel(b, 50, c), full * r.share[c], 6.0) << "pan " << std::hex << r.pan << " channel " << c;
        }
        EXPECT_EQ(channel(b, 50, 4), 0);
    }
}

TEST(sound_mixer, centre_only_voices_play_on_the_centre_at_its_raised_gain) {
    mixer_rig rig;
    // The mode has to be set before set_level, which leaves the level alone in attract mode, and
    // recompute_level_gain comes last because it works from the stored level.
    rig.volume.mode = tvl::volume_mode_game;
    rig.volume.set_level(160);  // centre gain of level 192
    rig.volume.recompute_level_gain();
    const std::uint16_t first = rig.add_bank({constant_sample(20000, 1000)});
    // The levels word holds the main level in its high byte and the centre level in its low byte.
    // Both are 255 here, so silence on the other four channels comes from the flag and not from a
    // zero main level.
    rig.send(first, centre_only, unit_pitch, 0xFFFF, 0x0000);
    const tvl::mix_block& b = rig.block();
    const double expected = 20000.0 * tvl::level_to_gain(192) / 32768.0;
    EXPECT_NEAR(channel(b, 10, 4), expected, 3.0);
    for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(channel(b, 10, c), 0);
}

TEST(sound_mixer, the_game_gain_flag_picks_the_game_gain_over_the_level_gain) {
    mixer_rig rig;
    // Attract mode is what lets the two gains differ: set_level(255) then moves only the game
    // gain, while the level gain stays at that of 120.
    rig.volume.mode = tvl::volume_mode_attract;
    rig.volume.level = 120;
    rig.volume.recompute_level_gain();  // level gain of 120
    rig.volume.set_level(255);          // game gain of 255; attract mode keeps the level
    const std::uint16_t first = rig.add_bank({constant_sample(16000, 1000)});
    rig.send(first, 0, unit_pitch, 0xFF00, 0);
    // The second voice is panned hard right, so one block shows the level gain on channel 0 and
    // the game gain on channel 1.
    rig.send(first, (1 << 7) | game_gain, unit_pitch, 0xFF00, 0xFF00);
    const tvl::mix_block& b = rig.block();
    const double front_curve = 32632.0 * 32632.0 / 32768.0 / 32768.0;
    EXPECT_NEAR(channel(b, 5, 0), 16000.0 * tvl::level_to_gain(120) / 32768.0 * front_curve, 4.0);
    // The voice's own level of 255 is left out of the product. It costs about one step in 16000,
    // which the tolerance absorbs.
    EXPECT_NEAR(channel(b, 5, 1), 16000.0 * 32766.0 / 32768.0 * front_curve, 4.0);
}

TEST(sound_mixer, half_rate_samples_step_through_the_interpolation) {
    mixer_rig rig;
    auto s = ramp_sample(600, 22050);
    // Scaling by 40 makes one ramp step far larger than the rounding tolerance of 1.5. The highest
    // value, 599 * 40 = 23960, still fits 16 bits.
    for (auto& v : s.samples) v = static_cast<std::int16_t>(v * 40);
    const std::uint16_t first = rig.add_bank({s});
    rig.send(first, centre_only, unit_pitch, 0x00FF, 0);
    const tvl::mix_block& b = rig.block();
    const double gain = 32765.0 / 32768.0;  // centre level 255 at full centre gain
    // The interpolation weighs the difference by twice the 16-bit fraction,
    // so a half step lands on the next sample: 0, 40, 40, 80, 80, ...
    for (std::size_t f = 0; f < 200; ++f) {
        // The integer division pairs the frames: f = 1 and f = 2 both give 1, so 40, and f = 3 and
        // f = 4 both give 80.
        const double x = 40.0 * static_cast<double>((f + 1) / 2);
        EXPECT_NEAR(channel(b, f, 4), x * gain, 1.5) << f;
    }
}

TEST(sound_mixer, a_sample_ending_mid_block_leaves_silence_then_frees_its_voice) {
    mixer_rig rig;
    const std::uint16_t first = rig.add_bank({constant_sample(8000, 100)});
    rig.send(first, centre_only | (5 << 7), unit_pitch, 0x00FF, 0);
    const tvl::mix_block& b = rig.block();
    EXPECT_GT(channel(b, 98, 4), 7000);
    for (std::size_t f = 100; f < 256; ++f) EXPECT_EQ(channel(b, f, 4), 0) << f;
    // A voice that runs out stays active to the end of that block and is released only when the
    // next one is mixed. Code that waits for a free voice has to allow for this extra block.
    EXPECT_TRUE(rig.mixer.voices[5].active());
    const tvl::mix_block& next = rig.block();
    EXPECT_FALSE(rig.mixer.voices[5].active());
    EXPECT_TRUE(std::all_of(next.begin(), next.end(), [](std::int16_t v) { return v == 0; }));
}

TEST(sound_mixer, looping_voices_wrap_between_the_loop_points) {
    mixer_rig rig;
    auto s = ramp_sample(10);
    for (auto& v : s.samples) v = static_cast<std::int16_t>(v * 1000);
    s.loop_start = 2;
    // The loop end is exclusive: with points 2 and 5 the samples 2, 3 and 4 repeat and sample 5 is
    // not heard until the loop is released.
    s.loop_end = 5;
    const std::uint16_t first = rig.add_bank({s});
    rig.send(first, centre_only, unit_pitch, 0x00FF, 0);
    const tvl::mix_block& b = rig.block();
    // 0, 1, then 2 3 4 2 3 4 ...
    const int expected[] = {0, 1, 2, 3, 4, 2, 3, 4, 2};
    for (std::size_t f = 0; f < 9; ++f) EXPECT_NEAR(channel(b, f, 4), expected[f] * 1000, 2) << f;
    const tvl::mixer_voice& v = rig.mixer.voices[0];
    EXPECT_TRUE(v.active());
    // Two frames lead into the loop and the other 254 go round it: 254 % 3 = 2, so the position is
    // 4.
    EXPECT_EQ(v.position, 2u + (256u - 2u) % 3u);
    for (int n = 0; n < 5; ++n) rig.block();
    EXPECT_TRUE(rig.mixer.voices[0].active());

    // Releasing the loop lets it play on to the sample's end.
    rig.send(code::voice_release_loop, 0, 0, 0, 0, 1);
    // The first block plays the few samples left up to the end at 10; it takes the second to free
    // the voice, as for a sample without a loop.
    rig.block();
    rig.block();
    EXPECT_FALSE(rig.mixer.voices[0].active());
}

TEST(sound_mixer, voice_codes_change_one_voice) {
    mixer_rig rig;
    const std::uint16_t first = rig.add_bank({constant_sample(1000, 20000, 22050)});
    rig.send(first, 2 << 7, unit_pitch, 0x1122, 0x3344);
    rig.block();
    tvl::mixer_voice& v = rig.mixer.voices[2];
    // voice_update carries the voice number from bit 7 up, like a cue, whereas the level, pitch,
    // loop and stop codes below take the plain number 2.
    rig.send(code::voice_update, 2 << 7, 0x8000, 0x5566, 0x7788);
    rig.block();
    EXPECT_EQ(v.levels, 0x5566);
    EXPECT_EQ(v.pan, 0x7788);
    EXPECT_EQ(v.step_integer, 1);  // 0x8000 << 1: half rate keeps its shift
    EXPECT_EQ(v.step_fraction, 0);
    rig.send(code::voice_levels, 2, 0x0102, 0, 0, 2);
    rig.send(code::voice_pitch, 2, 0x6000, 0, 0, 2);
    rig.block();
    EXPECT_EQ(v.levels, 0x0102);
    EXPECT_EQ(v.step_integer, 0);
    // The half-rate shift applies to this code too: 0x6000 << 1 = 0xC000, a step of three quarters
    // of a sample with no integer part.
    EXPECT_EQ(v.step_fraction, 0xC000);
    rig.send(code::voice_stop, 2, 0, 0, 0, 1);
    rig.block();
    EXPECT_FALSE(v.active());
}

TEST(sound_mixer, stop_codes_stop_every_voice) {
    for (std::uint16_t stop : {code::stop_all_voices, code::stop_voices}) {
        mixer_rig rig;
        const std::uint16_t first = rig.add_bank({constant_sample(1000, 20000)});
        for (std::uint16_t v = 0; v < 16; ++v) rig.send(first, static_cast<std::uint16_t>(v << 7), unit_pitch, 0xFF00, 0);
        rig.block();
        EXPECT_TRUE(std::all_of(rig.mixer.voices.begin(), rig.mixer.voices.end(), [](auto& v) { return v.active(); }));
        rig.send(stop, 0, 0, 0, 0, 0);
        rig.block();
        EXPECT_TRUE(std::none_of(rig.mixer.voices.begin(), rig.mixer.voices.end(), [](auto& v) { return v.active(); }));
    }
}

TEST(sound_mixer, status_words) {
    struct row {
        std::uint16_t code;
        std::uint16_t a0;
        std::vector<std::uint32_t> words;
    };
    // A status word has its data in the high half and its kind in the low half: a cue on voice 7
    // reports 0x0007 and 0x0200. Voice 20 is reported as well, although no such voice can play.
    // The last three codes report nothing.
    const row rows[] = {
        {code::report_ready, 0, {0x00480100}},  {code::report_tag, 0xA1A1, {0xA1A10400}},
        {code::report_version, 0, {0xFFEA0700}}, {code::report_checksum, 0, {0xABCD0700}},
        {code::report_idle, 0, {0x00000600}},   {code::music_on, 0, {0xFFEA0500}},
        {1, 7 << 7, {0x00070200}},              {1, 20 << 7, {0x00140200}},
        {code::test_pattern, 0xDD22, {}},       {0x5515, 1, {}},
        {0x6000, 0, {}},
    };
    for (const row& r : rows) {
        mixer_rig rig;
        rig.add_bank({constant_sample(1, 10)});
        rig.send(r.code, r.a0, unit_pitch, 0, 0);
        rig.block();
        EXPECT_EQ(rig.statuses(), r.words) << std::hex << r.code;
    }
}

// The voice field can hold numbers past the 16 voices of the mixer. Such a cue must be dropped
// without being folded onto a lower voice, so all 16 are checked.
TEST(sound_mixer, a_cue_for_voice_16_to_31_starts_nothing) {
    mixer_rig rig;
    const std::uint16_t first = rig.add_bank({constant_sample(1000, 100)});
    rig.send(first, 16 << 7, unit_pitch, 0xFF00, 0);
    rig.block();
    EXPECT_TRUE(std::none_of(rig.mixer.voices.begin(), rig.mixer.voices.end(), [](auto& v) { return v.active(); }));
}

TEST(sound_mixer, a_voice_code_for_voice_16_to_31_ends_the_calls_of_this_block) {
    for (std::uint16_t c : {code::voice_update, code::voice_levels, code::voice_pitch, code::voice_release_loop,
                            code::voice_stop}) {
        mixer_rig rig;
        // The out-of-range number must sit where the code looks for it: 17 << 7 = 0x0880 for
        // voice_update, plain 17 for the others.
        const std::uint16_t a0 = c == code::voice_update ? (17 << 7) : 17;
        rig.send(c, a0, 0, 0, 0, 2);
        rig.send(code::report_ready, 0, 0, 0, 0, 0);
        rig.block();
        EXPECT_TRUE(rig.statuses().empty()) << std::hex << c;
        // The bad call itself is gone, but report_ready behind it is still queued. The next block
        // picks it up, so the calls are delayed and not lost.
        EXPECT_EQ(rig.rings.calls.size(), 1u);
        rig.block();
        EXPECT_EQ(rig.statuses(), std::vector<std::uint32_t>{tvl::sound_status::ready});
    }
}

TEST(sound_mixer, a_failing_call_silences_its_voice_and_the_rest_go_on) {
    mixer_rig rig;
    const std::uint16_t first = rig.add_bank({constant_sample(1000, 20000)});
    rig.send(first, 4 << 7, unit_pitch, 0xFF00, 0);
    rig.block();
    ASSERT_TRUE(rig.mixer.voices[4].active());
    // Reading the statuses also empties them, so the comparison at the end sees only the words of
    // the second block.
    EXPECT_EQ(rig.statuses(), std::vector<std::uint32_t>{0x00040200});
    rig.send(1500, 4 << 7, unit_pitch, 0xFF00, 0);  // no bank holds code 1500
    rig.send(code::report_ready, 0, 0, 0, 0, 0);
    rig.block();
    EXPECT_FALSE(rig.mixer.voices[4].active());
    // The failed cue adds no 0x00040200 word of its own, and report_ready is served in the same
    // block, unlike after a voice code with a number out of range.
    EXPECT_EQ(rig.statuses(), std::vector<std::uint32_t>{tvl::sound_status::ready});
}

TEST(sound_mixer, level_calls_check_their_complement_byte) {
    struct row {
        std::uint16_t code;
        std::uint16_t mode;
        std::uint16_t word;
        std::uint16_t level;
    };
    // The high byte is the level and the low byte must be its bitwise complement: 0x80 with 0x7F
    // gives 128, 0xB9 with 0x46 gives 185. Each level call also needs its own mode before it
    // changes the level, so rejected rows keep the 55 set beforehand.
    const row rows[] = {
        {code::game_level, tvl::volume_mode_game, 0x80FF, 55},     // wrong check byte
        {code::game_level, tvl::volume_mode_game, 0x807F, 128},
        {code::game_level, tvl::volume_mode_attract, 0x807F, 55},  // only the game gain
        {code::attract_level, tvl::volume_mode_attract, 0xB946, 185},
        {code::attract_level, tvl::volume_mode_game, 0xB946, 55},
        {code::attract_level, tvl::volume_mode_attract, 0xB947, 55},
    };
    for (const row& r : rows) {
        mixer_rig rig;
        rig.volume.mode = r.mode;
        rig.volume.level = 55;
        rig.send(r.code, r.word, 0, 0, 0, 1);
        rig.block();
        EXPECT_EQ(rig.volume.level.load(), r.level) << std::hex << r.code << " " << r.word;
    }
    mixer_rig rig;
    // Cleared first so that a change is visible: in attract mode a game level call leaves the
    // level alone but must still update the game gain.
    rig.volume.game_gain = 0;
    rig.volume.mode = tvl::volume_mode_attract;
    rig.send(code::game_level, 0x807F, 0, 0, 0, 1);
    rig.block();
    EXPECT_EQ(rig.volume.game_gain.load(), tvl::level_to_gain(128));
}

TEST(sound_mixer, the_mode_call_takes_only_its_two_words) {
    mixer_rig rig;
    rig.volume.mode = 0;
    // The calls are served in order within one block. The 0 comes last, so a mixer that took any
    // word would end up back at the starting mode.
    for (std::uint16_t word : {std::uint16_t{0xAA55}, std::uint16_t{0x1234}, std::uint16_t{0xBB44}, std::uint16_t{0}}) {
        rig.send(code::volume_mode, word, 0, 0, 0, 1);
    }
    rig.block();
    EXPECT_EQ(rig.volume.mode.load(), tvl::volume_mode_attract);
}

TEST(sound_mixer, clearing_the_rings) {
    mixer_rig rig;
    rig.send(code::report_ready, 0, 0, 0, 0, 0);
    // Calls run in order, so this drops the ready word already reported, while the idle word that
    // follows survives.
    rig.send(code::clear_statuses, 0, 0, 0, 0, 0);
    rig.send(code::report_idle, 0, 0, 0, 0, 0);
    rig.block();
    EXPECT_EQ(rig.statuses(), std::vector<std::uint32_t>{tvl::sound_status::idle});

    // Taking the call out first, then clearing, drops what was queued behind it.
    rig.send(code::clear_calls, 0, 0, 0, 0, 0);
    rig.send(code::report_ready, 0, 0, 0, 0, 0);
    const auto entry = rig.rings.calls.take();
    // Carried out by hand because a block would empty the ring whether or not the clear worked.
    // Here report_ready is still queued, and only the clear can remove it.
    rig.mixer.carry_out(tvl::decode_sound_call(*entry), rig.rings);
    EXPECT_EQ(rig.rings.calls.size(), 0u);
}

TEST(sound_mixer, reverb_presets_and_levels) {
    mixer_rig rig;
    // The call counts presets from 1, so 13 selects number 12, and 0 switches the reverb off.
    rig.send(code::reverb_preset, 13, 0, 0, 0, 1);
    rig.send(code::reverb_levels, 0xFFFF, 0x1000, 0, 0, 2);
    rig.block();
    EXPECT_EQ(rig.mixer.reverb.preset_number, 12);
    EXPECT_EQ(rig.mixer.reverb.preset.line1_length, 5);
    // Targets are half the level sent: 0x1000 becomes 0x0800, while 0xFFFF ends at 0x3FFF, half of
    // 0x7FFF.
    EXPECT_EQ(rig.mixer.reverb.left_target, 0x3FFF);
    EXPECT_EQ(rig.mixer.reverb.right_target, 0x0800);
    // A quiet block closes the gate: closing word 2 >> 7 is 0.
    EXPECT_EQ(rig.mixer.reverb.mode, 2);
    EXPECT_EQ(rig.mixer.reverb.wet_gain, 0);
    rig.send(code::reverb_preset, 0, 0, 0, 0, 1);
    rig.block();
    EXPECT_EQ(rig.mixer.reverb.mode, 0);
}

TEST(sound_mixer, reverb_returns_the_front_pair_into_all_four_speakers_while_open) {
    mixer_rig rig;
    // Loud enough to keep the gate open: the block's magnitude saturates.
    const std::uint16_t first = rig.add_bank({constant_sample(12000, 20000)});
    rig.send(code::reverb_preset, 3, 0, 0, 0, 1);
    rig.send(code::reverb_levels, 0x7FFF, 0x7FFF, 0, 0, 2);
    // Pan 0x8000 keeps the direct sound on the front pair, so whatever appears on rear left has
    // come through the reverb.
    rig.send(first, 0, unit_pitch, 0xFF00, 0x8000);  // right, between front and rear
    rig.block();
    EXPECT_EQ(rig.mixer.reverb.mode, 1);
    // Line 2 (235 samples) comes back first: rear left gains only reverb.
    std::int32_t rear_left = 0;
    // Twelve blocks are 3072 frames, many times the 235-sample line. The peak is taken over both
    // signs because the returning sound may be inverted.
    for (int n = 0; n < 12; ++n) {
        const tvl::mix_block& b = rig.block();
        for (std::size_t f = 0; f < 256; ++f) rear_left = std::max<std::int32_t>(rear_left, std::abs(channel(b, f, 2)));
    }
    EXPECT_GT(rear_left, 100);
    EXPECT_EQ(rig.mixer.reverb.mode, 1);

    // With the reverb switched off in the settings, nothing comes back.
    rig.volume.reverb_switch = false;
    // The 20000-sample voice has used only 14 * 256 = 3584 samples by now and is still playing, so
    // the silence on rear left is due to the switch.
    const tvl::mix_block& dry = rig.block();
    for (std::size_t f = 0; f < 256; ++f) EXPECT_EQ(channel(dry, f, 2), 0);
}

// A mixer rig whose banks look for files in a temporary folder. The constructor resets the two
// music globals, which outlive a rig and would otherwise carry values over from an earlier test.
// The path callback holds this, so a rig must stay where it was built.
class music_rig : public mixer_rig {
public:
    music_rig() {
        banks.set_data_path([this](std::string_view relative) { return folder.path() / relative; });
        tvl::race_music_flags = 0;
        tvl::music_end_notify = 0;
    }
    // Writes stream n's file with frames whose front left value is the frame number.
    void write_stream(std::uint16_t number, std::size_t frames) {
        // Values start at 1 so that the first frame differs from silence, and front right is the
        // negative of front left so that swapped channels show. Above 32767 frames the numbers
        // would no longer fit 16 bits.
        tvl::fixtures::stream_file f;
        for (std::size_t i = 0; i < frames; ++i) {
            const auto v = static_cast<std::int16_t>(i + 1);
            f.frames.push_back({v, static_cast<std::int16_t>(-v), 0, 0, 100});
        }
        // The file name comes from the track table, so music_select with the same number finds the
        // file; the number must therefore have a row there.
        tvl::fixtures::write_bytes(folder / ("AUDIO/" + std::string(tvl::music_track_row(number).name) + ".str"),
                                   f.bytes());
    }
    tvl::test::temp_folder folder;
};

TEST(sound_mixer, a_looping_stream_plays_at_the_music_level_and_wraps) {
    music_rig rig;
    rig.write_stream(1, 300);  // "select" loops
    rig.send(code::music_level, 255, 0, 0, 0, 1);
    rig.send(code::music_select, 1, 0, 0, 0, 1);
    rig.send(code::music_on, 0, 0, 0, 0, 0);
    const tvl::mix_block& b = rig.block();
    ASSERT_EQ(rig.mixer.stream_number, 1);
    const double gain = 32765.0 / 32768.0;  // music level 255 at level gain 32766
    EXPECT_NEAR(channel(b, 100, 0), 101 * gain, 1.0);
    EXPECT_NEAR(channel(b, 255, 0), 256 * gain, 1.0);
    EXPECT_NEAR(channel(b, 255, 1), -256 * gain, 1.0);
    EXPECT_NEAR(channel(b, 255, 4), 100 * gain, 1.0);
    const tvl::mix_block& next = rig.block();
    // Block two starts at stream frame 256, so its frame 43 is the last one, 299, with value 300,
    // and frame 44 wraps to value 1.
    EXPECT_NEAR(channel(next, 43, 0), 300 * gain, 1.0);
    EXPECT_NEAR(channel(next, 44, 0), 1 * gain, 1.0);  // back to the first frame

    // Selecting the same number again does not rewind.
    rig.send(code::music_select, 1, 0, 0, 0, 1);
    const tvl::mix_block& third = rig.block();
    // Output frame 512 is 212 frames into the second pass, so its value is 213. A rewind would
    // give 1 here.
    EXPECT_NEAR(channel(third, 0, 0), (512 - 300 + 1) * gain, 1.0);

    // Music off silences it; the stream stays open.
    rig.send(code::music_off, 0, 0, 0, 0, 0);
    const tvl::mix_block& off = rig.block();
    EXPECT_TRUE(std::all_of(off.begin(), off.end(), [](std::int16_t v) { return v == 0; }));
    EXPECT_NE(rig.banks.stream(), nullptr);
    // Closing, unlike switching off, releases the stream and resets its number to 0.
    rig.send(code::music_close, 0, 0, 0, 0, 0);
    rig.block();
    EXPECT_EQ(rig.banks.stream(), nullptr);
    EXPECT_EQ(rig.mixer.stream_number, 0);
}

TEST(sound_mixer, a_one_shot_stream_plays_once_then_silence_and_marks_the_race_music_ended) {
    music_rig rig;
    rig.write_stream(21, 100);  // "gameover" plays once
    // Set up as if race music were playing with a notification pending. When the stream runs out
    // during the block, the mixer must replace the playing flag with the ended flag and clear the
    // notification.
    tvl::race_music_flags = tvl::music_flag_playing;
    tvl::music_end_notify = 1;
    rig.send(code::music_level, 255, 0, 0, 0, 1);
    rig.send(code::music_select, 21, 0, 0, 0, 1);
    rig.send(code::music_on, 0, 0, 0, 0, 0);
    const tvl::mix_block& b = rig.block();
    EXPECT_NE(channel(b, 99, 0), 0);
    for (std::size_t f = 100; f < 256; ++f) EXPECT_EQ(channel(b, f, 0), 0);
    // Running out does not switch the music off: music_on stays set, and the next block is silent
    // because the stream has nothing left.
    EXPECT_TRUE(rig.mixer.music_on);
    EXPECT_EQ(tvl::race_music_flags.load(), tvl::music_flag_ended);
    EXPECT_EQ(tvl::music_end_notify.load(), 0);
    const tvl::mix_block& after = rig.block();
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](std::int16_t v) { return v == 0; }));
}

TEST(sound_mixer, a_stream_that_will_not_open_leaves_none) {
    music_rig rig;
    rig.write_stream(2, 10);
    rig.send(code::music_select, 2, 0, 0, 0, 1);
    rig.block();
    EXPECT_EQ(rig.mixer.stream_number, 2);
    // The open stream 2 is given up before the failure shows, so the result is no stream and
    // number 0, not a return to the old track. The ready call behind it is still served.
    rig.send(code::music_select, 3, 0, 0, 0, 1);  // "track2" is missing
    rig.send(code::report_ready, 0, 0, 0, 0, 0);
    rig.block();
    EXPECT_EQ(rig.banks.stream(), nullptr);
    EXPECT_EQ(rig.mixer.stream_number, 0);
    EXPECT_EQ(rig.statuses(), std::vector<std::uint32_t>{tvl::sound_status::ready});
    rig.send(code::music_select, 30, 0, 0, 0, 1);  // beyond the table: ignored
    rig.block();
    EXPECT_EQ(rig.mixer.stream_number, 0);
}

}  // namespace
