/*
 * Checks how a fog table of 64 densities is built over fixed step depths and when it is published.
 * set_fog_table ramps between two depths and publishes the colour if its packed value changed;
 * set_uniform_fog fills the table from the fade settings and can skip a repeat. Both work on a
 * fog_state passed in, so each test starts from its own.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "runtime/fog_state.h"

namespace tvl {
namespace {

TEST(fog_state, step_depths_double_every_four_steps)
{
    struct row {
        std::size_t step;
        float depth;
    };
    // 2^(3 + floor(i / 4)) / (8 - i mod 4)
    for (const row& r : {row{0, 1.0f}, row{1, 8.0f / 7.0f}, row{3, 8.0f / 5.0f}, row{4, 2.0f}, row{5, 16.0f / 7.0f},
                         row{32, 256.0f}, row{62, 262144.0f / 6.0f}, row{63, 52428.8f}}) {
        EXPECT_FLOAT_EQ(fog_step_depth(r.step), r.depth) << r.step;
    }
}

TEST(fog_state, a_table_ramps_between_its_depths)
{
    fog_state state;
    set_fog_table({0x00FF8040u, 2.0f, 256.0f, 0.25f, 0.75f}, state);
    EXPECT_TRUE(state.enabled);
    for (std::size_t i = 0; i < fog_table_size; ++i) {
        const float d = fog_step_depth(i);
        // For example step 8 has depth 4 and gives 2 / 254 x 0.5 + 0.25, about 0.254.
        float want = d <= 2.0f ? 0.25f : d >= 256.0f ? 0.75f : (d - 2.0f) / 254.0f * 0.5f + 0.25f;
        EXPECT_FLOAT_EQ(state.table[i], want) << i;
    }
    // Red in the low byte, each byte times 1/255.
    EXPECT_FLOAT_EQ(state.colour[0], 0x40 * 0.003921569f);
    EXPECT_FLOAT_EQ(state.colour[1], 0x80 * 0.003921569f);
    EXPECT_FLOAT_EQ(state.colour[2], 0xFF * 0.003921569f);
    EXPECT_EQ(state.published_colour, state.colour);
    EXPECT_EQ(state.packed_colour, 0x00FF8040u);
}

TEST(fog_state, a_start_past_the_end_is_the_end_and_densities_are_clamped)
{
    fog_state state;
    // With the start pulled back to 50 the ramp has no width and becomes a step: entry 22 at depth
    // 42.7 is 0, entry 23 at 51.2 is 1.
    set_fog_table({0, 100.0f, 50.0f, -0.5f, 2.0f}, state);
    for (std::size_t i = 0; i < fog_table_size; ++i) {
        EXPECT_EQ(state.table[i], fog_step_depth(i) <= 50.0f ? 0.0f : 1.0f) << i;
    }
    set_fog_table({0, 1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f}, state);
    EXPECT_EQ(state.table[0], 0.0f);  // NaN near density as 0
    EXPECT_EQ(state.table[63], 0.5f);
}

TEST(fog_state, the_colour_is_published_only_when_the_packed_colour_changes)
{
    fog_state state;
    set_fog_table({0x000000FFu, 1.0f, 2.0f, 0.0f, 1.0f}, state);
    EXPECT_FLOAT_EQ(state.published_colour[0], 1.0f);
    // The same packed colour again: nothing republished, even when the
    // published components were changed behind its back.
    state.published_colour = {0.5f, 0.5f, 0.5f};
    set_fog_table({0x000000FFu, 1.0f, 2.0f, 0.0f, 1.0f}, state);
    EXPECT_FLOAT_EQ(state.published_colour[0], 0.5f);
    set_fog_table({0x0000FF00u, 1.0f, 2.0f, 0.0f, 1.0f}, state);
    EXPECT_EQ(state.published_colour, (std::array<float, 3>{0.0f, 1.0f, 0.0f}));
}

TEST(fog_state, uniform_fog_in_mode_2_skips_a_repeat_of_a_whole_level)
{
    struct row {
        float level;
        bool white;
        int publishes_of_two_calls;
    };
    // The last level is remembered as a whole number, so 0.5 never matches what was stored and is
    // published again, while 1 and 3 are recognised as repeats.
    for (const row& r : {row{1.0f, false, 1}, row{0.5f, false, 2}, row{3.0f, true, 1}}) {
        fog_state state;
        state.fade_mode = 2;
        state.fade_level = r.level;
        state.fade_white = r.white;
        int publishes = 0;
        for (int call = 0; call < 2; ++call) {
            // Overwrites the table so that a skipped call can be told from one that wrote the same
            // level again.
            state.table.fill(-1.0f);
            set_uniform_fog(state);
            // Entry 1 is read because entry 0 is 0 at any level.
            if (state.table[1] == r.level) ++publishes;
        }
        EXPECT_EQ(publishes, r.publishes_of_two_calls) << r.level;
        EXPECT_TRUE(state.enabled);
        EXPECT_EQ(state.work_table[0], 0.0f);
        EXPECT_EQ(state.work_table[63], r.level);
        const float c = r.white ? 1.0f : 0.0f;
        EXPECT_EQ(state.colour, (std::array<float, 3>{c, c, c}));
        EXPECT_EQ(state.fade_last_colour, r.white ? 0xFFFFFFu : 0u);
    }
}

TEST(fog_state, uniform_fog_outside_mode_2_always_publishes)
{
    fog_state state;
    state.fade_mode = 1;
    state.fade_level = 1.0f;
    set_uniform_fog(state);
    // The call before this has already stored the level, so the next one is a true repeat and must
    // still write the table.
    state.table.fill(-1.0f);
    set_uniform_fog(state);
    EXPECT_EQ(state.table[5], 1.0f);
    // Converting a negative float straight to an unsigned integer is undefined, so the stored
    // level has to be held at 0.
    state.fade_level = -3.0f;  // truncation of a negative level is kept in range
    set_uniform_fog(state);
    EXPECT_EQ(state.fade_last_level, 0u);
}

}  // namespace
}  // namespace tvl
