/*
 * Answers what a wheel or body corner touches at a world point. Each active instance first tests
 * its grown box, which also yields the point in local coordinates; a plain box then reports its
 * nearest face, while an instance with a query runs it on the local point and has the frame turned
 * back to world axes. The greatest height wins and its result goes to the caller or into the car's
 * wheel fields. Binding must run after the road blocks are loaded and before the cars probe, since
 * it creates the road's instances and the wheels' cache slots.
 */
#include "runtime/road/collision_queries.h"

#include <cmath>

#include "runtime/car_state.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_walk.h"
#include "runtime/vector_ops.h"

namespace tvl {

namespace {

constexpr float box_none = 1e8f;
constexpr float road_block_extent = 1e7f;
constexpr matrix3 identity_frame{1, 0, 0, 0, 1, 0, 0, 0, 1};

// The surface word of an instance that reports no class of its own.
constexpr std::uint32_t road_instance_surface = 5;

// Scale is applied before rotation, the reverse of the way test_box_contact brings a point in. The
// result is not normalised again, so a scaled instance can return columns that are not of unit
// length.
vector3 column_to_world(const collision_instance& c, const matrix3& frame, std::size_t column) {
    vector3 v{frame[column], frame[3 + column], frame[6 + column]};
    if (c.scaled())
        for (std::size_t i = 0; i < 3; ++i) v[i] *= c.scale[i];
    if (!c.identity()) {
        const matrix3& m = c.orientation;
        v = out_of_frame(m, v);
    }
    return v;
}

void frame_to_world(const collision_instance& c, matrix3& frame) {
    if (!c.scaled() && c.identity()) return;
    const matrix3 local = frame;
    for (std::size_t col = 0; col < 3; ++col) {
        const vector3 v = column_to_world(c, local, col);
        for (std::size_t r = 0; r < 3; ++r) frame[r * 3 + col] = v[r];
    }
}

// Null makes the query start at the root and remember nothing, so wheels beyond the 32 slots still
// get an answer.
std::atomic<std::int32_t>* cache_entry(const collision_instance& c, std::int32_t slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= wheel_slot_count) return nullptr;
    return &c.slot_cache[static_cast<std::size_t>(slot)];
}

}  // namespace

bool query_road_surface(const road_block& block, std::atomic<std::int32_t>* cache, const vector3& p, matrix3& frame,
                        float& height, surface_info& info, float reach) {
    road_point q;
    if (!to_road_point(p, q)) return false;
    const std::int32_t start = cache != nullptr ? cache->load(std::memory_order_relaxed) : 0;
    std::int32_t last = 0;
    const std::int32_t leaf = walk_road_tree(block, start, q, last);
    // Stored even when the walk finds no leaf, so the next query starts from where this one ended.
    // Relaxed order is enough because the entry carries only a node index and guards no other
    // data.
    if (cache != nullptr) cache->store(last, std::memory_order_relaxed);
    if (leaf == 0) return false;
    const road_pick pick = pick_road_polygon(block, leaf, q, to_road_units(reach), info.skip_soft == 1);
    if (pick.polygon < 0) return false;
    const road_polygon& polygon = block.polygons[static_cast<std::size_t>(pick.polygon)];
    info.word = polygon.surface_word;
    info.value = polygon.surface_code;
    vector3 coordinates;
    road_surface_frame(block, polygon, p, frame, coordinates);
    height = coordinates[2];
    return true;
}

bool query_road_block(const void* data, std::atomic<std::int32_t>* cache, const vector3& p, matrix3& frame,
                      float& height, surface_info& info, float reach) {
    return query_road_surface(*static_cast<const road_block*>(data), cache, p, frame, height, info, reach);
}

