/*
 * Runs one car's contact step: the surfaces under the four body corners, then those under the four
 * wheels, then the other cars. The corners come first because their classes decide the skip flag
 * handed to the wheel probes. The wheel probes then replace the surface types that the next call
 * reads as its starting state. The crash test looks at both sets of classes and so follows both
 * loops.
 */
#include "games/vennix/race/car_collision.h"

#include <algorithm>

#include "games/vennix/race/race_services.h"
#include "runtime/car_contact.h"
#include "runtime/car_physics/car_pose.h"
#include "runtime/car_physics/wheel_suspension.h"
#include "runtime/race_globals.h"
#include "runtime/road/collision_instance.h"
#include "runtime/road/collision_queries.h"
#include "runtime/road/road_corner_force.h"
#include "runtime/vector_ops.h"

namespace tvl {

namespace {

constexpr std::int32_t soft_class = 5;
constexpr std::int32_t no_contact_class = 6;
constexpr std::int32_t crash_class = 3;

// Moving objects' instances decide for this car whether they take part and
// move their boxes along. The others keep the `active` byte they were bound
// with: writing it here would race the main thread's queries.
void filter_instances(const car_state& car) {
    for (collision_instance* c = collision_instances().active(); c != nullptr; c = c->next)
        if (c->filter != nullptr) c->active = c->filter(car, c->filter_data, *c) ? 1 : 0;
}

// A point without contact is grouped with the soft class, so only the remaining classes count as
// hard.
bool soft_or_clear(std::int32_t type) { return type == soft_class || type == no_contact_class; }

void test_other_cars(car_state& car, std::span<car_state> cars) {
    const std::uint16_t mode = race_globals.game_mode.load();
    // Masking out the bit of value 2 makes one comparison cover modes 12 and 14, which have no
    // car-to-car contacts.
    if ((mode & ~2u) == 12u || car.collisions_on == 0) return;
    for (car_state& other : cars) {
        if (&other == &car || other.joined == 0 || other.collisions_on == 0 || !bounding_spheres_meet(car, other))
            continue;
        resolve_corner_contacts(car, other, second_game_contact);
    }
}

}  // namespace

void vennix_step_car_collision(car_state& car, std::span<car_state> cars) {
    filter_instances(car);
    // Taken before the wheel loop overwrites surface_type, so it tells how the wheels stood on
    // entry.
    const bool soft_before = std::all_of(car.surface_type.begin(), car.surface_type.end(), soft_or_clear);

    car.contact_force = {};
    car.corner_force = {};
    car.push_vector = {};

    const matrix3& m = car.orientation.matrix;
    std::array<std::int32_t, 4> corner_class{};
    for (std::size_t i = 0; i < 4; ++i) {
        // A corner moves with the car plus the turn's share, angular velocity crossed with the
        // corner's offset. The sum is made in the car's frame and then turned into world axes.
        const vector3 spin = cross(car.ang_vel, car.body_corner[i]);
        const vector3 world_velocity = out_of_frame(
            m, {car.velocity[0] + spin[0], car.velocity[1] + spin[1], car.velocity[2] + spin[2]});
        vector3 contact{};
        matrix3 frame{};
        vector3 push{};
        surface_info info;
        // Stands until a contact passes the tests below, so a skipped corner counts as clear.
        corner_class[i] = no_contact_class;
        if (!find_best_contact(car.corner_world[i], car.collision_slot[i], contact, frame, push, info,
                               contact_scope::with_moving))
            continue;
        const float depth = contact[2];
        // The negated comparison also skips a NaN depth.
        if (!(depth > -corner_contact_margin)) continue;
        const auto surface_class = static_cast<std::int32_t>(info.word & 0xFu);
        corner_class[i] = surface_class;
        // Taking off the contact's push leaves no relative velocity for a corner that moves along
        // with it.
        const vector3 relative{world_velocity[0] - push[0], world_velocity[1] - push[1], world_velocity[2] - push[2]};
        const vector3 local = into_frame(frame, relative);
        const vector3 f = road_corner_force(depth, local, surface_class == soft_class, car.weight, car.mass, car.inv_dt);
        // The force is computed in the contact's frame and goes through world axes into the car's
        // frame.
        car.corner_force[i] = into_frame(m, out_of_frame(frame, f));
    }

    const bool hard_corner = std::any_of(corner_class.begin(), corner_class.end(),
                                         [](std::int32_t c) { return !soft_or_clear(c); });
    const std::uint8_t skip = hard_corner && soft_before ? 1 : 0;

    for (std::size_t j = 0; j < 4; ++j) {
        vector3 contact{};
        std::int32_t surface_class = 0;
        surface_record& surface = car.surface[j];
        probe_wheel_contact(car, static_cast<std::int32_t>(j), skip, car.wheel_world[j], contact, surface_class,
                            surface.frame, contact_scope::with_moving);
        pack_surface_frame(surface);
        car.surface_type[j] = surface_class;

        update_wheel_suspension(car, j, contact[2]);
    }

    // Immunity covers player slot 0 only and stops just the crash mark; the forces and suspension
    // above still apply.
    const bool immune = vennix_flags.crash_immunity.load() != 0 && car.player_slot == 0;
    if (car.crashed == 0 && car.car_status == -1 && !immune) {
        const bool on_crash_surface =
            std::any_of(car.surface_type.begin(), car.surface_type.end(), [](std::int32_t t) { return t == crash_class; }) ||
            std::any_of(corner_class.begin(), corner_class.end(), [](std::int32_t c) { return c == crash_class; });
        if (on_crash_surface) car.crashed = crashed_on_surface;
    }

    test_other_cars(car, cars);
}

void vennix_step_car_collision(car_state& car) {
    vennix_step_car_collision(car, std::span<car_state>(car_states.data(), race_cars_used));
}

}  // namespace tvl
