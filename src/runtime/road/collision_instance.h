#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/game_math.h"

// The second game's collision instances: everything a wheel or a body corner
// can touch (road blocks, static objects, moving objects, plain boxes). The
// pool of 2048 is reset by the race asset loader; the road binding and the
// object loaders take instances from it.
//
// Threads: the lists and the instances' fields change only while a race
// loads. The queries of the simulation and the main thread only read them,
// apart from the per-wheel-slot caches, each of which one wheel owns, and
// the instances of moving objects (those with a contact filter): their
// `active` byte and box are rewritten by every car's collision step, so they
// belong to the game mutex and only queries made under it ask them.

namespace tvl {

struct car_state;

inline constexpr std::size_t collision_pool_size = 2048;
inline constexpr std::size_t wheel_slot_count = 32;

// What a surface query reports of the polygon it chose.
struct surface_info {
    std::uint8_t skip_soft = 0;  // in: 1 = polygons of class 5 are passed over
    std::uint8_t spare = 0;
    std::uint32_t word = 0;   // the polygon's surface word (class in bits 0-3)
    std::uint16_t value = 0;  // the polygon's own 16-bit value
};

// A surface query: from a point in the instance's local frame, the surface
// frame (rows first; columns two tangents and the normal) and the height
// along the normal (positive: deeper). `cache` is the wheel slot's entry or
// null. True when a surface was found within `reach`.
using surface_query = bool (*)(const void* data, std::atomic<std::int32_t>* cache, const vector3& point,
                               matrix3& frame, float& height, surface_info& info, float reach);
// Computes the push (the ground's velocity) at a world point of the winner.
using contact_response = void (*)(void* data, const vector3& point, vector3& push);

struct collision_instance;
// A moving object's instance: whether it takes part in the queries of this
// car's collision step; it also moves the instance's box to where the object
// is now. Called by the collision step before the car's queries, under the
// game mutex.
using contact_filter = bool (*)(const car_state& car, void* data, collision_instance& instance);

namespace collision_flag {
inline constexpr std::uint32_t identity = 1u << 0;  // the orientation is the identity
inline constexpr std::uint32_t scale_mask = 3u << 1;
inline constexpr std::uint32_t scaled = 1u << 1;  // bits 1-2 equal to 1
}  // namespace collision_flag

struct collision_instance {
    // Intrusive list links: `back` points at the previous node's `next` or
    // at the list head.
    collision_instance* next = nullptr;
    collision_instance** back = nullptr;

    std::uint8_t active = 0;  // takes part in queries
    matrix3 orientation{};    // local to world, rows first
    vector3 position{};
    vector3 half_extents{};
    vector3 centre_offset{};  // box centre in local coordinates
    vector3 depth_scale{};    // scaled instances: multiplies the reported depth
    vector3 scale{};          // scaled instances: multiplies the local point and the margins
    std::uint32_t flags = 0;  // collision_flag bits
    std::uint32_t binding = 0;  // the word after the flags: 1 for road blocks
    surface_query query = nullptr;
    const void* query_data = nullptr;
    // Per wheel slot, the query's state between calls (the road's last tree
    // node); written by the wheel's own queries even on a shared instance.
    mutable std::array<std::atomic<std::int32_t>, wheel_slot_count> slot_cache{};
    contact_response response = nullptr;
    void* response_data = nullptr;
    surface_info surface{};  // what a plain box reports
    contact_filter filter = nullptr;
    void* filter_data = nullptr;

    bool scaled() const { return (flags & collision_flag::scale_mask) == collision_flag::scaled; }
    bool identity() const { return (flags & collision_flag::identity) != 0; }
};

class collision_pool {
public:
    collision_pool();
    collision_pool(const collision_pool&) = delete;
    collision_pool& operator=(const collision_pool&) = delete;

    // Every record cleared and chained into the free list in array order;
    // the active list empty; the wheel slot counter back to 0.
    void reset();
    // The first free record moved to the front of the active list; null when
    // none is free.
    collision_instance* take();

    collision_instance* active() const { return active_; }
    std::size_t active_count() const { return active_count_; }
    std::size_t free_count() const;

    // The next wheel cache slot, 0 to 31, then -1 for every later wheel.
    std::int32_t next_wheel_slot();

private:
    std::array<collision_instance, collision_pool_size> records_;
    collision_instance* active_ = nullptr;
    collision_instance* free_ = nullptr;
    std::size_t active_count_ = 0;
    std::int32_t wheel_slots_given_ = 0;
};

// The process-wide pool.
collision_pool& collision_instances();
void reset_collision_pool();

}  // namespace tvl
