#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/car_state.h"
#include "runtime/game_math.h"
#include "runtime/vector_ops.h"

// The rules of car-to-car contact both games' collision steps share: body
// boxes of the drawn poses, the push apart of cars that sit inside each
// other, the least push of a touch and the impact damage it leaves.

namespace tvl {

// Pushes of car-to-car contact.
inline constexpr float car_overlap_push = 100000.0f;    // deep overlap, along the separation
inline constexpr float car_contact_stiffness = 4000.0f;  // per ft/s of closing speed
inline constexpr float car_touch_push = 8000.0f;         // least push away from the side touched
// Squared contact forces that raise a zone's impact level to 2 and to 1.
inline constexpr float heavy_impact_squared = 2.4025e10f;  // 155000^2
inline constexpr float light_impact_squared = 1.6e9f;      // 40000^2
// The contact tests are skipped for cars faster than 300 ft/s.
inline constexpr float car_contact_speed_squared = 90000.0f;

// A car's body box in its own frame, from its body corners.
struct car_body_box {
    float front;       // x of the front corners
    float rear;        // x of the rear corners (negative)
    float half_width;  // y of the right corners
};
car_body_box body_box_of(const car_state& car);

// Whether a point in a car's frame lies in its box, edges included: within
// its length and width, from 5 ft above the centre of mass to 1 ft below it
// (z down). Two equal cars on one spot touch at their corners.
bool point_in_car_box(const car_body_box& box, const vector3& local);

// Whether two cars' bounding spheres around their drawn positions meet.
bool bounding_spheres_meet(const car_state& a, const car_state& b);

// Body corner `corner` of `car` (its drawn pose) in the frame of `box_owner`
// (its drawn pose).
vector3 corner_in_frame_of(const car_state& car, std::size_t corner, const car_state& box_owner);

// The drawn position of `intruder` relative to `box_owner`, in the box
// owner's frame.
vector3 offset_in_box(const car_state& intruder, const car_state& box_owner);
// Whether that offset lies within the box owner's footprint (deep overlap).
bool inside_footprint(const car_body_box& box, const vector3& offset);

// The push of a deep overlap on `stepped` in world axes: 100000 along the
// separation (stepped car's drawn position minus the other's), or sideways
// by participant slot when the two positions coincide.
vector3 overlap_push(const car_state& stepped, const car_state& other, const vector3& separation);

// A velocity push along one axis made at least 8000 away from the side the
// corner touched (corner coordinate > 0: at most -8000; < 0: at least 8000).
float push_from_side(float value, float corner);

// Raises the impact level of the zone a contact force hits: level 2 from
// 155000, 1 from 40000; a zone's level never drops.
void raise_impact_damage(std::uint32_t& damage, const vector3& force);

// The stepped car's drawn position minus the other's (world frame).
vector3 separation_of(const car_state& stepped, const car_state& other);

// Where the two games' contact responses part ways.
struct car_contact_rules {
    bool first_hit_only;  // one contact a tick: the first corner found ends the test
    bool depth_spring;    // a corner within the box's length is also pushed out across its width
    bool add_up;          // forces of one tick add up; the intruder turns its share with its drawn pose
};
inline constexpr car_contact_rules first_game_contact{true, false, false};
inline constexpr car_contact_rules second_game_contact{false, true, true};
// The spring across the box: (depth past the side)^2 x this, signed.
inline constexpr float car_depth_spring = 20000.0f;

// The contact force on `stepped` (one of `intruder` and `box_owner`) when a
// body corner of `intruder` lies in `box_owner`'s box. Cars inside each other
// get the push apart along `separation` (replacing the contact force).
// Otherwise the closing velocity (snapshots) x 4000 in the box owner's drawn
// frame, at least 8000 away from the side the corner entered, with the depth
// spring on y when the rules ask; the box owner takes it in its own frame,
// the intruder negated, through the world into its body frame (its physics
// orientation, or its drawn one where forces add up). Stored, or added with
// `add_up`; then the stepped car's impact damage is raised from the result.
// `corner_x`, `corner_y`: the corner in the box owner's frame.
void resolve_car_contact(car_state& stepped, const car_state& intruder, const car_state& box_owner,
                         const vector3& separation, float corner_x, float corner_y, const car_contact_rules& rules);

// The pair test of `stepped` against `other` (drawn poses, boxes of their
// body corners): each corner of `stepped` inside `other`'s box, then each
// corner of `other` inside `stepped`'s box, is resolved; with
// `first_hit_only` the first such corner ends the test. Returns whether a
// corner touched. The callers choose which pairs are tested.
bool resolve_corner_contacts(car_state& stepped, const car_state& other, const car_contact_rules& rules);

}  // namespace tvl
