#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/game_math.h"

namespace tvl {

// What a world object published over the link, as its record holds it.
struct world_object_link_state {
    vector3 position;
    vector3 velocity;
    vector3 extra;
    std::uint16_t value_a = 0;
    std::uint16_t value_b = 0;
    matrix3 rotation{};
};

// The world objects of the running track as the cabinet link reaches them.
class world_object_link {
public:
    virtual ~world_object_link() = default;
    virtual std::size_t object_capacity() const = 0;
    // An event of a linked cabinet: an armed object with a callback runs it
    // with `argument` and is disarmed; any other object ignores it.
    virtual void fire_object_event(std::size_t index, std::uint32_t argument) = 0;
    virtual void apply_object_state(std::size_t index, const world_object_link_state& state) = 0;
};

}  // namespace tvl
