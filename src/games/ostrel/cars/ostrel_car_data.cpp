/*
 * Holds the fixed numbers of the first game's cars and hands them to the shared car set-up. One
 * constexpr function builds the four parameter blocks from a common base, and each block points at
 * the same two axles, so a change to the base or to an axle reaches all four. The set-up gets body
 * sizes and torque tables as one bundle, while a variant's block is looked up by number.
 */
#include "games/ostrel/cars/ostrel_car_data.h"

namespace tvl {

const axle_parameters ostrel_front_axle{.radius = 1.0f,
                                        .lateral_stiffness = 4080.0f,
                                        .lateral_damping = 200.0f,
                                        .cornering_stiffness = 16000.0f,
                                        .friction = 2.6f,
                                        .inv_inertia = 0.1f};

// Differs from the front axle in two values: cornering stiffness is doubled (32000 against 16000)
// and friction is 2.8 instead of 2.6.
const axle_parameters ostrel_rear_axle{.radius = 1.0f,
                                       .lateral_stiffness = 4080.0f,
                                       .lateral_damping = 200.0f,
                                       .cornering_stiffness = 32000.0f,
                                       .friction = 2.8f,
                                       .inv_inertia = 0.1f};

namespace {

// Every variant shares these values; only the torque scales and gear ratios differ.
constexpr car_parameters variant(std::array<float, 4> torque_scale, std::array<float, 6> gear_ratios) {
    // The mass is the weight divided by 32.2: 3525 / 32.2 = 109.472, so change both together. Of
    // the six gear ratios one is negative, one is zero and four are positive, which matches the
    // gear_count of 4.
    return car_parameters{
        .mass = 109.47205f,  // weight 3525
        .inertia = {1000.0f, 1527.0f, 1636.0f},
        .spring_rate = {-3600.0f, -3600.0f, -4200.0f, -4200.0f},
        .anti_roll = -1000.0f,
        .anti_roll_spare = -1000.0f,
        .damping_down = {-880.0f, -880.0f, -1100.0f, -1100.0f},
        .damping_up = {-480.0f, -480.0f, -550.0f, -550.0f},
        .steering_ratio = 16.0f,
        .steer_feel = 4.0f,
        .centring_base = 16,
        .damping_fast = 32,
        .damping_slow = 256,
        .drag_coefficient = 0.0087f,
        .rolling_resistance = 75.0f,
        .front_axle = &ostrel_front_axle,
        .rear_axle = &ostrel_rear_axle,
        .wheel_offset = {vector3{3.925f, 2.75f, 0.8f}, vector3{3.925f, -2.75f, 0.8f},
                         vector3{-3.925f, 2.75f, 0.75f}, vector3{-3.925f, -2.75f, 0.75f}},
        .brake_bias = 1.0f,  // all brake capacity on the front wheels
        .engine_inertia = 0.4f,
        .final_drive = 3.3f,
        .clutch_capacity = 600.0f,
        .clutch_spare = 0.0f,
        .spool = 1,
        .load_split = 1,
        .torque_scale = torque_scale,
        .gear_ratios = gear_ratios,
        .rpm_step = 1150,
        .gear_count = 4,
        .upshift_factor = 662.3525f,
        .downshift_factor = 429.351f,
    };
}

}  // namespace

// From block to block the first three torque scales rise and the last ratio falls, 0.99 to 0.95;
// the fourth scale stays 1.3.
const std::array<car_parameters, ostrel_variant_count> ostrel_car_variants{
    variant({1.8f, 1.8f, 1.8f, 1.3f}, {-3.1f, 0.0f, 3.1f, 1.78f, 1.29f, 0.99f}),
    variant({1.803f, 1.806f, 1.825f, 1.3f}, {-3.1f, 0.0f, 3.1f, 1.78f, 1.28f, 0.98f}),
    variant({1.805f, 1.812f, 1.85f, 1.3f}, {-3.1f, 0.0f, 3.1f, 1.77f, 1.27f, 0.97f}),
    variant({1.81f, 1.85f, 1.9f, 1.3f}, {-3.1f, 0.0f, 3.1f, 1.75f, 1.25f, 0.95f}),
};

// Front extent, rear extent, half width, height.
const std::array<body_size, ostrel_body_type_count> ostrel_body_sizes{{
    {5.75f, 6.5f, 3.0f, 2.0f},
    {6.29f, 6.58f, 2.9f, 2.0f},
    {6.05f, 6.65f, 2.9f, 2.0f},
    {6.25f, 5.75f, 3.0f, 2.0f},
    {6.44f, 6.64f, 3.0f, 2.0f},
    {6.25f, 6.75f, 3.0f, 2.0f},
    {5.75f, 6.0f, 3.0f, 2.0f},
    {6.7f, 6.97f, 2.8f, 2.0f},
}};

// Columns 2 to 10 run in a straight line from the first row to the last, rounded. Column 2 goes
// from -30 to 250 in nine steps, so row 4 is -30 + 4 * 280 / 9 = 94.
const engine_torque_table ostrel_torque_table{{
    {75, -10, -30, -50, -70, -80, -80, -80, -80, -80, -80, -80},
    {75, 100, 1, -12, -29, -41, -49, -60, -71, -76, -78, -80},
    {75, 150, 32, 26, 12, -2, -18, -40, -62, -71, -76, -80},
    {75, 150, 63, 63, 53, 37, 13, -20, -53, -67, -73, -80},
    {75, 150, 94, 101, 94, 76, 44, 0, -44, -62, -71, -80},
    {75, 175, 126, 139, 136, 114, 76, 20, -36, -58, -69, -80},
    {75, 175, 157, 177, 177, 153, 107, 40, -27, -53, -67, -80},
    {75, 175, 188, 214, 218, 192, 138, 60, -18, -49, -64, -80},
    {75, 177, 219, 252, 259, 231, 169, 80, -9, -44, -62, -80},
    {75, 200, 250, 290, 300, 270, 200, 100, 0, -40, -60, -80},
}};

// No entry exceeds 150, where the road table reaches 300, and the last four columns are -40 in
// every row. The last three rows are identical.
const engine_torque_table ostrel_torque_table_airborne{{
    {75, -10, -30, -30, -40, -40, -40, -40, -40, -40, -40, -40},
    {75, 100, 1, -12, -29, -41, -40, -40, -40, -40, -40, -40},
    {75, 150, 60, 26, 12, -2, -18, -40, -40, -40, -40, -40},
    {75, 150, 94, 63, 53, 37, 13, -10, -40, -40, -40, -40},
    {75, 150, 94, 101, 94, 76, 44, 0, -40, -40, -40, -40},
    {75, 150, 94, 101, 94, 76, 44, 0, -40, -40, -40, -40},
    {75, 150, 94, 101, 150, 76, 44, 0, -40, -40, -40, -40},
    {75, 150, 150, 150, 150, 76, 44, 0, -40, -40, -40, -40},
    {75, 150, 150, 150, 150, 76, 44, 0, -40, -40, -40, -40},
    {75, 150, 150, 150, 150, 76, 44, 0, -40, -40, -40, -40},
}};

game_car_data ostrel_car_data() {
    return {.game = 1,
            .body_sizes = ostrel_body_sizes,
            .torque_table = &ostrel_torque_table,
            .torque_table_alt = &ostrel_torque_table_airborne};
}

// Keeps the index within 0..3 for any input: 5 gives 1, 4 gives 0. Without the test for positive
// values, -1 & 3 would pick block 3 instead of 0.
const car_parameters& ostrel_variant_parameters(std::int16_t variant) {
    return ostrel_car_variants[variant <= 0 ? 0 : static_cast<std::size_t>(variant & 3)];
}

}  // namespace tvl
