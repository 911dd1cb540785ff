#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/game_math.h"
#include "runtime/road/collision_instance.h"

// The second game's ground queries over the collision instances, in the
// collision frame (first two coordinates horizontal, the third the height).
// Called at once from the simulation thread (collision step) and the main
// thread (effects): they only read shared data, and write only the wheel
// slot caches and the probed car's own fields. No allocation, lock or throw.

namespace tvl {

struct car_state;
struct road_block;

// Reach of the car's probes and the height below which nothing counts.
inline constexpr float contact_reach = 3.0f;
inline constexpr float no_contact_height = -10000.0f;
// Where a wheel without ground is taken to touch: this far below its probe.
inline constexpr float missing_ground_depth = 24000.0f;

// The road under point p of a block: the tree walk from the cached node (or
// the root), the polygon of the leaf with the greatest height below `reach`
// (class 5 passed over when info.skip_soft is 1), its surface frame and the
// height of p along its normal. Stores the walk's last node in the cache.
// Sets info.word and info.value when found.
bool query_road_surface(const road_block& block, std::atomic<std::int32_t>* cache, const vector3& p, matrix3& frame,
                        float& height, surface_info& info, float reach);
// The same as an instance's surface query; `data` is the road block.
bool query_road_block(const void* data, std::atomic<std::int32_t>* cache, const vector3& p, matrix3& frame,
                      float& height, surface_info& info, float reach);

// Whether p lies in the instance's box grown by `margin` (per axis x scale
// when scaled). `local` gets p in the instance's local (scaled) frame. When
// a face normal or depth is asked for, the nearest face the point lies
// within on the other two axes is chosen; without one there is no contact.
// The normal points into the box, the depth is capped at the margin.
bool test_box_contact(const collision_instance& instance, const vector3& p, float margin, vector3& local,
                      vector3* face_normal, float* depth);

// Which instances a query asks: the fixed ones only, or also those of moving
// objects, which only a caller holding the game mutex may read (the
// collision step, after it has run their contact filters for its car).
enum class contact_scope : std::uint8_t { fixed, with_moving };

// Asks every active instance whose box (margin 3) holds p; the first with
// the greatest height (or box depth) above -10000 wins. Gives the contact
// point (0, 0, height), the winner's frame in world axes, its push (zero
// without a response) and its surface info. `slot` < 0 or beyond 31 queries
// without a cache.
bool find_best_contact(const vector3& p, std::int32_t slot, vector3& contact, matrix3& frame, vector3& push,
                       surface_info& info, contact_scope scope = contact_scope::fixed);

// find_best_contact for wheel `wheel` of a car through its collision slot:
// the push goes to the wheel's push_vector and the surface fields of the
// wheel are set. Without ground: class 1, kind 1, the rest 0, the contact
// 24000 below p and an identity frame.
bool probe_wheel_contact(car_state& car, std::int32_t wheel, std::uint8_t skip, const vector3& p, vector3& contact,
                         std::int32_t& surface_class, matrix3& frame, contact_scope scope = contact_scope::fixed);

// Makes an instance answer with a road block's surface (in the instance's
// local frame): the road query over the block, a box that always passes,
// the road's surface word. Its place is the caller's to set.
void set_road_block_query(collision_instance& instance, const road_block& block);

// Gives every loaded road block without one a collision instance (while any
// is free), publishes the current road block (the first whose centre-line
// range is usable) and hands the race cars' wheels their cache slots.
void bind_road_collision();

}  // namespace tvl
