#pragma once

#include <cstdint>
#include <optional>

#include "assets/asset_refs.h"

namespace tvl {

class loader_registry;
struct decoded_texture;

// The sizes of a texture that 2-D drawing scales by: width and height in
// texels (doubled for textures flagged to show at twice their size) and the
// scales that turn the games' texture coordinates into 0..1.
struct texture_metrics {
    float width = 0.0f;
    float height = 0.0f;
    float s_scale = 0.0f;
    float t_scale = 0.0f;
    bool doubled = false;
    float shown_width() const { return doubled ? width * 2.0f : width; }
    float shown_height() const { return doubled ? height * 2.0f : height; }
};

// The size-doubling flag: bit 0 of the texture record's extra byte.
inline constexpr std::uint8_t texture_doubled_size_bit = 1;

texture_metrics metrics_of(const decoded_texture& texture);
// From the registered loader's texture catalogue, without decoding texels;
// empty for a reference no registered loader has.
std::optional<texture_metrics> find_texture_metrics(const loader_registry& registry, texture_ref ref);

}  // namespace tvl
