/*
 * Runs the shared parameter block through init_car_dynamics and compares the resulting loads,
 * gains and limits with precomputed reference values.
 */
#include "games/vennix/cars/vennix_car_data.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/car_setup.h"

namespace tvl {
namespace {

void expect_relative(double got, double want, const char* what) {
    // The tolerance scales with the expected value, so the weight of about 5287.5 may differ by
    // about 0.0053. fabs keeps the tolerance positive for the negative gains.
    EXPECT_NEAR(got, want, 1e-6 * std::fabs(want)) << what;
}

TEST(vennix_cars, the_shared_block_with_the_default_load_factor_sets_up_as_the_reference_computes) {
    car_state car{};
    car.vennix_factors = vennix_default_factors;
    car.car_type = 12;  // the wreck: still the one body
    // Four different values, so a set-up that overwrote or reordered the capacities would fail the
    // comparison below.
    car.brake_capacity = {1.0f, 2.0f, 3.0f, 4.0f};
    init_car_dynamics(car, vennix_car_parameters, vennix_car_data());
    // vennix_car_reference.py
    expect_relative(car.weight, 5287.5000150000005, "weight");
    expect_relative(car.gravity_world[2], 5287.5000150000005, "gravity");
    expect_relative(car.bounding_radius, 7.172168430816443, "radius");
    expect_relative(car.steer_gain, -0.024208037756383815, "steer_gain");
    expect_relative(car.ffb_gain, -0.9295886498451384, "ffb_gain");
    // Each wheel carries a quarter of the weight: 4 × 1321.87500375 = 5287.500015.
    for (std::size_t w = 0; w < 4; ++w) expect_relative(car.wheel[w].static_load, 1321.8750037500001, "static load");
    expect_relative(car.wheel[0].slide_limit, 0.6444140643281252, "front slide");
    expect_relative(car.wheel[3].slide_limit, 0.346992188484375, "rear slide");
    EXPECT_FLOAT_EQ(car.brake_bias, 0.3f);
    EXPECT_EQ(car.brake_capacity, (std::array<float, 4>{1.0f, 2.0f, 3.0f, 4.0f}));
    EXPECT_EQ(car.torque_table, &vennix_torque_table);
    EXPECT_EQ(car.torque_table_alt, &vennix_torque_table);
}

}  // namespace
}  // namespace tvl
