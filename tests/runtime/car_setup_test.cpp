/*
 * Checks init_car_dynamics against reference numbers for one deliberately uneven car, under both
 * game numbers that change how the set-up behaves. A typical test fills a car_state with junk
 * bytes, sets the inputs that the set-up reads from the car itself, such as car type, load factor
 * and velocity, and only then calls it with lopsided_car() and game_data(). The fields are then
 * compared with worked values, or with zero where the set-up has to clear them. The last test
 * covers blocks that must be refused with an exception.
 */
#include "runtime/car_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace tvl {
namespace {

// The lopsided car of car_setup_reference.py: each wheel has its own lever
// arm, the axles differ in radius, friction, stiffness and inertia.
const axle_parameters front_axle{.radius = 1.1f,
                                 .lateral_stiffness = 4000.0f,
                                 .lateral_damping = 150.0f,
                                 .cornering_stiffness = 15000.0f,
                                 .friction = 2.0f,
                                 .inv_inertia = 0.2f};
const axle_parameters rear_axle{.radius = 0.9f,
                                .lateral_stiffness = 4100.0f,
                                .lateral_damping = 250.0f,
                                .cornering_stiffness = 30000.0f,
                                .friction = 3.0f,
                                .inv_inertia = 0.05f};
// Only the addresses of the two tables matter here: the tests check which one the car ends up
// pointing at, not what it holds.
const engine_torque_table table_a{};
const engine_torque_table table_b{};
// Each entry is the reach forward, backward, sideways and downward from the car's origin. The
// corner test shows this: the third entry yields x of 7.0 and -7.5, y of 3.1 and -3.1, and z of
// -2.2.
const body_size bodies[] = {{5.0f, 6.5f, 3.0f, 2.0f}, {6.0f, 5.0f, 2.8f, 1.5f}, {7.0f, 7.5f, 3.1f, 2.2f}};

// Returned by value so that a test can alter its own copy. The axle pointers still lead to the
// shared constants, so a test that needs a different axle must point at an object of its own.
car_parameters lopsided_car() {
    car_parameters p{};
    p.mass = 100.0f;
    p.inertia = {800.0f, 1200.0f, 1500.0f};
    p.spring_rate = {-3000.0f, -3100.0f, -3200.0f, -3300.0f};
    p.anti_roll = -900.0f;
    p.damping_down = {-800.0f, -810.0f, -820.0f, -830.0f};
    p.damping_up = {-400.0f, -410.0f, -420.0f, -430.0f};
    p.steering_ratio = 12.0f;
    p.steer_feel = 3.0f;
    p.centring_base = 20;
    p.damping_fast = 40;
    p.damping_slow = 300;
    p.front_axle = &front_axle;
    p.rear_axle = &rear_axle;
    // The order is front +y, front -y, rear +y, rear -y, which the per-wheel arrays share. All
    // four x values differ in size, so a lever arm taken from the wrong wheel shows up in the
    // loads.
    p.wheel_offset = {vector3{4.0f, 2.5f, 0.8f}, vector3{3.5f, -2.6f, 0.8f}, vector3{-3.0f, 2.5f, 0.7f},
                      vector3{-2.5f, -2.6f, 0.7f}};
    p.brake_bias = 0.7f;
    p.engine_inertia = 0.5f;
    p.final_drive = 3.0f;
    p.gear_ratios = {-3.0f, 0.0f, 3.0f, 2.0f, 1.5f, 1.0f};
    return p;
}

game_car_data game_data(std::uint8_t game) {
    return {.game = game, .body_sizes = bodies, .torque_table = &table_a, .torque_table_alt = game == 1 ? &table_b : nullptr};
}

// A record full of non-zero bytes, so that anything the set-up leaves out shows.
car_state dirty_car() {
    car_state car;
    // Repeated 0x3F bytes make a float of about 0.747, which is finite. A field that is meant to
    // stay untouched can therefore be compared with its old value, which a NaN pattern would not
    // allow.
    std::memset(static_cast<void*>(&car), 0x3F, sizeof car);
    return car;
}

// The tolerance scales with the expected value, so an expected 0 demands an exact match. fabs is
// needed because the gains are negative, and a negative tolerance would fail every comparison.
void expect_relative(double got, double want, const char* what) {
    EXPECT_NEAR(got, want, 1e-6 * std::fabs(want)) << what;
}

struct setup_case {
    std::uint8_t game;
    std::int16_t car_type;
    float load_factor;
    // Weight is mass x 32.2, times the load factor in the second game: 100 x 32.2 x 2 = 6440. The
    // radius uses the longer of the front and rear reach: 6.0, 2.8 and 1.5 give the square root of
    // 46.09, about 6.789. steer_gain is minus the steering ratio times the wheelbase over the
    // weight: -(12 x 7) / 3220 = -0.0261.
    double weight, radius, steer_gain, ffb_gain;
    // A static load is half the weight times the lever arm of the wheel at the other end of the
    // same side, over the wheelbase: 3220 / 2 x 3.0 / 7.0 = 690 for wheel 0. The slide limit is 3
    // x friction x load / cornering stiffness: 3 x 2.0 x 690 / 15000 = 0.276.
    std::array<double, 4> static_load, slide_limit;
};

// The instantiated suite is named reference/car_setup, so the plain TEST cases can use the name
// car_setup without clashing with this fixture class.
class car_setup : public ::testing::TestWithParam<setup_case> {};

TEST_P(car_setup, matches_the_reference_set_up) {
    const setup_case& c = GetParam();
    car_state car = dirty_car();
    car.car_type = c.car_type;
    car.vennix_factors[vennix_factor::load_factor] = c.load_factor;
    car.velocity = {30.0f, 0.0f, 0.0f};
    init_car_dynamics(car, lopsided_car(), game_data(c.game));

    expect_relative(car.weight, c.weight, "weight");
    expect_relative(car.gravity_world[2], c.weight, "gravity");
    expect_relative(car.bounding_radius, c.radius, "radius");
    expect_relative(car.steer_scale, 0.7853981633974483, "steer_scale");
    expect_relative(car.steer_gain, c.steer_gain, "steer_gain");
    expect_relative(car.ffb_gain, c.ffb_gain, "ffb_gain");
    // This is 4.0 - (-3.0), measured between the two +y wheels. The -y wheels are only 6.0 apart.
    expect_relative(car.wheelbase, 7.0, "wheelbase");
    for (std::size_t w = 0; w < 4; ++w) {
        expect_relative(car.wheel[w].static_load, c.static_load[w], "static load");
        expect_relative(car.wheel[w].slide_limit, c.slide_limit[w], "slide limit");
    }
}

// Doubling the weight doubles the loads and slide limits but halves both gains, because the weight
// is their divisor. The last row shows this against the first three.
INSTANTIATE_TEST_SUITE_P(
    reference, car_setup,
    ::testing::Values(
        // first game, body type 1 (its front extent is the longer)
        setup_case{1, 1, 7.0f, 3220.0, 6.7889616289974715, -0.026086956521739126, -1.3356521739130434,
                   {690.0, 575.0, 920.0, 805.0}, {0.276, 0.23, 0.276, 0.2415}},
        // an unknown body type takes the first body; the load factor is the second game's only
        setup_case{1, 9, 7.0f, 3220.0, 7.433034373659253, -0.026086956521739126, -1.3356521739130434,
                   {690.0, 575.0, 920.0, 805.0}, {0.276, 0.23, 0.276, 0.2415}},
        setup_case{1, -1, 1.0f, 3220.0, 7.433034373659253, -0.026086956521739126, -1.3356521739130434,
                   {690.0, 575.0, 920.0, 805.0}, {0.276, 0.23, 0.276, 0.2415}},
        // second game: one body whatever the type, the load factor in the weight
        setup_case{2, 12, 2.0f, 6440.0, 7.433034373659253, -0.013043478260869563, -0.6678260869565217,
                   {1380.0, 1150.0, 1840.0, 1610.0}, {0.552, 0.46, 0.552, 0.483}}));

// K is cornering stiffness over static load, 15000 / 690 = 21.74 for wheel 0. The quadratic is K^2
// / (3 x friction) = 78.76 and the cubic K^3 / (27 x friction^2) = 95.13. E is 4.16 / friction, so
// it differs by axle but not by load. Spin is forward speed over radius, 30 / 1.1 = 27.27.
TEST(car_setup, wheel_blocks_take_their_axles_curves_and_spin) {
    car_state car = dirty_car();
    car.car_type = 0;
    car.velocity = {30.0f, 0.0f, 0.0f};
    init_car_dynamics(car, lopsided_car(), game_data(1));
    // car_setup_reference.py: K, quadratic, cubic, E, E^2 / 3.4, E^3 / 46.3, spin.
    const std::array<std::array<double, 7>, 4> want{{
        {21.739130434782606, 78.76496534341523, 95.12676973842417, 2.08, 1.2724705882352942, 0.1943609503239741,
         27.27272727272727},
        {26.086956521739125, 113.42155009451791, 164.37905810799694, 2.08, 1.2724705882352942, 0.1943609503239741,
         27.27272727272727},
        {32.60869565217391, 118.14744801512282, 142.69015460763623, 1.3866666666666667, 0.5655424836601308,
         0.057588429725621955, 33.333333333333336},
        {37.26708074534161, 154.31503414220126, 212.99521620731707, 1.3866666666666667, 0.5655424836601308,
         0.057588429725621955, 33.333333333333336},
    }};
    for (std::size_t w = 0; w < 4; ++w) {
        const wheel_block& b = car.wheel[w];
        // The order must match the columns of want, since the two are compared by index.
        const std::array<double, 7> got{b.cornering_ratio,       b.lateral_quadratic,      b.lateral_cubic,
                                        b.longitudinal_constant, b.longitudinal_quadratic, b.longitudinal_cubic,
                                        b.spin_rate};
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[w][i], 1e-6 * std::fabs(want[w][i])) << "wheel " << w << " value " << i;
        // The slopes are the coefficients of the curve's derivative: q x^2 gives 2q x and c x^3
        // gives 3c x^2.
        EXPECT_FLOAT_EQ(b.lateral_quadratic_slope, 2.0f * b.lateral_quadratic);
        EXPECT_FLOAT_EQ(b.lateral_cubic_slope, 3.0f * b.lateral_cubic);
        EXPECT_EQ(b.relaxation_constant, 18181.8184f);
        EXPECT_EQ(b.lateral_deflection, 0.0f);
        const axle_parameters& axle = w < 2 ? front_axle : rear_axle;
        EXPECT_EQ(car.axle[w], &axle);
        EXPECT_EQ(b.inv_inertia, axle.inv_inertia);
    }
    // Half the rear axle's 0.05; the front axle's 0.2 plays no part.
    EXPECT_FLOAT_EQ(car.axle_inv_inertia, 0.025f);
}

