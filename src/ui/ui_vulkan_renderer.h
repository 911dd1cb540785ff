#pragma once

#include <array>
#include <cstdint>
#include <span>

#include <vk_mem_alloc.h>
#include <vulkan/vulkan.hpp>

struct ImDrawData;

namespace tvl {

class presenter;
class vulkan_device;

// One logo on the GPU: image with two mip levels, view and sampler.
struct ui_image_texture {
    vk::Image image;
    VmaAllocation allocation = VK_NULL_HANDLE;
    vk::ImageView view;
    vk::Sampler sampler;
    void* handle = nullptr;  // the back-end's texture handle
};

// ImGui's Vulkan back-end for the presenter's render pass, its descriptor
// pool and the two logo textures. Main thread only.
class ui_vulkan_renderer {
public:
    ui_vulkan_renderer(vulkan_device& device, presenter& frames);
    // Waits for the device, then releases the logos, the back-end and the pool.
    ~ui_vulkan_renderer();
    ui_vulkan_renderer(const ui_vulkan_renderer&) = delete;
    ui_vulkan_renderer& operator=(const ui_vulkan_renderer&) = delete;

    void new_frame();
    void render(ImDrawData* draw_data, vk::CommandBuffer command_buffer);
    // Uploads the font atlas again after it was rebuilt.
    void recreate_font_texture();
    void* image_handle(int index) const { return images_[index].handle; }

private:
    void upload_logo(ui_image_texture& texture, std::span<const unsigned char> level0,
                     std::span<const unsigned char> level1);
    void release_logo(ui_image_texture& texture);

    vulkan_device& device_;
    vk::DescriptorPool pool_;
    bool backend_ready_ = false;
    std::array<ui_image_texture, 2> images_;
};

}  // namespace tvl
