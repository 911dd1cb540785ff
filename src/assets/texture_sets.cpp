/*
 * Throws for a loader index below 0 or at texture_set_count and above, so 139 is the last index
 * accepted.
 */
#include "assets/texture_sets.h"

#include <stdexcept>

#include <fmt/format.h>

namespace tvl {

void require_texture_set_index(std::int32_t loader_index)
{
    if (loader_index < 0 || loader_index >= texture_set_count)
        throw std::runtime_error(fmt::format(
            "Object loader index {:d} has no texture set; the renderer has {:d}", loader_index, texture_set_count));
}

}  // namespace tvl