TEST(car_setup, body_corners_are_the_lower_corners_of_the_cars_body) {
    car_state car = dirty_car();
    car.car_type = 2;
    init_car_dynamics(car, lopsided_car(), game_data(1));
    const std::array<vector3, 4> want{vector3{7.0f, 3.1f, -2.2f}, vector3{7.0f, -3.1f, -2.2f},
                                      vector3{-7.5f, 3.1f, -2.2f}, vector3{-7.5f, -3.1f, -2.2f}};
    EXPECT_EQ(car.body_corner, want);
}

// Capacity comes from the whole car's weight and not from the wheel's own load, so both wheels of
// an axle get the same figure although their static loads differ.
TEST(car_setup, the_first_game_splits_brake_capacity_by_the_bias) {
    car_state car = dirty_car();
    init_car_dynamics(car, lopsided_car(), game_data(1));
    // car_setup_reference.py: 2.0 x 3220 x 0.55 front, 0.3 x (3.0 x 3220 x 0.55) / 0.7 rear.
    for (std::size_t w = 0; w < 2; ++w) expect_relative(car.brake_capacity[w], 3542.0, "front brake");
    for (std::size_t w = 2; w < 4; ++w) expect_relative(car.brake_capacity[w], 2277.0, "rear brake");
    EXPECT_EQ(car.torque_table, &table_a);
    EXPECT_EQ(car.torque_table_alt, &table_b);

    // With an even bias and equal friction both axles brake alike.
    car_parameters even = lopsided_car();
    // The car keeps the axle's address after the set-up, so this copy has to live as long as the
    // car's axles are used.
    axle_parameters same_rear = rear_axle;
    same_rear.friction = front_axle.friction;
    even.rear_axle = &same_rear;
    even.brake_bias = 0.5f;
    init_car_dynamics(car, even, game_data(1));
    EXPECT_FLOAT_EQ(car.brake_capacity[2], car.brake_capacity[0]);
}

