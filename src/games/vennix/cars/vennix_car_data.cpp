#include "games/vennix/cars/vennix_car_data.h"

namespace tvl {

namespace {

// The axles are the first game's.
constexpr axle_parameters front_axle{.radius = 1.0f,
                                     .lateral_stiffness = 4080.0f,
                                     .lateral_damping = 200.0f,
                                     .cornering_stiffness = 16000.0f,
                                     .friction = 2.6f,
                                     .inv_inertia = 0.1f};
constexpr axle_parameters rear_axle{.radius = 1.0f,
                                    .lateral_stiffness = 4080.0f,
                                    .lateral_damping = 200.0f,
                                    .cornering_stiffness = 32000.0f,
                                    .friction = 2.8f,
                                    .inv_inertia = 0.1f};

}  // namespace

const car_parameters vennix_car_parameters{
    .mass = 109.47205f,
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
    .front_axle = &front_axle,
    .rear_axle = &rear_axle,
    .wheel_offset = {vector3{3.925f, 2.75f, 0.8f}, vector3{3.925f, -2.75f, 0.8f}, vector3{-3.925f, 2.75f, 0.75f},
                     vector3{-3.925f, -2.75f, 0.75f}},
    .brake_bias = 0.3f,  // front share of the brake torque
    .engine_inertia = 0.4f,
    .final_drive = 3.3f,
    .clutch_capacity = 1000.0f,
    .clutch_spare = -1.95f,
    .spool = 1,
    .load_split = 1,
    .torque_scale = {0.0f, 0.0f, 0.0f, 0.0f},  // the tuning factors scale the torque instead
    .gear_ratios = {-3.1f, 0.0f, 3.1f, 1.75f, 1.25f, 1.0f},
    .rpm_step = 1100,
    .gear_count = 4,
    .upshift_factor = 1047.1975f,
    .downshift_factor = 628.31854f,
};

const std::array<body_size, 1> vennix_body_size{{{6.2f, 5.9f, 3.0f, 2.0f}}};

const engine_torque_table vennix_torque_table{{
    {48, 48, -172, -215, -268, -336, -419, -524, -655, -819, -1024, -1280},
    {53, 53, 54, 57, 61, -336, -419, -524, -655, -819, -1024, -1280},
    {59, 60, 61, 64, 69, 74, 74, 74, 80, 42, -1024, -1280},
    {68, 69, 70, 73, 79, 85, 85, 85, 91, 49, -15, -1280},
    {79, 80, 82, 85, 92, 99, 99, 99, 106, 57, -17, -1280},
    {95, 96, 98, 102, 110, 119, 119, 119, 127, 68, -20, -1280},
    {119, 120, 122, 128, 138, 149, 149, 149, 159, 85, -26, -1280},
    {158, 160, 163, 170, 184, 198, 198, 198, 212, 113, -34, -1280},
    {238, 240, 245, 255, 276, 298, 298, 298, 318, 170, -51, -1280},
    {475, 480, 490, 510, 552, 595, 595, 595, 637, 340, -102, -1280},
}};

// In vennix_factor order.
const std::array<float, vennix_factor::count> vennix_default_factors{
    0.0f,  // spool blend
    1.5f,  // load factor
    1.0f,  // inverse-mass scale
    1.2f,  // gear-ratio scale
    1.0f,  // upshift scale
    1.0f,  // front tyre, lateral
    1.0f,  // front tyre, longitudinal
    1.4f,  // rear tyre, lateral
    1.0f,  // rear tyre, longitudinal
    1.0f,  // torque scale
    1.3f,  // clutch scale
    1.0f,  // side-force factor
    0.0f,  // angular damping
    0.0f,  // airborne lift factor
    0.0f,  // down-force factor
    0.0f,  // yaw damping
    0.0f,  // ground-clearance base
};

// Flags, point length (filled on first use), application point, direction, strength.
const std::array<force_field_entry, 7> vennix_default_force_fields{{
    {0x02, 0.0f, {1.0f, 0.0f, -2.0f}, {0.287f, 0.0f, -0.958f}, 2.0f},
    {0x0D, 0.0f, {-5.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 4.0f},
    {0x0D, 0.0f, {-5.0f, 0.0f, 0.0f}, {0.1f, 0.0f, -1.0f}, 2.0f},
    {0x13, 0.0f, {0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, 0.0f},  // air drag, strength set every step
    {0x01, 0.0f, {-5.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 0.0f},
    {0x02, 0.0f, {-5.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.0f},
    {0, 0.0f, {}, {}, 0.0f},  // end of the list
}};

game_car_data vennix_car_data() {
    return {.game = 2, .body_sizes = vennix_body_size, .torque_table = &vennix_torque_table, .torque_table_alt = nullptr};
}

}  // namespace tvl
