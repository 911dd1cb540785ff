/*
 * Drives each frame from waiting for a free slot to presenting the image. begin_frame waits,
 * acquires an image and opens a command buffer; begin_render_pass may then target that image;
 * end_frame submits, presents and switches slots. When begin_frame returns null, neither of the
 * others may be called for that frame. Command buffers go by frame_index_, the fences and acquire
 * semaphores by the chain's own current frame, and framebuffers and present semaphores by
 * image_index_.
 */
#include "render/presenter.h"

#include <limits>
#include <stdexcept>

#include "render/physical_device_query.h"
#include "render/swap_chain_choices.h"
#include "render/vulkan_device.h"

namespace tvl {

namespace {

constexpr std::uint64_t no_time_limit = std::numeric_limits<std::uint64_t>::max();

}  // namespace

presenter::presenter(vulkan_device& device, presenter_window& window, std::uint32_t msaa_samples)
    : window_(window), device_(device) {
    const auto& limits = device.properties.limits;
    // Colour and depth are drawn in the same pass, so only counts both support qualify: colour 0xF
    // (1, 2, 4, 8) and depth 0x7 (1, 2, 4) leave 0x7. This must precede the first build, which
    // passes samples_ to the swap chain.
    samples_ = static_cast<vk::SampleCountFlagBits>(
        choose_sample_count(msaa_samples, limits.framebufferColorSampleCounts & limits.framebufferDepthSampleCounts));
    recreate_swap_chain();
    // Exactly one command buffer per frame slot, whatever the image count.
    command_buffers_ = device.device.allocateCommandBuffers(
        vk::CommandBufferAllocateInfo(device.command_pool, vk::CommandBufferLevel::ePrimary, frames_in_flight));
}

// Waits through the C entry point because the C++ wrapper throws on failure, and an exception
// leaving a destructor would end the program. The device must outlive the presenter.
presenter::~presenter() {
    if (device_.device) {
        // Nothing may still run on what is destroyed here; errors no longer matter.
        VULKAN_HPP_DEFAULT_DISPATCHER.vkDeviceWaitIdle(device_.device);
        if (!command_buffers_.empty()) device_.device.freeCommandBuffers(device_.command_pool, command_buffers_);
    }
    command_buffers_.clear();
    swap_chain_.reset();
}

// A timeout counts as a success code in the C++ wrapper and is returned, not thrown, so it needs
// its own test; errors such as a lost device are thrown by the wait itself.
void presenter::wait_for_fence(vk::Fence fence) const {
    vk::Result result = device_.device.waitForFences(fence, VK_TRUE, no_time_limit);
    if (result == vk::Result::eTimeout) {
        throw vk::SystemError(vk::make_error_code(result), "Failed while waiting for \"in-flight\" fence");
    }
}

vk::CommandBuffer presenter::begin_frame() {
    // No chain exists while the window has had no area. Even when this build succeeds the frame is
    // skipped, and the next call starts drawing.
    if (!swap_chain_) {
        recreate_swap_chain();
        return nullptr;
    }
    swap_chain& chain = *swap_chain_;
    std::uint32_t frame = chain.current_frame();
    vk::Result result;
    std::uint32_t image = 0;
    try {
        // The slot's earlier submission must have finished before its semaphore is used again. The
        // fence is not reset here: if the acquire throws and the frame is skipped, it stays
        // signalled, and the next wait on it returns instead of hanging.
        wait_for_fence(chain.in_flight(frame));
        auto acquired = device_.device.acquireNextImageKHR(chain.handle(), no_time_limit, chain.image_available(frame),
                                                           nullptr);
        // A suboptimal result passes on as usable, since the image has been acquired and its
        // semaphore will be signalled.
        result = acquired.result;
        image = acquired.value;
    } catch (const vk::OutOfDateKHRError&) {
        recreate_swap_chain();
        return nullptr;
    }
    if (result == vk::Result::eNotReady || result == vk::Result::eTimeout) {
        throw vk::SystemError(vk::make_error_code(result), "Failed to acquire swap chain image");
    }
    image_index_ = image;

    frame_begun_ = true;
    vk::CommandBuffer command_buffer = command_buffers_[frame_index_];
    command_buffer.begin(vk::CommandBufferBeginInfo());
    return command_buffer;
}

void presenter::end_frame() {
    swap_chain& chain = *swap_chain_;
    vk::CommandBuffer command_buffer = command_buffers_[frame_index_];
    command_buffer.end();

    std::uint32_t frame = chain.current_frame();
    std::uint32_t image = image_index_;
    vk::Fence& image_fence = chain.image_in_flight(image);
    // Images can come back in any order, so this one may still be in use by a frame of the other
    // slot, which the wait in begin_frame did not cover. The reference then records this frame's
    // fence as the image's latest user.
    if (image_fence) wait_for_fence(image_fence);
    image_fence = chain.in_flight(frame);

    vk::SemaphoreSubmitInfo wait(chain.image_available(frame), 0, vk::PipelineStageFlagBits2::eColorAttachmentOutput, 0);
    vk::CommandBufferSubmitInfo command(command_buffer, 0);
    // This semaphore belongs to the image, not the slot: the slot's fence does not tell when
    // presentation has finished with it, whereas getting the image again does.
    vk::SemaphoreSubmitInfo signal(chain.render_finished(image), 0, vk::PipelineStageFlagBits2::eAllCommands, 0);
    vk::SubmitInfo2 submit({}, wait, command, signal);
    // Reset only after the wait above, because the image's fence can be this very one, and waiting
    // on it once reset would never end.
    device_.device.resetFences(chain.in_flight(frame));
    device_.graphics_queue->submit2(submit, chain.in_flight(frame));

    vk::Semaphore render_finished = chain.render_finished(image);
    vk::SwapchainKHR swapchain = chain.handle();
    vk::PresentInfoKHR present(render_finished, swapchain, image);
    vk::Result result = vk::Result::eSuccess;
    bool out_of_date = false;
    try {
        result = device_.present_queue->present(present);
    } catch (const vk::OutOfDateKHRError&) {
        out_of_date = true;
    }
    // The last use of chain: recreate_swap_chain below may destroy the object it refers to.
    chain.advance_frame();

    // Taken unconditionally, so that one rebuild answers both an outdated surface and a pending
    // resize; left in place, the request would cause a second rebuild next frame.
    bool resized = window_.take_resize_request();
    if (out_of_date || result == vk::Result::eSuboptimalKHR || resized) {
        recreate_swap_chain();
    } else if (result != vk::Result::eSuccess) {
        throw vk::SystemError(vk::make_error_code(result), "Failed to present swap chain image");
    }

    if (device_.optional_features.memory_budget) vmaSetCurrentFrameIndex(device_.allocator, frame_index_);
    frame_begun_ = false;
    frame_index_ ^= 1u;
}

// Can return without building, when the surface allows no area or the user quits during the wait.
// swap_chain_ then stays as it was, possibly null.
void presenter::recreate_swap_chain() {
    vk::Extent2D size = window_.pixel_size();
    swap_chain_support support = query_swap_chain_support(device_.physical_device, device_.surface);
    vk::Extent2D clamped = clamp_extent(support.capabilities, size);
    if (clamped.width == 0 || clamped.height == 0) return;

    // A window without area (minimised) has nothing to present to: wait for
    // it to come back without spinning, and give way to a quit request.
    bool waited = false;
    while (size.width == 0 || size.height == 0) {
        if (window_.quit_requested()) return;
        window_.wait_for_events(zero_size_wait);
        size = window_.pixel_size();
        waited = true;
    }
    // The surface may have changed while the window had no area.
    if (waited) support = query_swap_chain_support(device_.physical_device, device_.surface);

    if (swap_chain_) {
        // The old chain's images may still be drawn or shown. The first chain
        // waits for nothing: the uploads started beside it are not its business.
        device_.device.waitIdle();
        std::unique_ptr<swap_chain> old = std::move(swap_chain_);
        // The old chain lives until the end of this block, for the new one's construction and the
        // format comparison. If construction throws, swap_chain_ is left null.
        swap_chain_ = std::make_unique<swap_chain>(device_, support, size, present_mode_, samples_, old.get());
        ++swap_chain_builds_;
        // Pipelines fit only render passes with matching attachment formats, so those built for
        // the old chain could not be used with a changed one.
        if (swap_chain_->colour_format() != old->colour_format() || swap_chain_->depth_format() != old->depth_format()) {
            throw std::runtime_error("Swap chain image or depth format has changed");
        }
    } else {
        swap_chain_ = std::make_unique<swap_chain>(device_, support, size, present_mode_, samples_, nullptr);
        ++swap_chain_builds_;
    }
}

// Clear values follow attachment order, colour then depth. The viewport starts at the bottom with
// negative height: at 720 pixels, y = -1 maps to row 720 and y = +1 to row 0. Pipelines used here
// need dynamic viewport and scissor.
void presenter::begin_render_pass(vk::CommandBuffer command_buffer, const std::array<float, 3>& clear_rgb) {
    swap_chain& chain = *swap_chain_;
    vk::Extent2D extent = chain.extent();
    std::array<vk::ClearValue, 2> clear_values = {
        vk::ClearValue(vk::ClearColorValue(std::array<float, 4>{clear_rgb[0], clear_rgb[1], clear_rgb[2], 1.0f})),
        vk::ClearValue(vk::ClearDepthStencilValue(1.0f, 0)),
    };
    command_buffer.beginRenderPass(
        vk::RenderPassBeginInfo(chain.render_pass(), chain.framebuffer(image_index_), vk::Rect2D({0, 0}, extent),
                                clear_values),
        vk::SubpassContents::eInline);
    // Y points up, as the games' projections expect.
    command_buffer.setViewport(0, vk::Viewport(0.0f, static_cast<float>(extent.height), static_cast<float>(extent.width),
                                               -static_cast<float>(extent.height), 0.0f, 1.0f));
    command_buffer.setScissor(0, vk::Rect2D({0, 0}, extent));
}

}  // namespace tvl
