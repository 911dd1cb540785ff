/*
 * Connects moving dobs with the car collision step. The instance filter brings the dob's motion up
 * to date, rejects cars out of reach and places the instance; the response then gives the surface
 * velocity at the contact point. Sound positions are worked out separately. Dob transforms stay in
 * world axes, so values are converted on their way to or from collision axes.
 */
#include "games/vennix/world/dob_contacts.h"

#include <cmath>

#include "assets/object_tree.h"
#include "games/vennix/world/dob_motion.h"
#include "games/vennix/world/dob_pools.h"
#include "games/vennix/world/dob_transform.h"
#include "runtime/car_state.h"
#include "runtime/road/collision_instance.h"
#include "runtime/vector_ops.h"

namespace tvl {

namespace {

// Rates are per tick; velocities per second.
constexpr float rate_per_second = 100000.0f;
// A spinning dob's sound moves out along the offset axis beyond this.
constexpr float sound_offset_reach = 2.0f;

}  // namespace

bool dob_contact_test(const car_state& car, dob& d, dob_transform& out) {
    // The motion runs before either rejection, so the dob keeps moving even when this car cannot
    // touch it.
    if (d.active != 0 && d.motion != dob_motion::none) run_dob_motion(d);
    if (car.collisions_on == 0 && d.collision != 1) return false;
    // The conversion works on the copy; the dob's own transform must stay in world axes.
    out = d.transform;
    convert_axes(out, dob_axes::collision);
    const vector3 delta{car.view_position[0] - out.position[0], car.view_position[1] - out.position[1],
                        car.view_position[2] - out.position[2]};
    return dot(delta, delta) <= d.reach_squared;
}

void dob_surface_velocity(const dob& d, const vector3& point, vector3& velocity) {
    velocity = {0.0f, 0.0f, 0.0f};
    // Motion rates are per tick, and 100000 ticks make a second.
    const float rate = motion_rate(d) * rate_per_second;
    if (rate == 0.0f) return;
    const std::size_t axis = d.ramp.axis < 3 ? d.ramp.axis : 0;
    const vector3 row = d.transform.row(axis);
    vector3 world{};
    if (d.motion == dob_motion::follow) {
        world = {rate * row[0], rate * row[1], rate * row[2]};
    } else {
        // The turn's velocity worked out in world axes, where the rows are,
        // and only then given in collision axes.
        const vector3 p = collision_to_world(point);
        const vector3 offset{p[0] - d.transform.position[0], p[1] - d.transform.position[1],
                             p[2] - d.transform.position[2]};
        // The turn rate along the axis row crossed with the offset from the dob's position: a
        // point twice as far out moves twice as fast.
        world = cross({rate * row[0], rate * row[1], rate * row[2]}, offset);
    }
    velocity = world_to_collision(world);
}

bool dob_sound_source(const dob& d, vector3& position) {
    if (d.collision != 0) {
        if (d.node < 0 || d.node >= object_tree_capacity) return false;
        const auto& t = dob_scene().node(d.node).transform[3];
        position = {t[0], t[1], t[2]};
        return true;
    }
    position = d.transform.position;
    if (d.motion != dob_motion::spin) return true;
    const vector3& c = d.transform.centre_offset;
    std::size_t largest = 0;
    // Picks the axis on which the centre lies furthest out. An offset of {5, 0, 1} puts the sound
    // 5 along row 0, following the turn; with {1.5, 0, 1} it stays at the dob's position.
    for (std::size_t k = 1; k < 3; ++k)
        if (std::fabs(c[k]) > std::fabs(c[largest])) largest = k;
    if (std::fabs(c[largest]) > sound_offset_reach) {
        const vector3 row = d.transform.row(largest);
        for (std::size_t k = 0; k < 3; ++k) position[k] += c[largest] * row[k];
    }
    return true;
}

bool dob_instance_filter(const car_state& car, void* data, collision_instance& instance) {
    dob_transform t;
    if (!dob_contact_test(car, *static_cast<dob*>(data), t)) return false;
    if (instance.query != nullptr)
        set_instance_place(instance, t);  // a road surface keeps its always-passing box
    else
        set_instance_box(instance, t);
    return true;
}

void dob_instance_response(void* data, const vector3& point, vector3& push) {
    // The push is overwritten, not added to: it becomes zero for a dob that is not moving.
    dob_surface_velocity(*static_cast<const dob*>(data), point, push);
}

}  // namespace tvl
