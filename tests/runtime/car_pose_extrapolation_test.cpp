// Both games' drawn poses between two simulation steps: a car run here goes
// on by its velocity and spin from its last step, another cabinet's car by
// the game's flight from its last snapshot; cars not in the race are left.
#include <gtest/gtest.h>

#include "runtime/car_pose_extrapolation.h"

namespace tvl {
namespace {

float flown_for = -1.0f;
void note_flight(car_state& car, float seconds) {
    flown_for = seconds;
    car.view_position = {7.0f, 7.0f, 7.0f};
}

TEST(car_pose_extrapolation, cars_run_here_go_on_by_their_motion_and_the_others_fly_from_their_snapshot) {
    car_states = {};
    car_state& own = car_states[0];
    own.joined = 1;
    own.rate = 1.0f;
    own.last_tick_time = 1000;
    own.position = {1, 2, 3};
    own.world_velocity = {10, 0, -20};
    own.orientation.matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    own.compression_neg = {0.1f, 0.1f, 0.1f, 0.1f};
    own.compression_rate = {2.0f, 0.0f, 0.0f, 0.0f};
    car_state& remote = car_states[3];
    remote.joined = 1;
    remote.snapshot_time = 1000;
    remote.snapshot_rate = 2.0f;
    remote.snapshot_compression_neg = {0.5f, 0.5f, 0.5f, 0.5f};
    remote.snapshot_compression_rate = {1.0f, 1.0f, 1.0f, 1.0f};
    car_state& absent = car_states[4];
    absent.position = {9, 9, 9};

    extrapolate_joined_cars(1000 + 5000, note_flight);  // 50 ms later

    EXPECT_FLOAT_EQ(own.view_position[0], 1.5f);
    EXPECT_FLOAT_EQ(own.view_position[2], 2.0f);
    EXPECT_EQ(own.view_velocity, own.world_velocity);
    EXPECT_EQ(own.view_orientation, own.orientation.matrix);
    EXPECT_FLOAT_EQ(own.view_compression_offset[0], 0.2f);
    // The other cabinet's car: its rate doubles the 50 ms.
    EXPECT_FLOAT_EQ(flown_for, 0.1f);
    EXPECT_EQ(remote.view_position, (vector3{7.0f, 7.0f, 7.0f}));
    EXPECT_FLOAT_EQ(remote.view_compression_offset[1], 0.6f);
    EXPECT_EQ(absent.view_position, (vector3{}));

    // A spinning car's drawn orientation turns; its own stays.
    own.ang_vel = {0.0f, 0.0f, 2.0f};
    extrapolate_joined_cars(1000 + 5000, note_flight);
    EXPECT_NE(own.view_orientation, own.orientation.matrix);
    EXPECT_EQ(own.orientation.matrix, (matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    car_states = {};
}

}  // namespace
}  // namespace tvl
