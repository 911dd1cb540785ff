#include "games/ostrel/race/car_contact.h"

#include <cmath>

#include "runtime/car_contact.h"

namespace tvl {

namespace {

bool takes_part(const car_state& car) {
    return car.joined != 0 && car.collisions_on != 0 && !(car.speed * car.speed > car_contact_speed_squared);
}

vector3 separation_of(const car_state& stepped, const car_state& other) {
    return {stepped.view_position[0] - other.view_position[0], stepped.view_position[1] - other.view_position[1],
            stepped.view_position[2] - other.view_position[2]};
}

}  // namespace

bool test_car_contacts(car_state& stepped, std::span<car_state> cars) {
    for (const car_state& other : cars) {
        if (&other == &stepped || !takes_part(other) || !bounding_spheres_meet(stepped, other)) continue;
        const car_body_box other_box = body_box_of(other);
        for (std::size_t i = 0; i < 4; ++i) {
            const vector3 corner = corner_in_frame_of(stepped, i, other);
            if (point_in_car_box(other_box, corner)) {
                resolve_car_contact(stepped, stepped, other, separation_of(stepped, other), corner[0], corner[1]);
                return true;
            }
        }
        const car_body_box own_box = body_box_of(stepped);
        for (std::size_t i = 0; i < 4; ++i) {
            const vector3 corner = corner_in_frame_of(other, i, stepped);
            if (point_in_car_box(own_box, corner)) {
                resolve_car_contact(stepped, other, stepped, separation_of(stepped, other), corner[0], corner[1]);
                return true;
            }
        }
    }
    return false;
}

void resolve_car_contact(car_state& stepped, const car_state& intruder, const car_state& box_owner,
                         const vector3& separation, float corner_x, float corner_y) {
    const car_state& other = &stepped == &intruder ? box_owner : intruder;
    const car_body_box box = body_box_of(box_owner);
    const vector3 r = offset_in_box(intruder, box_owner);
    if (inside_footprint(box, r)) {
        stepped.contact_force = into_frame(stepped.orientation.matrix, overlap_push(stepped, other, separation));
    } else {
        vector3 closing;
        for (std::size_t i = 0; i < 3; ++i)
            closing[i] = intruder.snapshot_velocity[i] - box_owner.snapshot_velocity[i];
        closing = into_frame(box_owner.view_orientation, closing);
        const bool within_length = r[0] > box.rear && r[0] < box.front;
        const bool within_width = r[1] > -box.half_width && r[1] < box.half_width;
        const vector3 force{
            within_length ? 0.0f : push_from_side(closing[0] * car_contact_stiffness, corner_x),
            within_width ? 0.0f : push_from_side(closing[1] * car_contact_stiffness, corner_y),
            closing[2] * car_contact_stiffness,
        };
        if (&stepped == &box_owner) {
            stepped.contact_force = force;
        } else {
            const vector3 world = out_of_frame(box_owner.view_orientation, {-force[0], -force[1], -force[2]});
            stepped.contact_force = into_frame(stepped.orientation.matrix, world);
        }
    }
    raise_impact_damage(stepped.damage, stepped.contact_force);
}

}  // namespace tvl
