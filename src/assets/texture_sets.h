#pragma once

#include <cstdint>

namespace tvl {

// Loader indices that have a texture set and a mesh table entry in the
// renderer; a loader at or above this index cannot be uploaded.
inline constexpr std::int32_t texture_set_count = 140;

// Throws std::runtime_error unless the loader index has a texture set.
void require_texture_set_index(std::int32_t loader_index);

}  // namespace tvl
