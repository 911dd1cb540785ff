/*
 * Runs a car's collision work for one tick: clear last tick's forces, do surface, corner and
 * suspension for each wheel, then test against other cars.
 */
#include "games/ostrel/race/car_collision_step.h"

#include "games/ostrel/race/car_contact.h"
#include "games/ostrel/race/road_contact.h"
#include "runtime/car_contact.h"
#include "runtime/car_physics/car_pose.h"
#include "runtime/car_physics/wheel_suspension.h"
#include "runtime/road/road_block.h"
#include "runtime/vector_ops.h"

namespace tvl {

void step_car_collision(car_state& car, std::span<car_state> cars, const road_block* block) {
    car.contact_force = {};
    car.corner_force = {};
    for (std::size_t i = 0; i < 4; ++i) {
        surface_record& surface = car.surface[i];
        vector3 coordinates;
        query_wheel_surface(block, car, car.wheel_world[i], coordinates, surface.frame, i);
        pack_surface_frame(surface);

        // A corner moves with the car plus its turning, angular velocity cross arm; the sum is
        // taken in body axes and turned to world axes for the contact.
        const vector3 spin = cross(car.ang_vel, car.body_corner[i]);
        const vector3 body_velocity{car.velocity[0] + spin[0], car.velocity[1] + spin[1], car.velocity[2] + spin[2]};
        compute_corner_contact(block, car, car.corner_world[i], out_of_frame(car.orientation.matrix, body_velocity),
                               i);

        // Needs the coordinates query_wheel_surface filled in above.
        update_wheel_suspension(car, i, coordinates[2]);
    }
    if (car.collisions_on != 0 && car.speed * car.speed <= car_contact_speed_squared) test_car_contacts(car, cars);
}

void step_car_collision(car_state& car) {
    step_car_collision(car, std::span<car_state>(car_states.data(), race_cars_used), current_road_block());
}

}  // namespace tvl