TEST(car_setup, the_second_game_keeps_its_brake_capacity_and_takes_the_bias) {
    car_state car = dirty_car();
    car.vennix_factors[vennix_factor::load_factor] = 1.5f;
    // A copy of the junk values, taken before the call, so that equality afterwards proves the
    // set-up did not write them.
    const auto capacity = car.brake_capacity;
    init_car_dynamics(car, lopsided_car(), game_data(2));
    EXPECT_EQ(car.brake_capacity, capacity);
    EXPECT_FLOAT_EQ(car.brake_bias, 0.7f);
    EXPECT_EQ(car.torque_table, &table_a);
    // game_data(2) leaves the alternative table null, and the set-up then uses the main table for
    // both.
    EXPECT_EQ(car.torque_table_alt, &table_a);
}

TEST(car_setup, equal_axle_loads_give_every_wheel_the_same_slide_limit) {
    car_parameters p = lopsided_car();
    // With every lever arm at 3.0 the wheelbase is 6.0 and each wheel carries 3220 / 2 x 3.0 / 6.0
    // = 805. With one axle type all round, each slide limit is then 3 x 2.0 x 805 / 15000 = 0.322.
    p.wheel_offset = {vector3{3.0f, 2.5f, 0.8f}, vector3{3.0f, -2.5f, 0.8f}, vector3{-3.0f, 2.5f, 0.7f},
                      vector3{-3.0f, -2.5f, 0.7f}};
    axle_parameters rear = front_axle;
    p.rear_axle = &rear;
    car_state car = dirty_car();
    init_car_dynamics(car, p, game_data(1));
    for (std::size_t w = 1; w < 4; ++w) EXPECT_FLOAT_EQ(car.wheel[w].slide_limit, car.wheel[0].slide_limit);
}

