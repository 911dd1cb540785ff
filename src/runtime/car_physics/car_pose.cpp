/*
 * Moves a car's pose through the world and puts it back to a known start. A step carries the body
 * velocity into world axes, advances position and orientation there, then brings the velocity back
 * into the turned body axes. Wheel hubs and body corners derive from the matrix and position, so
 * they are placed again after either changes. A reset runs in two halves, motion first, then
 * controls, contacts and the spawn pose.
 */
#include "runtime/car_physics/car_pose.h"

#include <cmath>

#include "runtime/car_physics/engine_torque.h"
#include "runtime/vector_ops.h"

namespace tvl {

namespace {

// The fine part of a coordinate is moved into the coarse part beyond this.
constexpr float fine_limit = 10.0f;

}  // namespace

void place_wheels_and_corners(car_state& car, bool compressed) {
    const matrix3& m = car.orientation.matrix;
    for (std::size_t i = 0; i < 4; ++i) {
        vector3 hub = car.wheel_offset[i];
        // With z pointing down, subtracting the compression raises the hub.
        if (compressed) hub[2] -= car.compression_pos[i];
        const vector3 w = out_of_frame(m, hub);
        const vector3 c = out_of_frame(m, car.body_corner[i]);
        for (std::size_t a = 0; a < 3; ++a) {
            car.wheel_world[i][a] = w[a] + car.position[a];
            car.corner_world[i][a] = c[a] + car.position[a];
        }
    }
}

void integrate_car_pose(car_state& car) {
    const float dt = car.dt;
    car.world_accel = out_of_frame(car.orientation.matrix, car.accel);
    car.world_velocity = out_of_frame(car.orientation.matrix, car.velocity);
    for (std::size_t a = 0; a < 3; ++a) {
        split_coordinate& p = car.position_split[a];
        p.fine += car.world_velocity[a] * dt;
        // A float near 10000 resolves only about 0.001, so small movements gather in the fine part
        // first. When fine goes from 9.99 to 10.01, coarse grows by 10.01 and fine restarts at 0.
        if (p.fine < -fine_limit || p.fine > fine_limit) {
            p.coarse += p.fine;
            p.fine = 0.0f;
        }
        car.position[a] = p.coarse + p.fine;
    }
    rotate_orientation({car.ang_vel[0] * dt, car.ang_vel[1] * dt, car.ang_vel[2] * dt}, car.orientation);
    // The world velocity is held through the turn. Without this line the direction of travel would
    // swing round with the body.
    car.velocity = into_frame(car.orientation.matrix, car.world_velocity);
    place_wheels_and_corners(car, true);
    car.run_time += dt;
}

void set_orientation_matrix(orientation_block& o, const matrix3& m) {
    o.matrix = m;
    // 0.5 becomes 8192, while 2.0 would be 32768 and is held at 32767.
    for (std::size_t k = 0; k < 9; ++k) o.fixed[k] = saturate_int16(static_cast<double>(m[k]) * 16384.0);
}

void pack_surface_frame(surface_record& surface) {
    for (std::size_t k = 0; k < 9; ++k)
        surface.fixed[k] = saturate_int16(static_cast<double>(surface.frame[k]) * 16384.0);
    surface.normal_z = saturate_int16(static_cast<double>(surface.frame[8]) * 16384.0);
}

// The scalar moves from slot 0 to the last slot, where the xyzw helper takes it.
matrix3 matrix_from_quaternion(const quaternion& q) { return quaternion_xyzw_to_matrix({q[1], q[2], q[3], q[0]}); }

void reset_car_motion(car_state& car) {
    car.brake_torque = {0.0f, 0.0f, 50.0f, 50.0f};
    car.dt = 0.0025f;
    car.run_time = 0.0f;
    car.airborne_time = 0.0f;
    car.next_shift_time = 0.0f;
    car.bump_level = 0;
    car.bump_level_ack = 0;
    car.engine_speed = 0.0f;
    car.force = {};
    car.torque = {};
    car.accel = {};
    car.ang_accel = {};
    car.ang_vel = {};
    car.velocity = {};
    car.drag_force = {};

    car.orientation = orientation{};
    car.orientation.renormalise_countdown = renormalise_interval;
    rotate_orientation({0.0f, 0.0f, 0.0f}, car.orientation);
}

void reset_car_controls_and_contacts(car_state& car) {
    car.steering_input = 0;
    car.clutch_input = 0;
    car.brake_input = 0;
    car.gear_request = 1;
    // Replaces the identity matrix left by reset_car_motion, so that half has to run before this
    // one.
    reset_car_pose(car);

    car.contact_force_max = {};
    car.contact_force_min = {};
    car.extra_torque = {};
    car.contact_force = {};
    car.corner_force_max = {};
    car.corner_force_min = {};
    car.corner_force = {};
    car.crashed = 0;
    car.accel_smoothed = 0.0f;
    car.launch_state = 3;
}

void reset_car_pose(car_state& car) {
    set_orientation_matrix(car.orientation, car.spawn_orientation);
    // The offset is given in body axes, so the spawn orientation must already be in place.
    const vector3 offset = out_of_frame(car.orientation.matrix, car.spawn_offset);
    for (std::size_t a = 0; a < 3; ++a) {
        car.position[a] = car.spawn_position[a] + offset[a];
        car.position_split[a] = {car.position[a], 0.0f};
    }
    car.surface_kind = {6, 6, 6, 6};
    place_wheels_and_corners(car, false);
}

}  // namespace tvl
