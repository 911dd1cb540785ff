#include <gtest/gtest.h>

#include "games/vennix/race/car_step_hooks.h"
#include "runtime/car_state.h"

namespace tvl {
namespace {

TEST(vennix_car_speeds, every_car_counts_distance_and_other_cabinets_cars_take_the_snapshots_speed) {
    car_states = {};
    car_states[0].speedometer = 90.0f;                // the player's car: its own gauge
    car_states[1].drone_flag = 1;                     // a drone run here
    car_states[1].speedometer = -20.0f;               // backwards: no distance
    car_states[2].snapshot_wheel_spin = {0, 0, 88, 88};  // another cabinet's car
    car_states[2].view_velocity = {3, 4, 0};
    vennix_car_step_hooks hooks;
    for (int period = 0; period < 1000; ++period) hooks.update_car_speeds();  // 4 s
    EXPECT_NEAR(car_states[0].odometer, 90.0f * 4.0f / 3600.0f, 1e-5f);
    EXPECT_EQ(car_states[1].odometer, 0.0f);
    EXPECT_NEAR(car_states[2].speedometer, 60.0f, 1e-3f);
    EXPECT_FLOAT_EQ(car_states[2].speed, 5.0f);
    EXPECT_NEAR(car_states[2].odometer, 60.0f * 4.0f / 3600.0f, 1e-5f);
    car_states = {};
}

}  // namespace
}  // namespace tvl
