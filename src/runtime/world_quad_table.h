#pragma once

#include <array>
#include <cstdint>

#include "render/display_records.h"

namespace tvl {

// The world quads the games write during their tick: at most 127 entries
// and a count. An entry with a vertex count of 0 or less is free.
// Main thread only.
struct world_quad_table {
    std::array<world_quad, world_quad_capacity> entries{};
    std::uint64_t count = 0;
    std::uint64_t dropped = 0;  // quads refused because the table was full

    // The entry a writer fills: the first free one below the count, else a
    // new one at the end. Null, with one logged warning, when all 127 are
    // taken. The entry is handed out as it is; the writer sets every field.
    world_quad* claim();
    // Empties the table: count 0 and the first entry marked free (-1).
    void reset();
};

// The table both games write.
inline world_quad_table world_quads;

}  // namespace tvl
