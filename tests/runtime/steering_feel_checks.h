#pragma once

#include <gtest/gtest.h>

#include "runtime/car_state.h"
#include "runtime/steering_filter.h"

namespace tvl::test {

// Car 0 corners on its front tyres with the wheel turned to `wheel`: its
// aligning torque and centring spring are the drive force's input, and the
// wheel is pushed back toward the centre. Call with SCOPED_TRACE for context.
inline void expect_wheel_pulled_to_centre(const car_state& car, float wheel) {
    ASSERT_EQ(car.crashed, 0);
    ASSERT_NE(car.tyre_force[0][2] + car.tyre_force[1][2], 0.0f) << "front wheels on the road";
    EXPECT_NE(car.steering_torque, 0.0f);
    EXPECT_GT(car.centring, 0.0f);
    EXPECT_FLOAT_EQ(driving.wheel_torque_input,
                    car.steering_torque - car.centring * 0.125f * static_cast<float>(driving.filtered_steering));
    EXPECT_LT(wheel_force.load() * wheel, -0.05f) << wheel_force.load();
}

}  // namespace tvl::test
