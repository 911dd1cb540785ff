/*
 * Checks fixed_atan2, which returns an angle in 65536ths of a turn, in three ways: single samples
 * with known results, one hash over a grid of inputs, and the distance from the exact arctangent.
 * The hash catches a change in any single bit, while the distance check shows how large an error
 * is.
 */
#include "runtime/fixed_atan2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <vector>

namespace tvl {
namespace {

struct angle_case {
    std::int16_t x, y;
    std::uint16_t angle;
};

class fixed_atan2_samples : public ::testing::TestWithParam<angle_case> {};

TEST_P(fixed_atan2_samples, match_the_table_model) {
    EXPECT_EQ(fixed_atan2(GetParam().x, GetParam().y), GetParam().angle);
}

// fixed_atan2_reference.py.
INSTANTIATE_TEST_SUITE_P(
    reference, fixed_atan2_samples,
    ::testing::Values(angle_case{0, 0, 0x0000}, angle_case{1, 0, 0x0000}, angle_case{0, 1, 0x4000},
                      angle_case{-1, 0, 0x8000}, angle_case{0, -1, 0xC000}, angle_case{1, 1, 0x2000},
                      angle_case{1, -1, 0xE000}, angle_case{-1, 1, 0x6000}, angle_case{-1, -1, 0xA000},
                      angle_case{32767, 1, 0x0000}, angle_case{1, 32767, 0x4000}, angle_case{-32768, 0, 0x8000},
                      angle_case{-32768, -32768, 0xA000}, angle_case{-32768, 32767, 0x6001},
                      angle_case{1000, 577, 0x1552}, angle_case{-300, 7000, 0x41BE},
                      angle_case{12345, -6789, 0xEB84}, angle_case{-2, -3, 0xA80C},
                      angle_case{20000, -19999, 0xE001}));

// The grid of fixed_atan2_reference.py: every 257th value from -32768, and
// the values around the axes and the ends.
std::vector<std::int16_t> reference_grid() {
    std::set<int> values{-32767, -2, -1, 0, 1, 2, 32766};
    // Steps of 257 give 256 values and end exactly at 32767; none of the seven extra values is
    // among them, hence 263.
    for (int v = -32768; v < 32768; v += 257) values.insert(v);
    return {values.begin(), values.end()};
}

TEST(fixed_atan2, is_bit_exact_with_the_table_model_over_the_whole_range) {
    const std::vector<std::int16_t> grid = reference_grid();
    ASSERT_EQ(grid.size(), 263u);
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const std::int16_t x : grid)
        for (const std::int16_t y : grid) {
            // Each step depends on the previous ones, so the hash holds only for this order,
            // ascending with y innermost.
            hash ^= fixed_atan2(x, y);
            hash *= 0x100000001B3u;
        }
    EXPECT_EQ(hash, 0x6963901DB2A516F7u);
}

TEST(fixed_atan2, stays_within_two_units_of_the_true_angle) {
    const std::vector<std::int16_t> grid = reference_grid();
    int worst = 0;
    for (const std::int16_t x : grid)
        for (const std::int16_t y : grid) {
            // The origin has no true angle to compare with.
            if (x == 0 && y == 0) continue;
            const double exact = std::round(std::atan2(y, x) * 32768.0 / std::numbers::pi);
            // Masking folds negative angles into the unsigned turn: -16384 becomes 0xC000.
            const auto want = static_cast<std::uint16_t>(static_cast<std::int64_t>(exact) & 0xFFFF);
            // The signed 16-bit difference takes the short way round, so 0x0001 against 0xFFFF
            // counts as 2.
            const auto diff = static_cast<std::int16_t>(static_cast<std::uint16_t>(fixed_atan2(x, y) - want));
            worst = std::max(worst, std::abs(static_cast<int>(diff)));
            ASSERT_LE(std::abs(static_cast<int>(diff)), 2) << x << ", " << y;
        }
    EXPECT_GT(worst, 0);  // the table is coarser than the exact angle somewhere
}

}  // namespace
}  // namespace tvl
