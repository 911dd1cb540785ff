#include "runtime/game_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tvl {
namespace {

TEST(random_below, stays_in_its_range) {
    std::mt19937 generator(1234);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(random_below(generator, 1), 0);
    int seen[7] = {};
    for (int i = 0; i < 7000; ++i) {
        const std::int32_t v = random_below(generator, 7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
        ++seen[v];
    }
    for (int count : seen) EXPECT_GT(count, 800);
    // The process-wide source works the same way.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(random_below(1), 0);
}

TEST(random_below, zero_gives_the_raw_generator_output) {
    std::mt19937 a(99), b(99);
    EXPECT_EQ(random_below(a, 0), static_cast<std::int32_t>(b()));
}

struct colour_case {
    std::uint32_t offset;
    std::uint32_t k;
    std::int64_t now_ms;
    std::uint32_t colour;
};

class colour_cycles : public ::testing::TestWithParam<colour_case> {};

TEST_P(colour_cycles, run_through_the_hues) {
    EXPECT_EQ(color_cycle_at(GetParam().offset, GetParam().k, GetParam().now_ms), GetParam().colour);
}

INSTANTIATE_TEST_SUITE_P(table, colour_cycles,
                         ::testing::Values(colour_case{0, 10, 0, 0xFF3F3FFFu},
                                           // repeats every 1024 ms, the offset shifts it
                                           colour_case{0, 10, 1024, 0xFF3F3FFFu}, colour_case{1024, 10, 0, 0xFF3F3FFFu},
                                           colour_case{0, 42, 65536 + 1024, 0xFF3F3FFFu},
                                           // a quarter and half of the way round
                                           colour_case{256, 10, 0, 0xFFED117Fu}, colour_case{0, 10, 512, 0xFFBFBF00u}));

TEST(basis_from_direction, forward_gives_the_identity) {
    matrix3 m{};
    basis_from_direction(m, {0, 0, 1});
    const matrix3 identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], identity[i], 1e-7) << i;
}

TEST(basis_from_direction, a_nearly_vertical_direction_takes_the_x_axis) {
    matrix3 m{};
    const vector3 d{0.05f, 1.0f, 0.05f};
    basis_from_direction(m, d);
    const float l = std::sqrt(0.05f * 0.05f * 2 + 1.0f);
    EXPECT_NEAR(m[6], 0.05f / l, 1e-6);
    EXPECT_NEAR(m[7], 1.0f / l, 1e-6);
    // up = forward x (1, 0, 0) = (0, f.z, -f.y)
    EXPECT_NEAR(m[3], 0.0f, 1e-6);
    EXPECT_NEAR(m[4], 0.05f / l, 1e-6);
    EXPECT_NEAR(m[5], -1.0f / l, 1e-6);
}

TEST(basis_from_direction, rows_are_orthonormal_for_a_slanted_direction) {
    matrix3 m{};
    basis_from_direction(m, {3.0f, -1.0f, 4.0f});
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            const float dot = m[3 * a] * m[3 * b] + m[3 * a + 1] * m[3 * b + 1] + m[3 * a + 2] * m[3 * b + 2];
            EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-6) << a << b;
        }
    EXPECT_NEAR(m[1], 0.0f, 1e-7);  // the right vector stays horizontal
}

// A rotation matrix for each branch of the quaternion conversion and the
// normalised quaternion (w, x, y, z) it stands for.
struct quaternion_case {
    matrix3 m;
    quaternion q;
};

class quaternion_branches : public ::testing::TestWithParam<quaternion_case> {};

TEST_P(quaternion_branches, give_the_rotation_up_to_scale) {
    quaternion q{};
    matrix_to_quaternion(GetParam().m, q);
    const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // Both signs stand for the same rotation; compare with the sign of the reference.
    float dot = 0.0f;
    for (int i = 0; i < 4; ++i) dot += q[i] * GetParam().q[i];
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(sign * q[i] / n, GetParam().q[i], 1e-6) << i;
}

const float h = static_cast<float>(M_SQRT1_2);

INSTANTIATE_TEST_SUITE_P(
    table, quaternion_branches,
    ::testing::Values(
        // identity: m00 >= 0, m11 + m22 >= 0
        quaternion_case{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0}},
        // half turn about x: m00 >= 0, m11 + m22 < 0
        quaternion_case{{1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 1, 0, 0}},
        // half turn about y: m00 < 0, m11 - m22 >= 0
        quaternion_case{{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 1, 0}},
        // half turn about z: m00 < 0, m11 - m22 < 0
        quaternion_case{{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 0, 1}},
        // quarter turn about z
        quaternion_case{{0, -1, 0, 1, 0, 0, 0, 0, 1}, {h, 0, 0, h}}));

TEST(matrix_to_quaternion, the_identity_gives_four) {
    quaternion q{};
    matrix_to_quaternion({1, 0, 0, 0, 1, 0, 0, 0, 1}, q);
    EXPECT_EQ(q, (quaternion{4, 0, 0, 0}));
}

TEST(remote_car_updates, a_received_quaternion_becomes_its_matrix) {
    // (x, y, z, w) of a quarter turn about z, scaled by 3: the scale divides out.
    const matrix3 m = quaternion_xyzw_to_matrix({0, 0, 3 * h, 3 * h});
    const matrix3 want{0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], want[i], 1e-6) << i;
    EXPECT_EQ(quaternion_xyzw_to_matrix({0, 0, 0, 0}), matrix3{});
}

TEST(remote_car_updates, the_nearer_sign_of_a_received_quaternion_is_taken) {
    EXPECT_EQ(nearer_quaternion({0, 0, 0, 1}, {0, 0, 0.1f, -0.99f}), (quaternion{-0.0f, -0.0f, -0.1f, 0.99f}));
    EXPECT_EQ(nearer_quaternion({0, 0, 0, 1}, {0, 0, 0.1f, 0.99f}), (quaternion{0, 0, 0.1f, 0.99f}));
}

TEST(remote_car_updates, the_status_word_unpacks_into_its_fields) {
    const std::uint32_t word = 0x3u | 1u << 9 | 5u << 10 | 1u << 13 | 7u << 16 | 2u << 19 | 0xFF000000u;
    const remote_car_status s = unpack_remote_car_status(word);
    EXPECT_EQ(s.gear, 3);
    EXPECT_FALSE(s.flag_a);
    EXPECT_TRUE(s.flag_b);
    EXPECT_EQ(s.wheel, (std::array<std::uint8_t, 4>{5, 1, 7, 2}));
}

TEST(remote_car_updates, speeds_and_the_odometer) {
    EXPECT_NEAR(road_speed_mph(100.0f, 120.0f), 110.0f * 0.6818182f, 1e-4);
    struct step {
        float distance, road_speed, factor, after;
    };
    const step steps[] = {{1.0f, 3600.0f / 10.0f, 1.0f, 1.0f},  // 360 mph: not counted
                          {1.0f, 180.0f, 1.0f, 1.0f + 180.0f * 0.00027777778f},
                          {1.0f, -100.0f, 1.0f, 1.0f},  // never backwards
                          {-2.0f, 0.0f, 1.0f, 0.0f}};   // never below 0
    for (const step& s : steps) EXPECT_NEAR(advance_distance(s.distance, s.road_speed, s.factor), s.after, 1e-6);
}

}  // namespace
}  // namespace tvl
