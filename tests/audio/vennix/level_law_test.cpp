// The second game's level law, the centre gain, the volume calls' rules and
// the pan curve.

#include <gtest/gtest.h>

#include <cmath>

#include "audio/vennix/pan_table.h"
#include "audio/vennix/volume_control.h"

namespace {

using tvl::level_to_gain;

// The two lowest bits pick a start value, and each clear bit above them multiplies it by a weight.
// Level 251 has only bit 2 clear: 16383 x 30371 >> 15 = 15184, doubled to 30368. Level 3 has bits
// 2 to 7 clear and takes six weights, with a shift after each, so the cut-off fractions are part
// of the expected value.
TEST(level_law, table_of_levels) {
    struct row {
        std::uint16_t level;
        std::int16_t gain;
    };
    // 255 and 254 are the law's end points; the others follow from one clear
    // bit each (16383 x weight >> 15, doubled).
    const row rows[] = {
        {0, 0},         {255, 32766},  {254, 32150},  {253, 31544},  {252, 30952},
        {251, (16383 * 30371 >> 15) * 2}, {247, (16383 * 28149 >> 15) * 2}, {127, (16383 * 2881 >> 15) * 2},
        // Bits 0 and 1 clear start lowest; bits 2 to 7 clear cut in turn.
        {3, ((((((16383 * 30371 >> 15) * 28149 >> 15) * 24181 >> 15) * 17844 >> 15) * 9717 >> 15) * 2881 >> 15) * 2},
    };
    for (const row& r : rows) EXPECT_EQ(level_to_gain(r.level), r.gain) << "level " << r.level;
}

TEST(level_law, each_step_is_a_sixth_of_a_decibel) {
    for (int level = 1; level < 256; ++level) {
        // 255 is the reference at 32766. Level 195 lies 60 steps lower, 60 x 0.165 = 9.9 dB, which
        // makes about 10480.
        const double expected = 32766.0 * std::pow(10.0, -(255 - level) * 0.165 / 20.0);
        const double gain = level_to_gain(static_cast<std::uint16_t>(level));
        // The fixed 2 allows for the cut-off fractions and the final doubling, which weigh most at
        // low levels; the 1 % covers the rest.
        EXPECT_NEAR(gain, expected, 2.0 + expected * 0.01) << "level " << level;
        if (level > 1) EXPECT_GE(gain, level_to_gain(static_cast<std::uint16_t>(level - 1)));
    }
}

TEST(level_law, only_the_low_byte_shapes_a_non_zero_level) {
    EXPECT_EQ(level_to_gain(0x1FF), level_to_gain(0xFF));
    EXPECT_NE(level_to_gain(0x100), 0);  // only the whole word 0 is silence
}

TEST(level_law, centre_gain_is_raised_by_32_steps) {
    EXPECT_EQ(tvl::centre_gain_for_level(0), 0);
    // The level is raised by 32 before the law is applied: 1 becomes 33 and 190 becomes 222. From
    // 223 on the sum is held at 255, as going past it would wrap the low byte round to a quiet
    // level. 0 is not raised, so silence stays silent.
    EXPECT_EQ(tvl::centre_gain_for_level(1), level_to_gain(33));
    EXPECT_EQ(tvl::centre_gain_for_level(190), level_to_gain(222));
    EXPECT_EQ(tvl::centre_gain_for_level(223), level_to_gain(255));
    EXPECT_EQ(tvl::centre_gain_for_level(255), level_to_gain(255));
}

TEST(volume_control, set_level_in_game_mode_stores_level_and_centre) {
    tvl::volume_control v;
    v.mode = tvl::volume_mode_game;
    v.set_level(128);
    EXPECT_EQ(v.level.load(), 128);
    EXPECT_EQ(v.game_gain.load(), level_to_gain(128));
    // The centre follows the same 32-step rise: 128 + 32 = 160.
    EXPECT_EQ(v.centre_gain.load(), level_to_gain(160));
}

TEST(volume_control, set_level_in_attract_mode_changes_only_the_game_gain) {
    tvl::volume_control v;
    v.mode = tvl::volume_mode_attract;
    // 77 and 1234 are marks that no call here would produce, so any write to the two fields would
    // show.
    v.level = 77;
    v.centre_gain = 1234;
    v.set_level(200);
    EXPECT_EQ(v.game_gain.load(), level_to_gain(200));
    EXPECT_EQ(v.level.load(), 77);
    EXPECT_EQ(v.centre_gain.load(), 1234);
}

TEST(volume_control, attract_level_is_stored_only_in_attract_mode) {
    tvl::volume_control v;
    v.mode = tvl::volume_mode_game;
    v.level = 10;
    // In game mode this call must leave the level alone, the reverse of set_level, which leaves it
    // alone in attract mode.
    v.set_attract_level(150);
    EXPECT_EQ(v.level.load(), 10);
    v.mode = tvl::volume_mode_attract;
    v.set_attract_level(150);
    EXPECT_EQ(v.level.load(), 150);
    EXPECT_EQ(v.centre_gain.load(), level_to_gain(182));
}

TEST(volume_control, background_factor_scales_levels_half_away_from_zero) {
    tvl::volume_control v;
    v.mode = tvl::volume_mode_game;
    v.background_factor = 0.25f;
    v.background_enabled = true;
    v.set_level(185);  // 46.25 -> 46
    EXPECT_EQ(v.level.load(), 46);
    v.set_level(186);  // 46.5 -> 47
    EXPECT_EQ(v.level.load(), 47);
    // The factor stays at 0.25, but with the switch off 186 is stored unscaled.
    v.background_enabled = false;
    v.set_level(186);
    EXPECT_EQ(v.level.load(), 186);
}

TEST(volume_control, level_gain_follows_the_level_at_each_block) {
    tvl::volume_control v;
    v.level = 200;
    // Storing a level does not touch level_gain; it changes only when recompute_level_gain runs.
    EXPECT_EQ(v.level_gain.load(), 0);
    v.recompute_level_gain();
    EXPECT_EQ(v.level_gain.load(), level_to_gain(200));
}

TEST(pan_table, telling_rows) {
    struct row {
        std::size_t index;
        std::uint16_t value;
    };
    const row rows[] = {{0, 0},       {1, 390},     {2, 771},     {3, 1144},    {4, 1508},    {5, 1865},
                        {6, 2215},    {7, 2557},    {16, 5358},   {32, 9413},   {64, 15405},  {96, 19811},
                        {127, 23198}, {128, 23297}, {160, 26181}, {192, 28641}, {224, 30786}, {248, 32232},
                        {249, 32290}, {250, 32348}, {251, 32405}, {252, 32462}, {253, 32519}, {254, 32575},
                        {255, 32632}};
    for (const row& r : rows) EXPECT_EQ(tvl::pan_table[r.index], r.value) << "entry " << r.index;
}

TEST(pan_table, rises_with_constant_power) {
    for (std::size_t i = 0; i < 256; ++i) {
        if (i > 0) EXPECT_GE(tvl::pan_table[i], tvl::pan_table[i - 1]) << i;
        // Entries i and 255 - i are the gains of the two sides for one pan position, so their
        // squares should add up to nearly full power, 32768 squared. At the end, 0 and 32632 give
        // 0.992; in the middle, 23198 and 23297 give 1.0067, just under the upper bound.
        const double power = std::pow(tvl::pan_table[i], 2.0) + std::pow(tvl::pan_table[255 - i], 2.0);
        EXPECT_GE(power / 1073741824.0, 0.96) << i;
        EXPECT_LE(power / 1073741824.0, 1.007) << i;
    }
}

}  // namespace