bool test_box_contact(const collision_instance& c, const vector3& p, float margin, vector3& local,
                      vector3* face_normal, float* depth) {
    vector3 d{p[0] - c.position[0], p[1] - c.position[1], p[2] - c.position[2]};
    if (!c.identity()) {
        const matrix3& m = c.orientation;
        // Multiplies by the columns of the local-to-world rotation, that is by its transpose,
        // which takes the offset from world to local axes.
        d = {m[0] * d[0] + m[3] * d[1] + m[6] * d[2], m[1] * d[0] + m[4] * d[1] + m[7] * d[2],
             m[2] * d[0] + m[5] * d[1] + m[8] * d[2]};
    }
    vector3 grow{margin, margin, margin};
    if (c.scaled())
        for (std::size_t i = 0; i < 3; ++i) {
            d[i] *= c.scale[i];
            // The margin is scaled with the point so that it keeps its world size: margin 3 at
            // scale 0.5 becomes 1.5 local units.
            grow[i] = margin * c.scale[i];
        }
    // Taken before the centre offset is subtracted, because surface queries expect the instance's
    // frame and not one centred on the box.
    local = d;
    const vector3& h = c.half_extents;
    for (std::size_t i = 0; i < 3; ++i) {
        d[i] -= c.centre_offset[i];
        // Written as a negated test so that a NaN coordinate is rejected too.
        if (!(std::fabs(d[i]) <= h[i] + grow[i])) return false;
    }
    if (face_normal == nullptr && depth == nullptr) return true;

    float best = box_none;
    int axis = -1;
    bool plus_face = false;
    for (int a = 0; a < 3; ++a) {
        const auto ia = static_cast<std::size_t>(a);
        const auto ib = static_cast<std::size_t>((a + 1) % 3);
        const auto ic = static_cast<std::size_t>((a + 2) % 3);
        // The other two axes are tested without the margin, so a point just off an edge or corner
        // passes the grown box yet finds no face.
        if (!(std::fabs(d[ib]) <= h[ib] && std::fabs(d[ic]) <= h[ic])) continue;
        // Distances run to the grown faces. With half extent 2, margin 3 and d = 1, the plus face
        // is 4 away and the minus face 6, so plus is chosen; on a tie the face tested first stays.
        const float to_plus = (h[ia] + grow[ia]) - d[ia];
        if (to_plus > 0.0f && to_plus < best) {
            best = to_plus;
            axis = a;
            plus_face = true;
        }
        const float to_minus = d[ia] + (h[ia] + grow[ia]);
        if (to_minus > 0.0f && to_minus < best) {
            best = to_minus;
            axis = a;
            plus_face = false;
        }
    }
    if (axis < 0) return false;
    const auto ia = static_cast<std::size_t>(axis);
    if (face_normal != nullptr) {
        const float sign = plus_face ? -1.0f : 1.0f;
        // The face's local axis in world axes: a column of the local-to-world rotation.
        *face_normal = {sign * c.orientation[ia], sign * c.orientation[3 + ia], sign * c.orientation[6 + ia]};
    }
    if (depth != nullptr) {
        // Measured from the real face, so it is negative in the margin: half extent 2 gives depth
        // 1 at d = 1 and -2 at d = 4. Deep inside a large box the cap holds it to the margin.
        float value = plus_face ? h[ia] - d[ia] : d[ia] + h[ia];
        value = std::fmin(value, grow[ia]);
        if (c.scaled()) value *= c.depth_scale[ia];
        *depth = value;
    }
    return true;
}

bool find_best_contact(const vector3& p, std::int32_t slot, vector3& contact, matrix3& frame, vector3& push,
                       surface_info& info, contact_scope scope) {
    const collision_instance* winner = nullptr;
    float best = no_contact_height;
    matrix3 best_frame{};
    surface_info best_info = info;
    for (const collision_instance* c = collision_instances().active(); c != nullptr; c = c->next) {
        // The filter pointer is fixed while a race runs; a moving object's
        // other fields are read only under the game mutex.
        if (c->filter != nullptr && scope != contact_scope::with_moving) continue;
        if (c->active == 0) continue;
        const bool box_only = c->query == nullptr;
        vector3 local;
        vector3 normal{};
        float depth = 0.0f;
        if (!test_box_contact(*c, p, contact_reach, local, box_only ? &normal : nullptr, box_only ? &depth : nullptr))
            continue;
        matrix3 candidate_frame{};
        // Each candidate starts from the caller's info, which carries skip_soft into the query and
        // keeps a losing instance's values out of the result.
        surface_info candidate_info = info;
        float candidate = no_contact_height;
        if (box_only) {
            // The normal fills the third column and is already in world axes; the two tangent
            // columns stay zero for a plain box.
            candidate_frame[2] = normal[0];
            candidate_frame[5] = normal[1];
            candidate_frame[8] = normal[2];
            candidate = depth;
            candidate_info.word = c->surface.word;
            candidate_info.value = c->surface.value;
        } else {
            float height = 0.0f;
            if (c->query(c->query_data, cache_entry(*c, slot), local, candidate_frame, height, candidate_info,
                         contact_reach)) {
                frame_to_world(*c, candidate_frame);
                candidate = height;
            }
        }
        // A query that found nothing leaves its candidate at -10000 and cannot win; the strict
        // comparison keeps the earlier instance on equal heights.
        if (candidate > best) {
            best = candidate;
            winner = c;
            best_frame = candidate_frame;
            best_info = candidate_info;
        }
    }
    if (winner == nullptr) return false;
    push = {0.0f, 0.0f, 0.0f};
    // Called after the loop, so only the winner computes a push.
    if (winner->response != nullptr) winner->response(winner->response_data, p, push);
    contact = {0.0f, 0.0f, best};
    frame = best_frame;
    info = best_info;
    return true;
}

