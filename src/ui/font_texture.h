#pragma once

#include <memory>

#include "render/gpu_texture.h"
#include "render/texture_upload_batch.h"
#include "ui/ui_style.h"

struct ImFontAtlas;

namespace tvl {

class vulkan_device;

// The interface's font atlas on the device, as one channel of coverage, and
// the one submission that uploads it where the device cannot copy from the
// host (nobody waits for it: later submissions on the queue see the image).
// The batch goes first, waiting for copies still running. The texture has no
// sampler yet (`use_coverage_sampler`, before it is drawn).
struct font_texture {
    std::unique_ptr<gpu_texture> texture;
    std::unique_ptr<texture_upload_batch> uploads;
};

// Uploads the texels of the built `atlas`, into `batch` when given (blocking
// otherwise), and logs how long it took. Throws std::runtime_error when the
// atlas is empty or larger than the device's images.
std::unique_ptr<gpu_texture> upload_font_atlas(const vulkan_device& device, ImFontAtlas& atlas,
                                               texture_upload_batch* batch);

// The same from a copy of the texels, with a command pool of its own, so
// start-up runs it on another thread while the swap chain comes up. Throws
// as above when the copy is empty or too large for the device.
font_texture upload_font_texture(const vulkan_device& device, const font_coverage& coverage);

}  // namespace tvl