TEST(car_setup, the_drive_train_and_pedal_state_start_cleared_in_automatic) {
    car_state car = dirty_car();
    init_car_dynamics(car, lopsided_car(), game_data(1));
    const float floats[] = {car.inv_dt,          car.dt_input,        car.brake_pedal,       car.engine_torque,
                            car.drive_torque,    car.coupled_inv_inertia, car.driven_wheel_speed, car.steering_torque,
                            car.centring,        car.damping,         car.clutch_torque,     car.gearbox_speed,
                            car.gear_ratio,      car.total_ratio};
    for (std::size_t i = 0; i < std::size(floats); ++i) EXPECT_EQ(floats[i], 0.0f) << "float " << i;
    const vector3 zero{};
    // The first and the last wheel stand for all four.
    for (const vector3& v : {car.gravity_body, car.extra_torque, car.drag_force, car.tyre_force[0], car.tyre_force[3],
                             car.contact_velocity[0], car.contact_velocity[3]})
        EXPECT_EQ(v, zero);
    EXPECT_EQ(car.compression, (std::array<float, 4>{}));
    EXPECT_EQ(car.gear, 0);
    EXPECT_EQ(car.gear_request, 0);
    EXPECT_EQ(car.gear_request_seen, 0);
    EXPECT_EQ(car.ignition, 0);
    EXPECT_EQ(car.starter, 0);
    EXPECT_EQ(car.transmission_mode, 1);
    // The steering feel values come from the int16 parameters.
    EXPECT_EQ(car.centring_base, 20.0f);
    EXPECT_EQ(car.damping_fast, 40.0f);
    EXPECT_EQ(car.damping_slow, 300.0f);
}

TEST(car_setup, a_block_without_axles_or_bodies_is_refused) {
    car_state car{};
    car_parameters p = lopsided_car();
    p.rear_axle = nullptr;
    EXPECT_THROW(init_car_dynamics(car, p, game_data(1)), std::invalid_argument);
    // The wheel set-up can be called by itself, so it has to reject a missing axle too.
    EXPECT_THROW(init_wheel_dynamics(car, p), std::invalid_argument);
    game_car_data no_bodies = game_data(1);
    // An unknown car type falls back on the first body, so an empty list leaves nothing to fall
    // back on.
    no_bodies.body_sizes = {};
    EXPECT_THROW(init_car_dynamics(car, lopsided_car(), no_bodies), std::invalid_argument);
}

}  // namespace
}  // namespace tvl
