#pragma once

#include <cstdint>

#include "runtime/car_parameters.h"
#include "runtime/car_state.h"

namespace tvl {

// Slip state codes a tyre step leaves in its wheel block: a longitudinal part
// plus a lateral or load part.
namespace tire_slip {
inline constexpr std::uint8_t rolling = 0;
inline constexpr std::uint8_t drive_slip_gripped = 10;
inline constexpr std::uint8_t drive_sliding = 20;
inline constexpr std::uint8_t brake_slip_gripped = 30;
inline constexpr std::uint8_t brake_sliding = 40;
inline constexpr std::uint8_t unloaded = 3;
inline constexpr std::uint8_t traction_positive = 4;
inline constexpr std::uint8_t traction_negative = 5;
inline constexpr std::uint8_t sliding_right = 6;
inline constexpr std::uint8_t sliding_left = 8;
inline constexpr std::uint8_t relaxation = 100;
inline constexpr std::uint8_t steady_curve = 200;
inline constexpr std::uint8_t grip_right = 7;
inline constexpr std::uint8_t grip_left = 9;
}  // namespace tire_slip

// One tyre of either game for one step of `car.dt`: the longitudinal force
// (drive slip, brake lock, traction limit) and the lateral force (sliding,
// a relaxation spring at low speed, the steady cornering curve), with the
// wheel's spin, friction torque, lateral deflection and slip state updated.
// `contact_velocity` is in the wheel frame; `load` >= 0 presses the tyre on
// the road; `torque` is the drive plus brake torque on the wheel.
void compute_tire_force(const car_state& car, const vector3& contact_velocity, const axle_parameters& axle,
                        wheel_block& wheel, float& lateral, float& longitudinal, float load, float torque);

}  // namespace tvl
