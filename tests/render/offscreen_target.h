#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <vk_mem_alloc.h>

#include <vulkan/vulkan.hpp>

#include "assets/decoded_texture.h"
#include "render/gpu_buffer.h"
#include "render/vulkan_device.h"

namespace tvl::test {

// A small off-screen RGBA8 colour target with depth and a render pass of the
// same shape as the swap chain's (one sample), read back after each render.
class offscreen_target {
public:
    offscreen_target(const vulkan_device& device, std::uint32_t width, std::uint32_t height);
    ~offscreen_target();
    offscreen_target(const offscreen_target&) = delete;
    offscreen_target& operator=(const offscreen_target&) = delete;

    // Clears, lets `draw` record inside the render pass (viewport with Y up
    // and full scissor already set), waits, and returns the RGBA bytes.
    std::vector<std::uint8_t> render(const std::function<void(vk::CommandBuffer)>& draw,
                                     const std::array<float, 4>& clear = {0.0f, 0.0f, 0.0f, 1.0f});

    // Records and submits like render() but returns at once; finish() waits.
    void submit(const std::function<void(vk::CommandBuffer)>& draw);
    void finish();

    std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& rgba, std::uint32_t x, std::uint32_t y) const;

    // For frames recorded by the code under test: its render pass ends with
    // the colour image ready to be copied; record_readback() copies it into
    // the readback buffer, whose bytes readback_pixels() returns once the
    // commands completed.
    void record_readback(vk::CommandBuffer command_buffer) const;
    std::vector<std::uint8_t> readback_pixels() const;

    vk::RenderPass render_pass() const { return render_pass_; }
    vk::Framebuffer framebuffer() const { return framebuffer_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

private:
    const vulkan_device& device_;
    std::uint32_t width_;
    std::uint32_t height_;
    vk::Image colour_;
    VmaAllocation colour_memory_ = VK_NULL_HANDLE;
    vk::ImageView colour_view_;
    vk::Image depth_;
    VmaAllocation depth_memory_ = VK_NULL_HANDLE;
    vk::ImageView depth_view_;
    vk::RenderPass render_pass_;
    vk::Framebuffer framebuffer_;
    std::unique_ptr<gpu_buffer> readback_;
    vk::Fence fence_;
    vk::CommandBuffer pending_;
};

// A decoded texture of 8-bit RGBA levels, each level's bytes given in order.
decoded_texture make_rgba_texture(texture_ref ref, std::uint16_t width, std::uint16_t height,
                                  const std::vector<std::vector<std::uint8_t>>& levels, std::uint32_t mode_word = 0);

// Copies every level of an image (in READ_ONLY_OPTIMAL) back to the host.
std::vector<std::uint8_t> read_image_levels(const vulkan_device& device, vk::Image image, vk::Extent2D extent,
                                            std::uint32_t levels, std::uint32_t texel_bytes);

}  // namespace tvl::test
