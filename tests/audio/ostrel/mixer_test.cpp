/*
 * Checks the last stage of the sound path, where ready voice blocks are weighted, summed,
 * quantised and written as interleaved stereo. The level table and the quantiser are tested alone
 * first, and the mix tests then use the quantiser to form their expected values. Mixing also
 * applies waiting reverb requests and runs the reverb, so the reverb tests step time by calling
 * mix() once per 64-sample block.
 */
#include "audio/ostrel/mixer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/ostrel/ostrel_levels.h"
#include "audio/ostrel/reverb.h"

namespace {

// Level 240 is unity gain, which the mix tests use to keep the level out of their sums; 255
// doubles the signal.
TEST(mixer, gain_table_follows_the_level_law) {
    const auto& g = tvl::level_gains();
    struct row { int level; float gain; };
    for (row r : {row{0, 0.0f}, row{7, 0.01f}, row{120, 0.2281f}, row{128, 0.25f}, row{192, 0.5f},
                  row{240, 1.0f}, row{255, 2.0f}}) {
        EXPECT_NEAR(g[static_cast<std::size_t>(r.level)], r.gain, 1e-4) << r.level;
    }
}

// The sum is divided by 65536, rounded down and scaled by 1/32767: 65535 gives 0, while -1 gives
// -1 / 32767. The largest float below 2^31 still gives 32767, but a positive sum beyond that comes
// out as full negative, not full positive.
TEST(mixer, sums_are_quantised_like_the_board) {
    struct row { float sum; float out; };
    for (row r : {row{0.0f, 0.0f}, row{65536.0f, 1.0f / 32767.0f}, row{65535.0f, 0.0f},
                  row{-1.0f, -1.0f / 32767.0f},                        // arithmetic shift rounds down
                  row{2147483520.0f, 32767.0f / 32767.0f},
                  row{3.0e9f, -32768.0f / 32767.0f},                   // beyond 2^31: full negative
                  row{-3.0e9f, -32768.0f / 32767.0f}}) {
        EXPECT_FLOAT_EQ(tvl::quantise_sum(r.sum), r.out) << r.sum;
    }
}

// Plays the part of the renderer: it fills voice blocks by hand, so a mix can be checked without
// ROM, commands or envelopes.
struct mix_rig {
    tvl::synth_voices voices;
    tvl::ostrel_levels levels;
    tvl::reverb_state reverb;
    std::array<float, 128> out{};

