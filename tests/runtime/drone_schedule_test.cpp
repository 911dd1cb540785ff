/*
 * Checks how a small schedule spreads the stepping of up to seven drones over a repeating pass of
 * four periods. schedule_for builds a schedule for cars 1 to n, and run advances it while
 * recording which cars the callback receives in each period. The schedule carries its place in the
 * pass from one call to the next, so the first, shorter pass has to be run off before whole passes
 * are counted.
 */
#include "runtime/drone_schedule.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tvl {
namespace {

// The cars stepped in each of `periods` periods.
std::vector<std::vector<std::int16_t>> run(drone_schedule& s, int periods) {
    std::vector<std::vector<std::int16_t>> stepped;
    for (int p = 0; p < periods; ++p) {
        std::vector<std::int16_t> cars;
        step_due_drones(s, [&](std::int16_t car) { cars.push_back(car); });
        // Empty periods are recorded too, so the index in the result is the period number.
        stepped.push_back(cars);
    }
    return stepped;
}

drone_schedule schedule_for(std::int32_t drones) {
    std::vector<std::int16_t> cars;
    for (std::int16_t i = 0; i < drones; ++i) cars.push_back(static_cast<std::int16_t>(i + 1));
    drone_schedule s;
    // The list is destroyed when this function returns, so the tests rely on the schedule holding
    // the car numbers itself.
    set_up_drone_schedule(s, cars.data(), drones);
    return s;
}

TEST(drone_schedule, row_zero_with_seven_drones_steps_pairs_then_the_last) {
    drone_schedule s = schedule_for(7);
    ASSERT_EQ(s.row, 0);
    // The first period reads the row's second entry; from the wrap on, whole passes.
    const auto stepped = run(s, 8);
    // Row 0 steps 2, 2, 2 and 1 cars. Starting at its second entry gives 2, 2 and 1, so cars 6 and
    // 7 wait until the second pass.
    const std::vector<std::vector<std::int16_t>> expected{{1, 2}, {3, 4}, {5},    {1, 2},
                                                          {3, 4}, {5, 6}, {7},    {1, 2}};
    EXPECT_EQ(stepped, expected);
}

struct row_case {
    std::int32_t drones;
    std::int16_t row;
};

class rows_for_counts : public ::testing::TestWithParam<row_case> {};

TEST_P(rows_for_counts, stay_inside_the_table) {
    EXPECT_EQ(drone_step_row_for(GetParam().drones), GetParam().row);
}

// From one to four drones the row is 4 minus the count. No drones share row 3 with one drone, and
// more than four stay on row 0.
INSTANTIATE_TEST_SUITE_P(table, rows_for_counts,
                         ::testing::Values(row_case{0, 3}, row_case{1, 3}, row_case{2, 2}, row_case{3, 1},
                                           row_case{4, 0}, row_case{5, 0}, row_case{6, 0}, row_case{7, 0}));

class every_drone : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(every_drone, is_stepped_once_in_every_pass_of_four_periods) {
    const std::int32_t drones = GetParam();
    drone_schedule s = schedule_for(drones);
    run(s, 3);  // up to the first wrap
    for (int pass = 0; pass < 5; ++pass) {
        std::map<std::int16_t, int> counts;
        for (const auto& period : run(s, 4))
            for (std::int16_t car : period) ++counts[car];
        ASSERT_EQ(counts.size(), static_cast<std::size_t>(drones)) << "pass " << pass;
        for (const auto& [car, n] : counts) {
            EXPECT_EQ(n, 1) << "car " << car;
            EXPECT_GE(car, 1);
            EXPECT_LE(car, drones);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(counts, every_drone, ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7));

TEST(drone_schedule, a_row_outside_the_table_is_held_to_it) {
    // The table has rows 0 to 3, so these are one past the end, one before the start and far
    // outside.
    for (std::int16_t row : {std::int16_t{4}, std::int16_t{-1}, std::int16_t{300}}) {
        drone_schedule s = schedule_for(2);
        s.row = row;
        for (const auto& period : run(s, 12))
            for (std::int16_t car : period) EXPECT_TRUE(car == 1 || car == 2);
    }
}

TEST(drone_schedule, more_drones_than_a_pass_reaches_are_cut_to_seven) {
    const std::int16_t cars[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    drone_schedule s;
    set_up_drone_schedule(s, cars, 9);
    // Seven is the most that row 0 can reach in a pass: 2 + 2 + 2 + 1.
    EXPECT_EQ(s.drone_count, 7);
    for (const auto& period : run(s, 16))
        for (std::int16_t car : period) EXPECT_LE(car, 7);
}

}  // namespace
}  // namespace tvl
