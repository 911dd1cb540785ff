/*
 * Checks the setup of a car's dynamics from its variant's parameters and the shared car data. Each
 * case builds a zeroed car through one helper, then compares the derived floats with reference
 * figures to a relative tolerance, and the torque tables and parameter blocks by address.
 */
#include "games/ostrel/cars/ostrel_car_data.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/car_setup.h"

namespace tvl {
namespace {

// The tolerance scales with the expected value, and fabs keeps it positive for negative gains. An
// expected zero would allow no error at all.
void expect_relative(double got, double want, const char* what) {
    EXPECT_NEAR(got, want, 1e-6 * std::fabs(want)) << what;
}

car_state set_up(std::int16_t variant, std::int16_t car_type) {
    car_state car{};
    car.car_variant = variant;
    car.car_type = car_type;
    init_car_dynamics(car, ostrel_variant_parameters(variant), ostrel_car_data());
    return car;
}

TEST(ostrel_cars, variant_zero_sets_up_as_the_reference_computes) {
    const car_state car = set_up(0, 0);
    // ostrel_car_reference.py
    expect_relative(car.weight, 3525.00001, "weight");
    for (std::size_t w = 0; w < 2; ++w) expect_relative(car.brake_capacity[w], 5040.750014300002, "front brake");
    for (std::size_t w = 2; w < 4; ++w) EXPECT_EQ(car.brake_capacity[w], 0.0f) << "rear brake";
    expect_relative(car.steer_scale, 0.5890486225480862, "steer_scale");
    expect_relative(car.steer_gain, -0.03631205663457572, "steer_gain");
    expect_relative(car.ffb_gain, -1.3943829747677077, "ffb_gain");
    // A quarter of the weight on each wheel: 3525.00001 / 4 = 881.2500025.
    for (std::size_t w = 0; w < 4; ++w) expect_relative(car.wheel[w].static_load, 881.2500025, "static load");
    for (std::size_t w = 0; w < 2; ++w) expect_relative(car.wheel[w].slide_limit, 0.42960937621875006, "front slide");
    for (std::size_t w = 2; w < 4; ++w) expect_relative(car.wheel[w].slide_limit, 0.23132812565624997, "rear slide");
    expect_relative(car.bounding_radius, 7.433034373659253, "radius");
    EXPECT_EQ(car.torque_table, &ostrel_torque_table);
    EXPECT_EQ(car.torque_table_alt, &ostrel_torque_table_airborne);
}

TEST(ostrel_cars, each_body_type_has_its_bounding_radius) {
    // ostrel_car_reference.py
    const double radius[] = {7.433034373659253, 7.463672018517427, 7.5254567967665595, 7.215434844830906,
                             7.555766010140864, 7.652613932506983, 7.0,                7.773088189387793};
    // The variant stays 0, so only the car type can change the radius.
    for (std::int16_t type = 0; type < 8; ++type) {
        SCOPED_TRACE(type);
        expect_relative(set_up(0, type).bounding_radius, radius[type], "radius");
    }
}

TEST(ostrel_cars, a_variant_number_picks_its_block_by_its_low_two_bits) {
    struct pick {
        std::int16_t variant;
        std::size_t block;
    };
    // Negative variants all take block 0, though the low two bits of -1 are 3; otherwise 5 gives 1
    // and 7 gives 3.
    for (const pick& c : {pick{0, 0}, pick{-1, 0}, pick{-32768, 0}, pick{2, 2}, pick{3, 3}, pick{5, 1}, pick{7, 3}})
        EXPECT_EQ(&ostrel_variant_parameters(c.variant), &ostrel_car_variants[c.block]) << c.variant;
}

}  // namespace
}  // namespace tvl
