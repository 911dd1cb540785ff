#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "runtime/screen/screen_element.h"

namespace tvl {

// Makes a new behaviour for one row (or none).
using behaviour_factory = std::function<std::unique_ptr<element_behaviour>()>;

// One row of a group table.
struct element_descriptor {
    std::string_view texture;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t transparency = 0;
    std::int32_t parameter = 0;
    behaviour_factory factory;  // may be empty
};

// A group: its first element; the rest are chained through `next`.
using screen_element_group = std::shared_ptr<screen_element>;

// Adds one element per row to the global list, attaches and runs each row's
// behaviour once, and chains the elements. A row whose factory gives no
// behaviour, or whose first update returns false, is taken off the list and
// ends the building; the rows before it stay listed and grouped.
void build_screen_element_group(screen_element_group& group, std::span<const element_descriptor> rows);

}  // namespace tvl
