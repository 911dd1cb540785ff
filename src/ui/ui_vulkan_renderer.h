#pragma once

#include <array>
#include <future>
#include <memory>

#include <vulkan/vulkan.hpp>

#include "ui/font_texture.h"
#include "ui/logo_images.h"

struct ImDrawData;

namespace tvl {

class deletion_queue;
class gpu_texture;
class presenter;
class sampler_cache;
class vulkan_device;
struct ui_gpu_objects;

// ImGui's Vulkan back-end for the presenter's render pass, its descriptor
// pool, the font atlas (uploaded as one channel of coverage) and the two logo
// textures, and a pipeline of its own for the swap chain's interface pass.
// Main thread only.
//
// The logos are two-level textures made from the decoded built-in images
// (uploaded before, see `upload_logo_textures`), sampled through the sampler
// cache, as the font atlas is. The atlas is uploaded here unless `font` is
// the upload of the current ImGui context's atlas on another thread
// (`upload_font_texture`), which is awaited once the back-end is up. Construction leaves
// two entries in the device-lifetime deletion queue: one shuts the back-end
// down and destroys its pool, the other (run first, being newer) releases the
// fonts and the logos. Whichever comes first, those entries or the destructor,
// releases; the other finds nothing left.
class ui_vulkan_renderer {
public:
    ui_vulkan_renderer(vulkan_device& device, presenter& frames, sampler_cache& samplers,
                       deletion_queue& device_queue, logo_textures logos,
                       std::future<font_texture> font = {});
    // Waits for the device, then releases what the queue has not: the logos,
    // the back-end and the pool.
    ~ui_vulkan_renderer();
    ui_vulkan_renderer(const ui_vulkan_renderer&) = delete;
    ui_vulkan_renderer& operator=(const ui_vulkan_renderer&) = delete;

    // Each does nothing once the back-end has been shut down.
    void new_frame();
    void render(ImDrawData* draw_data, vk::CommandBuffer command_buffer);
    // The same inside the swap chain's interface pass (single-sampled).
    void render_in_interface_pass(ImDrawData* draw_data, vk::CommandBuffer command_buffer);
    // Uploads the font atlas again after it was rebuilt.
    void recreate_font_texture();

    // The back-end's texture handle of logo `index` (0 or 1); null once released.
    void* image_handle(int index) const;
    bool backend_running() const;
    // The font atlas's texture; null while there is none.
    const gpu_texture* font_image() const;

private:
    vulkan_device& device_;
    sampler_cache& samplers_;
    std::shared_ptr<ui_gpu_objects> objects_;
};

}  // namespace tvl
