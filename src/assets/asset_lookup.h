#pragma once

#include <cstdint>
#include <string_view>

#include "assets/asset_refs.h"
#include "assets/decoded_texture.h"

namespace tvl {

class loader_registry;

// The placeholder object of the second game's data.
inline constexpr std::string_view null_object_name = "AAANULLOBJ";

// What find_texture does when no loader knows the name.
enum texture_miss_policy : std::int32_t { texture_miss_silent = 0, texture_miss_warn = 1, texture_miss_throw = 2 };

// What find_object_in_loaders does when no loader in range knows the name:
// -1 returns {-1, -1}, 2 throws, anything else falls back to the placeholder
// (second game) or fails (first game).
enum object_miss_policy : std::int32_t { object_miss_empty = -1, object_miss_throw = 2, object_miss_placeholder = 1 };

// Names are cut to 15 bytes and compared exactly; the lowest loader index wins.
// Found models are read and found textures decoded on the way.
model_ref find_object(std::string_view name);
model_ref find_object_in_loaders(std::string_view name, std::int32_t first, std::int32_t last, std::int32_t policy);
decoded_texture* find_texture(std::string_view name, std::int32_t policy);
decoded_texture* get_texture_by_ref(texture_ref ref);

// The same over a given registry.
model_ref find_object(loader_registry& registry, std::string_view name);
model_ref find_object_in_loaders(loader_registry& registry, std::string_view name, std::int32_t first,
                                 std::int32_t last, std::int32_t policy);
decoded_texture* find_texture(loader_registry& registry, std::string_view name, std::int32_t policy);
decoded_texture* get_texture_by_ref(loader_registry& registry, texture_ref ref);

}  // namespace tvl
