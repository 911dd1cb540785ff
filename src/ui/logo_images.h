#pragma once

#include <array>
#include <memory>

#include "render/gpu_texture.h"
#include "render/texture_upload_batch.h"

namespace tvl {

// A game's logo for the launcher: the full-size image and its half-size
// second level.
struct logo_image {
    rgba_image level0;
    rgba_image level1;
};
// The first game's logo, then the second's.
using logo_images = std::array<logo_image, 2>;

// Decodes both logos from the built-in PNG images. It takes a good part of the
// start-up's processor time, and needs no window or device: the program runs
// it on another thread while those come up. Safe from any thread.
logo_images decode_logo_images();

// Both logos on the device, in the order above, and the one submission that
// uploads them, which nobody waits for (later submissions on the queue see
// the images). The batch goes first, waiting for copies still running.
struct logo_textures {
    std::array<std::unique_ptr<gpu_texture>, 2> images;
    std::unique_ptr<texture_upload_batch> uploads;
};

// Uploads the logos with a command pool of their own, so the program runs it
// on another thread while the swap chain comes up. The textures have no
// sampler yet (`use_interface_sampler`, before they are drawn).
logo_textures upload_logo_textures(const vulkan_device& device, const logo_images& logos);

}  // namespace tvl