    // Voice i ready with a constant sample value and its gains.
    void ready(std::size_t i, float sample, std::uint32_t priority, std::array<float, 4> speakers) {
        tvl::voice_block& b = voices[i].block;
        b.samples.fill(sample);
        b.mix_priority = priority;
        b.volume_gain = 1.0f;
        b.envelope_gain = 1.0f;
        b.speakers = speakers;
        // Set after the block is filled, because the flag tells the mixer that the block may be
        // read.
        voices[i].ready.store(true);
    }
    void mix() { tvl::mix_voice_block(voices, levels, reverb, std::span<float, 128>(out)); }
};

TEST(mixer, stereo_mix_uses_the_front_gains_and_the_level_split) {
    mix_rig m;
    // With the switch at 0 only the front gains count, entry 0 for the right and entry 3 for the
    // left; with 1 all four speakers are mixed and folded down.
    m.levels.reverb_switch.store(0);
    m.levels.level_a.store(240);  // gain 1.0
    m.levels.level_b.store(0);    // gain 0: silent
    m.levels.level_split.store(100);
    m.ready(0, 1000.0f, 150, {0.5f, 0.0f, 0.0f, 1.0f});  // above the split: level A
    m.ready(1, 1000.0f, 50, {1.0f, 0.0f, 0.0f, 1.0f});   // below: level B, silent
    m.mix();
    // A sample of 1000 at full gain sums to 32768000, which is 500 steps of 1/32767; the right
    // side at half gain gets 250.
    const float left = tvl::quantise_sum(1000.0f * 32768.0f);
    const float right = tvl::quantise_sum(1000.0f * 32768.0f * 0.5f);
    for (std::size_t n = 0; n < 64; ++n) {
        EXPECT_FLOAT_EQ(m.out[n * 2], left);
        EXPECT_FLOAT_EQ(m.out[n * 2 + 1], right);
    }
    // The mixer clears the flag once it has used a block, so a block is not heard twice when no
    // new one is ready.
    EXPECT_FALSE(m.voices[0].ready.load());
    EXPECT_FALSE(m.voices[1].ready.load());
    // Nothing ready: a silent block.
    m.mix();
    for (float x : m.out) EXPECT_EQ(x, 0.0f);
}

// Each speaker alone reaches its own side only, and all four at once give
// each side its two speakers' sums, each quantised before the fold-down.
TEST(mixer, four_channels_fold_down_with_the_downmix_factor) {
    using speakers = std::array<float, 4>;  // front right, rear right, rear left, front left
    const float full = tvl::quantise_sum(1000.0f * 32768.0f);
    const float fold = 0.70710677f;
    struct speaker_case {
        const char* name;
        speakers gains;
        float left, right;
    };
    const speaker_case cases[] = {
        {"front right", {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, full * fold},
        {"rear right", {0.0f, 1.0f, 0.0f, 0.0f}, 0.0f, full * fold},
        {"rear left", {0.0f, 0.0f, 1.0f, 0.0f}, full * fold, 0.0f},
        {"front left", {0.0f, 0.0f, 0.0f, 1.0f}, full * fold, 0.0f},
        {"all four",
         {0.25f, 0.5f, 0.125f, 1.0f},
         (tvl::quantise_sum(1000.0f * 32768.0f * 0.125f) + full) * fold,
         (tvl::quantise_sum(1000.0f * 32768.0f * 0.25f) + tvl::quantise_sum(1000.0f * 32768.0f * 0.5f)) * fold},
    };
    // In the last case the rear left gain of 0.125 gives 62.5 steps, cut to 62 before the front
    // left's 500 is added: 562 x 0.7071 / 32767. The right side has 125 + 250 = 375 steps.
    for (const speaker_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case keeps reverb state from carrying over; no preset is requested,
        // so the reverb adds nothing.
        mix_rig m;
        m.levels.reverb_switch.store(1);
        m.levels.level_a.store(240);
        m.ready(0, 1000.0f, 0, c.gains);
        m.mix();
        for (std::size_t n = 0; n < 64; ++n) {
            ASSERT_FLOAT_EQ(m.out[n * 2], c.left) << n;
            ASSERT_FLOAT_EQ(m.out[n * 2 + 1], c.right) << n;
        }
    }
}

// A loud block sets the active count back to 1 and the return level to 1.0. Each quiet block after
// it raises the count and lowers the level by the preset's decay for each of its 64 samples.
TEST(reverb, return_level_decays_while_quiet_and_snaps_back_when_loud) {
    mix_rig m;
    m.levels.reverb_switch.store(1);
    m.levels.level_a.store(240);
    m.reverb.request_preset(6);
    m.reverb.set_target_gains(-0.45f, -0.45f);
    m.mix();  // quiet block right after the preset: active counts on, the return stays at 0
    EXPECT_EQ(m.reverb.active(), 2);
    m.ready(0, 1000.0f, 0, {0.0f, 1.0f, 0.0f, 0.0f});  // rear right feeds the reverb
    m.mix();
    EXPECT_EQ(m.reverb.active(), 1);
    EXPECT_FLOAT_EQ(m.reverb.return_level(), 1.0f);
    const float decay = tvl::reverb_presets()[5].decay;
    // The voice's block was used up by the last mix, so this one is quiet.
    m.mix();
    EXPECT_EQ(m.reverb.active(), 2);
    EXPECT_FLOAT_EQ(m.reverb.return_level(), 1.0f - 64.0f * decay);
    m.mix();
    EXPECT_FLOAT_EQ(m.reverb.return_level(), 1.0f - 128.0f * decay);
    // The delay lines' echo comes back into the output once they wrap.
    bool echoed = false;
    // No voice is ready any more, so a non-zero sample can only come from the delay lines. Ten
    // blocks give them 640 samples to wrap, and the loop ends at the first echo.
    for (int block = 0; block < 10 && !echoed; ++block) {
        m.mix();
        for (float x : m.out) echoed = echoed || x != 0.0f;
    }
    EXPECT_TRUE(echoed);
    m.reverb.request_preset(0);
    m.mix();
    EXPECT_EQ(m.reverb.active(), 0);
    EXPECT_EQ(m.reverb.preset(), nullptr);
}

TEST(reverb, smoothed_gains_approach_their_targets) {
    tvl::reverb_state r;
    r.request_preset(1);
    r.set_target_gains(1.0f, -1.0f);
    // No mixer runs here, so the request has to be applied by hand before processing.
    r.apply_requests();
    float ch[4][64] = {};
    r.process(ch, 64);
    // The gains start at 0 and one block takes them a hundredth of the way, 0.01 x 1.0, so a new
    // target does not cause a jump.
    EXPECT_FLOAT_EQ(r.smoothed_gain(0), 0.01f);
    EXPECT_FLOAT_EQ(r.smoothed_gain(1), -0.01f);
}

}  // namespace
