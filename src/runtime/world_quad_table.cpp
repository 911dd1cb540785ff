/*
 * Hands out entries of a fixed array, freed ones first. The count marks the end of the used range,
 * not the number of live quads, and a claimed entry stays claimable until its vertex_count is
 * above 0.
 */
#include "runtime/world_quad_table.h"

#include <spdlog/spdlog.h>

namespace tvl {

world_quad* world_quad_table::claim() {
    const std::uint64_t used = count < entries.size() ? count : entries.size();
    for (std::uint64_t i = 0; i < used; ++i) {
        if (entries[i].vertex_count <= 0) return &entries[i];
    }
    if (used < entries.size()) {
        count = used + 1;
        return &entries[used];
    }
    if (dropped++ == 0) {
        spdlog::warn("Runtime: the world-quad table holds {} quads; further quads are not drawn", entries.size());
    }
    return nullptr;
}

void world_quad_table::reset() {
    count = 0;
    entries[0].vertex_count = -1;
}

}  // namespace tvl
