#pragma once

#include <memory>
#include <span>

#include "render/gpu_texture.h"

namespace tvl {

// Decodes an 8-bit RGB or RGBA PNG held in memory into RGBA (opaque alpha
// for RGB). Throws the decoder's exception for a file it cannot read.
rgba_image decode_png_rgba(std::span<const unsigned char> png);

// The user interface's two-level textures: `first` is level 0, `second` its
// half-size level 1. Blocks until uploaded.
std::unique_ptr<gpu_texture> create_texture_from_png(const vulkan_device& device, sampler_cache& samplers,
                                                     std::span<const unsigned char> first,
                                                     std::span<const unsigned char> second);

}  // namespace tvl
