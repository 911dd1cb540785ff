#pragma once

#include <cstdint>
#include <vector>

#include <vk_mem_alloc.h>

#include <vulkan/vulkan.hpp>

namespace tvl {

class vulkan_device;
struct swap_chain_support;

// Frames the renderer keeps in flight.
inline constexpr std::uint32_t frames_in_flight = 2;

// Everything that depends on the window's surface and size: the swapchain and
// its images, per-image depth (and multisampled colour) images, the one render
// pass every pipeline is built against, framebuffers, and the synchronisation
// objects of the frames in flight. Made and replaced only by the presenter.
// The scene's depth and multisampled images are made by the first frame that
// draws a scene: the launcher, drawing only its interface, never needs them.
class swap_chain {
public:
    // `support` is what the surface offers now, read by the caller.
    // `previous` (may be null) is the swap chain being replaced; it must stay
    // alive until the constructor returns. Throws on any Vulkan failure, with
    // what was made so far released.
    swap_chain(vulkan_device& device, const swap_chain_support& support, vk::Extent2D requested_extent,
               vk::PresentModeKHR present_mode, vk::SampleCountFlagBits samples, const swap_chain* previous);
    ~swap_chain();
    swap_chain(const swap_chain&) = delete;
    swap_chain& operator=(const swap_chain&) = delete;

    vk::Format colour_format() const { return colour_format_; }
    vk::Format depth_format() const { return depth_format_; }
    vk::Extent2D extent() const { return extent_; }
    vk::RenderPass render_pass() const { return render_pass_; }
    vk::SampleCountFlagBits sample_count() const { return samples_; }
    vk::SwapchainKHR handle() const { return swapchain_; }
    std::uint32_t image_count() const { return static_cast<std::uint32_t>(images_.size()); }
    // The scene pass's framebuffer of `image`, making the scene's attachments
    // for every image on the first call. Throws on any Vulkan failure, with
    // nothing of them kept, so a later call tries again.
    vk::Framebuffer framebuffer(std::uint32_t image);
    // A single-sample pass with the window's image as its only attachment
    // (cleared, then presented), for frames that draw nothing but the
    // interface: no multisampled image to clear and resolve, no depth.
    vk::RenderPass interface_pass() const { return interface_pass_; }
    vk::Framebuffer interface_framebuffer(std::uint32_t image) const { return interface_framebuffers_.at(image); }
    std::size_t multisample_image_count() const { return colour_images_.size(); }
    std::size_t depth_image_count() const { return depth_images_.size(); }

    // Synchronisation of the frame in flight `current_frame()`.
    std::uint32_t current_frame() const { return current_frame_; }
    void advance_frame() { current_frame_ ^= 1u; }
    vk::Semaphore image_available(std::uint32_t frame) const { return image_available_.at(frame); }
    vk::Fence in_flight(std::uint32_t frame) const { return in_flight_.at(frame); }
    vk::Semaphore render_finished(std::uint32_t image) const { return render_finished_.at(image); }
    // The in-flight fence of the frame that last rendered into `image`, or null.
    vk::Fence& image_in_flight(std::uint32_t image) { return images_in_flight_.at(image); }

private:
    void create(const swap_chain_support& support, const swap_chain* previous);
    void create_render_pass();
    void create_interface_pass();
    void create_scene_attachments();
    void destroy_scene_attachments();
    void create_attachment_image(vk::Format format, vk::ImageUsageFlags usage, vk::ImageAspectFlags aspect,
                                 std::vector<VmaAllocation>& allocations, std::vector<vk::Image>& images,
                                 std::vector<vk::ImageView>& views);
    void create_sync_objects();
    void destroy();

    vulkan_device& device_;
    vk::Format colour_format_ = vk::Format::eUndefined;
    vk::Format depth_format_ = vk::Format::eUndefined;
    vk::Extent2D extent_;
    std::vector<vk::Framebuffer> framebuffers_;
    vk::RenderPass render_pass_;
    vk::RenderPass interface_pass_;
    std::vector<vk::Framebuffer> interface_framebuffers_;
    std::vector<VmaAllocation> colour_allocations_;
    std::vector<vk::Image> colour_images_;
    std::vector<vk::ImageView> colour_views_;
    std::vector<VmaAllocation> depth_allocations_;
    std::vector<vk::Image> depth_images_;
    std::vector<vk::ImageView> depth_views_;
    std::vector<vk::Image> images_;
    std::vector<vk::ImageView> image_views_;
    vk::Extent2D requested_extent_;
    vk::PresentModeKHR present_mode_;
    vk::SampleCountFlagBits samples_;
    vk::SwapchainKHR swapchain_;
    std::vector<vk::Semaphore> image_available_;
    std::vector<vk::Semaphore> render_finished_;
    std::vector<vk::Fence> in_flight_;
    std::vector<vk::Fence> images_in_flight_;
    std::uint32_t current_frame_ = 0;
};

}  // namespace tvl
