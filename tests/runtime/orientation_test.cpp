/*
 * Checks an orientation that is held twice, as a float matrix and as a 16-bit fixed copy in which
 * 16384 stands for 1.0. rotate_orientation turns the floats by three angles, refreshes the fixed
 * copy and lowers a countdown. When the countdown has reached 0, the call re-orthonormalises the
 * fixed matrix, rebuilds the floats from it and starts again at 250.
 */
#include "runtime/orientation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tvl {
namespace {

using fixed_matrix = std::array<std::int16_t, 9>;

// orientation_reference.py: a drifted 1.14 matrix and what re-orthonormalising gives.
struct reorthonormalise_case {
    fixed_matrix in;
    fixed_matrix out;
};

class fixed_reorthonormalisation : public ::testing::TestWithParam<reorthonormalise_case> {};

TEST_P(fixed_reorthonormalisation, matches_the_reference) {
    fixed_matrix m = GetParam().in;
    reorthonormalise_fixed(m);
    EXPECT_EQ(m, GetParam().out);
}

// In the second case the first row is about 16371.7 long; scaling it to 16384 turns 8840 into
// 8846.6, stored as 8846. In the third case the last row is short and slanted, and comes out as
// the perpendicular of the other two.
INSTANTIATE_TEST_SUITE_P(
    reference, fixed_reorthonormalisation,
    ::testing::Values(reorthonormalise_case{{15700, 37, -4900, 25, 16390, 12, 4850, -30, 15620},
                                            {15640, 36, -4880, -29, 16383, 27, 4880, -17, 15640}},
                      reorthonormalise_case{{8840, 13780, 0, -13780, 8840, 0, 0, 0, 16300},
                                            {8846, 13790, 0, -13790, 8846, 0, 0, 0, 16383}},
                      reorthonormalise_case{{16384, 0, 0, 0, 16384, 0, 100, 200, 9000},
                                            {16384, 0, 0, 0, 16384, 0, 0, 0, 16384}}));

TEST(orientation, a_degenerate_matrix_is_left_finite) {
    // Rows of length 0 cannot be scaled to unit length, so the zero matrix must come back
    // unchanged.
    fixed_matrix m{};
    reorthonormalise_fixed(m);
    EXPECT_EQ(m, fixed_matrix{});
}

TEST(orientation, zero_angles_keep_the_matrix_and_still_count_down) {
    orientation o;
    o.matrix = {0.6f, 0.8f, 0.0f, -0.8f, 0.6f, 0.0f, 0.0f, 0.0f, 1.0f};
    // Cleared so that the values checked below can only come from the call: 0.6 * 16384 = 9830.4
    // is stored as 9830, and 0.8 * 16384 = 13107.2 as 13107.
    o.fixed = {};
    o.renormalise_countdown = 10;
    const auto before = o.matrix;
    rotate_orientation({0.0f, 0.0f, 0.0f}, o);
    EXPECT_EQ(o.matrix, before);
    EXPECT_EQ(o.fixed, (fixed_matrix{9830, 13107, 0, -13107, 9830, 0, 0, 0, 16384}));
    EXPECT_EQ(o.renormalise_countdown, 9);
}

TEST(orientation, each_angle_turns_about_its_own_axis) {
    const float quarter = static_cast<float>(M_PI / 2);
    struct turn {
        std::array<float, 3> angles;
        std::array<float, 9> matrix;
    };
    // The identity turned by a quarter about each axis alone.
    const turn turns[] = {
        {{0, 0, quarter}, {0, -1, 0, 1, 0, 0, 0, 0, 1}},
        {{0, quarter, 0}, {0, 0, 1, 0, 1, 0, -1, 0, 0}},
        {{quarter, 0, 0}, {1, 0, 0, 0, 0, -1, 0, 1, 0}},
    };
    for (const turn& t : turns) {
        orientation o;
        // Any count above 0 keeps re-orthonormalising out of this single call, so the turn alone
        // is measured.
        o.renormalise_countdown = 5;
        rotate_orientation(t.angles, o);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(o.matrix[i], t.matrix[i], 1e-6) << i;
    }
}

TEST(orientation, the_fixed_matrix_is_re_orthonormalised_every_251st_call) {
    orientation o;
    o.renormalise_countdown = 0;
    rotate_orientation({0.01f, 0.02f, 0.03f}, o);  // renormalises at once
    EXPECT_EQ(o.renormalise_countdown, 250);
    for (int i = 0; i < 250; ++i) rotate_orientation({0.0f, 0.0f, 0.0f}, o);
    EXPECT_EQ(o.renormalise_countdown, 0);
    // Drift the floats; the next call rebuilds them from the fixed matrix.
    for (float& v : o.matrix) v *= 1.01f;
    rotate_orientation({0.0f, 0.0f, 0.0f}, o);
    EXPECT_EQ(o.renormalise_countdown, 250);
    for (int r = 0; r < 3; ++r) {
        const float* row = &o.matrix[3 * r];
        // The tolerance is a little over three fixed steps of 1/16384, far below the 1% drift put
        // in above.
        EXPECT_NEAR(std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]), 1.0f, 2e-4f) << r;
        // Exact comparison works because dividing a 16-bit integer by a power of two loses nothing
        // in a float.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(o.matrix[3 * r + c], o.fixed[3 * r + c] / 16384.0f);
    }
}

TEST(orientation, many_small_turns_stay_a_rotation) {
    orientation o;
    for (int i = 0; i < 20000; ++i) rotate_orientation({0.013f, -0.007f, 0.021f}, o);
    const auto& m = o.matrix;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            // The dot product of rows a and b: 1 for a row with itself, 0 for two different rows.
            // Over 20000 calls the matrix is re-orthonormalised roughly 80 times, which keeps the
            // error from building up.
            const float dot = m[3 * a] * m[3 * b] + m[3 * a + 1] * m[3 * b + 1] + m[3 * a + 2] * m[3 * b + 2];
            EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 2e-3f) << a << b;
        }
}

}  // namespace
}  // namespace tvl
