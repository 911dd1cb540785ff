/*
 * Finds the road under a wheel and the push it gives a body corner. Both queries turn a world
 * point into a road point, walk the block's tree from a cached node and pick a polygon near the
 * leaf reached. The wheel query keeps the new node for its next walk and fills the wheel's surface
 * fields; the corner query borrows the same node through a local copy and writes a force only on
 * contact.
 */
#include "games/ostrel/race/road_contact.h"

#include "runtime/car_contact.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_corner_force.h"
#include "runtime/road/road_walk.h"

namespace tvl {

namespace {

constexpr matrix3 identity_frame{1, 0, 0, 0, 1, 0, 0, 0, 1};

// The polygon under p, walking from `node`; -1 when there is none.
road_pick find_polygon(const road_block& block, const vector3& p, std::int32_t& node) {
    road_point q;
    if (!to_road_point(p, q)) return {};
    const std::int32_t leaf = walk_road_tree(block, node, q, node);
    if (leaf >= 0) return {};
    return pick_road_polygon(block, leaf, q, wheel_reach_units, false);
}

}  // namespace

std::int32_t query_wheel_surface(const road_block* block, car_state& car, const vector3& p, vector3& coordinates,
                                 matrix3& frame, std::size_t wheel) {
    road_pick pick;
    if (block != nullptr) pick = find_polygon(*block, p, car.road_node[wheel]);
    const road_polygon* polygon =
        pick.polygon >= 0 ? &block->polygons[static_cast<std::size_t>(pick.polygon)] : nullptr;
    if (polygon == nullptr || polygon->kind() == road_soft_kind) {
        car.surface_type[wheel] = 1;
        car.surface_kind[wheel] = 1;
        car.surface_param[wheel] = 0;
        car.surface_value[wheel] = 0;
        car.surface_id[wheel] = 0;
        // Height counts positive below the surface, so a hub at z 3 reads -197 and hangs far clear
        // of any contact.
        coordinates = {p[0], p[1], p[2] - missing_road_depth};
        frame = identity_frame;
        return 1;
    }
    road_surface_frame(*block, *polygon, p, frame, coordinates);
    const std::uint32_t word = polygon->surface_word;
    car.surface_type[wheel] = static_cast<std::int32_t>(word & road_kind_mask);
    // The kind, parameter and value are packed side by side: the word 0x00120340 gives kind 4,
    // parameter 3 and value 18.
    car.surface_kind[wheel] = static_cast<std::int16_t>(word >> 4 & 0xF);
    car.surface_param[wheel] = static_cast<std::int16_t>(word >> 8 & 0xF);
    car.surface_value[wheel] = static_cast<std::uint16_t>(word >> 16);
    car.surface_id[wheel] = polygon->surface_code;
    return car.surface_type[wheel];
}

void compute_corner_contact(const road_block* block, car_state& car, const vector3& p, const vector3& v,
                            std::size_t corner) {
    if (block == nullptr) return;
    std::int32_t node = car.road_node[corner];
    const road_pick pick = find_polygon(*block, p, node);
    if (pick.polygon < 0 || pick.height < corner_height_floor) return;
    const road_polygon& polygon = block->polygons[static_cast<std::size_t>(pick.polygon)];
    matrix3 frame;
    vector3 coordinates;
    flat_road_surface(*block, polygon, p, frame, coordinates);
    const float depth = coordinates[2];
    // Written as a negated comparison so that a NaN depth also leaves the stored force alone.
    if (!(depth > -corner_contact_margin)) return;
    const vector3 local = into_frame(frame, v);
    const vector3 force =
        road_corner_force(depth, local, polygon.kind() == road_soft_kind, car.weight, car.mass, car.inv_dt);
    // The force is computed along the surface axes, so it goes out to world axes first and then
    // into the body's.
    car.corner_force[corner] = into_frame(car.orientation.matrix, out_of_frame(frame, force));
}

}  // namespace tvl