bool probe_wheel_contact(car_state& car, std::int32_t wheel, std::uint8_t skip, const vector3& p, vector3& contact,
                         std::int32_t& surface_class, matrix3& frame, contact_scope scope) {
    const auto w = static_cast<std::size_t>(wheel & 3);
    surface_info info;
    // The sense is inverted: a nonzero skip lets polygons of class 5 count, zero passes them over.
    info.skip_soft = skip != 0 ? 0 : 1;
    vector3 push{};
    if (find_best_contact(p, car.collision_slot[w], contact, frame, push, info, scope)) {
        car.push_vector[w] = push;
        surface_class = static_cast<std::int32_t>(info.word & road_kind_mask);
        // The shift binds before the mask: word 0x00120345 gives kind 4, parameter 3 and value 18.
        car.surface_kind[w] = static_cast<std::int16_t>(info.word >> 4 & 0xF);
        car.surface_param[w] = static_cast<std::int16_t>(info.word >> 8 & 0xF);
        car.surface_value[w] = static_cast<std::uint16_t>(info.word >> 16);
        car.surface_id[w] = info.value;
        return true;
    }
    car.push_vector[w] = {0.0f, 0.0f, 0.0f};
    surface_class = 1;
    car.surface_kind[w] = 1;
    car.surface_param[w] = 0;
    car.surface_value[w] = 0;
    car.surface_id[w] = 0;
    // Here the contact is a world point, unlike the (0, 0, height) of a hit, so callers need the
    // return value to tell which one they hold.
    contact = {p[0], p[1], p[2] - missing_ground_depth};
    frame = identity_frame;
    return false;
}

void set_road_block_query(collision_instance& c, const road_block& block) {
    c.binding = 1;
    c.half_extents = {road_block_extent, road_block_extent, road_block_extent};
    c.centre_offset = {};
    c.query = query_road_block;
    c.query_data = &block;
    c.response = nullptr;
    c.response_data = nullptr;
    c.surface = {0, 0, road_instance_surface, 0};
}

void bind_road_collision() {
    collision_pool& pool = collision_instances();
    for (road_block* b = road_blocks().active(); b != nullptr; b = b->next) {
        // A nonzero placement marks a block that already has an instance, so a repeated call does
        // not bind it twice. Blocks left over when the pool runs out stay at 0.
        if (b->placement != 0) continue;
        collision_instance* c = pool.take();
        if (c == nullptr) break;
        c->active = 1;
        // With no rotation, offset or scale, the block's coordinates are world coordinates and
        // frame_to_world returns at once.
        c->orientation = identity_frame;
        c->position = {};
        c->scale = {};
        c->depth_scale = {};
        c->flags = collision_flag::identity;
        set_road_block_query(*c, *b);
        b->placement += 1;
    }

    const road_block* current = nullptr;
    for (const road_block* b = road_blocks().active(); b != nullptr; b = b->next) {
        // As unsigned, a first index of -1 reads as 65535 and fails against any smaller end. When
        // no block passes, null is published.
        if (static_cast<std::uint16_t>(b->range_first) <= b->range_end) {
            current = b;
            break;
        }
    }
    publish_road_block(current);

    // The slot counter goes back to 0 only with the pool's reset; without one, a second call hands
    // out the remaining numbers and then -1.
    for (std::size_t car = 0; car < race_cars_used; ++car)
        for (std::int32_t& slot : car_states[car].collision_slot) slot = pool.next_wheel_slot();
}

}  // namespace tvl
