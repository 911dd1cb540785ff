#include "games/ostrel/race/car_collision_step.h"

#include <algorithm>

#include "games/ostrel/race/car_contact.h"
#include "games/ostrel/race/road_contact.h"
#include "runtime/car_contact.h"
#include "runtime/car_physics/car_pose.h"
#include "runtime/road/road_block.h"

namespace tvl {

namespace {

// Not touching: a wheel above the road.
constexpr std::int32_t wheel_in_air = 6;

vector3 cross(const vector3& a, const vector3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace

void step_car_collision(car_state& car, std::span<car_state> cars, const road_block* block) {
    car.contact_force = {};
    car.corner_force = {};
    for (std::size_t i = 0; i < 4; ++i) {
        surface_record& surface = car.surface[i];
        vector3 coordinates;
        query_wheel_surface(block, car, car.wheel_world[i], coordinates, surface.frame, i);
        pack_surface_frame(surface);

        const vector3 spin = cross(car.ang_vel, car.body_corner[i]);
        const vector3 body_velocity{car.velocity[0] + spin[0], car.velocity[1] + spin[1], car.velocity[2] + spin[2]};
        compute_corner_contact(block, car, car.corner_world[i], out_of_frame(car.orientation.matrix, body_velocity),
                               i);

        const float c = car.compression_pos[i] + coordinates[2];
        const float old_neg = car.compression_neg[i];
        car.compression_neg[i] = -c;
        car.compression[i] = std::clamp(c, -compression_limit, compression_limit);
        car.compression_pos[i] = std::max(c, 0.0f);
        if (c < 0.0f) {
            car.surface_type[i] = wheel_in_air;
            car.surface_kind[i] = wheel_in_air;
        }
        car.compression_rate[i] =
            std::clamp((car.compression_neg[i] - old_neg) * car.inv_dt, -compression_rate_limit, compression_rate_limit);
    }
    if (car.collisions_on != 0 && car.speed * car.speed <= car_contact_speed_squared) test_car_contacts(car, cars);
}

void step_car_collision(car_state& car) {
    step_car_collision(car, std::span<car_state>(car_states.data(), race_cars_used), current_road_block());
}

}  // namespace tvl
