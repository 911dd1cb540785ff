/*
 * Finds body corners of one car inside another's box and turns each into a force and impact damage
 * on the stepped car, the only one changed. The corner test moves corners between the drawn frames
 * and hands each hit to the response, which either pushes overlapping cars apart or answers the
 * closing velocity. The damage is then raised from the resulting force, so the force must be
 * stored first.
 */
#include "runtime/car_contact.h"

#include <algorithm>
#include <cmath>

#include "runtime/car_damage_bits.h"

namespace tvl {

namespace {

constexpr float box_top = -5.0f;
constexpr float box_bottom = 1.0f;
constexpr float coinciding_squared = 1e-4f;

}  // namespace

car_body_box body_box_of(const car_state& car) {
    // Corner 0 supplies both the front and the half width and corner 2 the rear, so the box is
    // taken as symmetric about the car's length.
    return {car.body_corner[0][0], car.body_corner[2][0], car.body_corner[0][1]};
}

bool point_in_car_box(const car_body_box& box, const vector3& p) {
    return p[0] >= box.rear && p[0] <= box.front && p[1] >= -box.half_width && p[1] <= box.half_width &&
           p[2] >= box_top && p[2] <= box_bottom;
}

bool bounding_spheres_meet(const car_state& a, const car_state& b) {
    float distance_squared = 0.0f;
    for (std::size_t i = 0; i < 3; ++i) {
        const float d = a.view_position[i] - b.view_position[i];
        distance_squared += d * d;
    }
    const float reach = a.bounding_radius + b.bounding_radius;
    // Written as a negated comparison so that touching spheres count as meeting, and so does a NaN
    // distance.
    return !(distance_squared > reach * reach);
}

vector3 corner_in_frame_of(const car_state& car, std::size_t corner, const car_state& box_owner) {
    const vector3 world = out_of_frame(car.view_orientation, car.body_corner[corner]);
    vector3 d;
    // The position difference is added in world axes, between the two rotations; the corner offset
    // must have left its own car's frame by then.
    for (std::size_t i = 0; i < 3; ++i) d[i] = world[i] + car.view_position[i] - box_owner.view_position[i];
    return into_frame(box_owner.view_orientation, d);
}

vector3 offset_in_box(const car_state& intruder, const car_state& box_owner) {
    vector3 d;
    for (std::size_t i = 0; i < 3; ++i) d[i] = intruder.view_position[i] - box_owner.view_position[i];
    return into_frame(box_owner.view_orientation, d);
}

bool inside_footprint(const car_body_box& box, const vector3& r) {
    // Edges are excluded here, unlike in point_in_car_box, and height is not looked at.
    return r[0] > box.rear && r[0] < box.front && r[1] > -box.half_width && r[1] < box.half_width;
}

vector3 overlap_push(const car_state& stepped, const car_state& other, const vector3& separation) {
    const float length_squared =
        separation[0] * separation[0] + separation[1] * separation[1] + separation[2] * separation[2];
    if (length_squared < coinciding_squared) {
        // Cars on one spot part sideways, each its own way.
        const float side = stepped.participant_slot > other.participant_slot ? 1.0f : -1.0f;
        return {0.0f, side * car_overlap_push, 0.0f};
    }
    const float scale = car_overlap_push / std::sqrt(length_squared);
    return {separation[0] * scale, separation[1] * scale, separation[2] * scale};
}

float push_from_side(float value, float corner) {
    // With a corner at y = 2, a value of -3000 or 12000 becomes -8000, while -12000 stays. A
    // corner at exactly 0 has no side, so the value passes unchanged.
    if (corner > 0.0f) return std::min(value, -car_touch_push);
    if (corner < 0.0f) return std::max(value, car_touch_push);
    return value;
}

void raise_impact_damage(std::uint32_t& damage, const vector3& f) {
    const float magnitude_squared = f[0] * f[0] + f[1] * f[1] + f[2] * f[2];
    std::uint32_t level = 0;
    if (magnitude_squared >= heavy_impact_squared)
        level = 2;
    else if (magnitude_squared >= light_impact_squared)
        level = 1;
    else
        return;
    int zone = 0;
    // z points down, so only a force pressing down harder than it pushes along x or y hits the
    // roof. Otherwise the signs pick zones 0 to 3: a forward push to the right gives 3.
    if (std::fabs(f[0]) < f[2] && std::fabs(f[1]) < f[2])
        zone = car_damage::roof_zone;
    else if (f[0] > 0.0f)
        zone = 2 + (f[1] > 0.0f ? 1 : 0);
    else
        zone = f[1] > 0.0f ? 1 : 0;
    if (car_damage::zone_level(damage, zone) < level) damage = car_damage::with_zone_level(damage, zone, level);
}

vector3 separation_of(const car_state& stepped, const car_state& other) {
    return {stepped.view_position[0] - other.view_position[0], stepped.view_position[1] - other.view_position[1],
            stepped.view_position[2] - other.view_position[2]};
}

void resolve_car_contact(car_state& stepped, const car_state& intruder, const car_state& box_owner,
                         const vector3& separation, float corner_x, float corner_y, const car_contact_rules& rules) {
    // The roles are told apart by address, so `stepped` must be the same object as one of the two,
    // not a copy.
    const car_state& other = &stepped == &intruder ? box_owner : intruder;
    const car_body_box box = body_box_of(box_owner);
    const vector3 r = offset_in_box(intruder, box_owner);
    if (inside_footprint(box, r)) {
        stepped.contact_force = into_frame(stepped.orientation.matrix, overlap_push(stepped, other, separation));
        raise_impact_damage(stepped.damage, stepped.contact_force);
        return;
    }
    vector3 closing;
    for (std::size_t i = 0; i < 3; ++i) closing[i] = intruder.snapshot_velocity[i] - box_owner.snapshot_velocity[i];
    closing = into_frame(box_owner.view_orientation, closing);
    // These test the intruder's centre, not its corner. At most one can hold here, since both
    // together returned above; the axis whose test holds gets no closing push, so cars side by
    // side are not shoved lengthwise.
    const bool within_length = r[0] > box.rear && r[0] < box.front;
    const bool within_width = r[1] > -box.half_width && r[1] < box.half_width;
    float y = within_width ? 0.0f : push_from_side(closing[1] * car_contact_stiffness, corner_y);
    if (rules.depth_spring && within_length) {
        // e is negative for a corner inside the right side, and e * |e| squares the depth but
        // keeps that sign. With a half width of 3, a corner at 2 gives -20000, which replaces a y
        // of -8000; one at 2.5 gives -5000 and leaves it. The stronger push wins; they are not
        // summed.
        const float e = corner_y - (corner_y > 0.0f ? box.half_width : -box.half_width);
        const float spring = e * std::fabs(e) * car_depth_spring;
        y = corner_y > 0.0f ? std::min(y, spring) : std::max(y, spring);
    }
    const vector3 force{
        within_length ? 0.0f : push_from_side(closing[0] * car_contact_stiffness, corner_x),
        y,
        closing[2] * car_contact_stiffness,
    };
    vector3 own = force;
    // `force` acts on the box owner in its own frame; an intruder gets the opposite force, which
    // has to pass through world axes to reach its frame.
    if (&stepped != &box_owner) {
        const vector3 world = out_of_frame(box_owner.view_orientation, {-force[0], -force[1], -force[2]});
        own = into_frame(rules.add_up ? stepped.view_orientation : stepped.orientation.matrix, world);
    }
    if (rules.add_up) {
        for (std::size_t i = 0; i < 3; ++i) stepped.contact_force[i] += own[i];
    } else {
        stepped.contact_force = own;
    }
    // With add_up this judges the running sum, so two pushes of 25000 in one direction reach level
    // 1 though neither would alone.
    raise_impact_damage(stepped.damage, stepped.contact_force);
}

bool resolve_corner_contacts(car_state& stepped, const car_state& other, const car_contact_rules& rules) {
    bool touched = false;
    // The corners of `intruder` in `box_owner`'s box; true when the test ends.
    const auto scan = [&](const car_state& intruder, const car_state& box_owner) {
        const car_body_box box = body_box_of(box_owner);
        for (std::size_t i = 0; i < 4; ++i) {
            const vector3 corner = corner_in_frame_of(intruder, i, box_owner);
            if (!point_in_car_box(box, corner)) continue;
            // The separation stays stepped minus other in both scans, because the push always acts
            // on the stepped car; only the box roles swap.
            resolve_car_contact(stepped, intruder, box_owner, separation_of(stepped, other), corner[0], corner[1],
                                rules);
            touched = true;
            if (rules.first_hit_only) return true;
        }
        return false;
    };
    // A scan returns true only under first_hit_only, which skips the second scan; otherwise both
    // run and `touched` carries the answer.
    return scan(stepped, other) || scan(other, stepped) || touched;
}

}  // namespace tvl
