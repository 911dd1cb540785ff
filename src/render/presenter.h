#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "render/presenter_window.h"
#include "render/swap_chain.h"

namespace tvl {

class vulkan_device;

// Turns recorded frames into presented ones: owns the swap chain and the
// command buffers of the two frames in flight, and rebuilds the swap chain
// when the surface goes out of date or the window's size changes. Pacing of
// the program comes from its fence wait and FIFO presentation. Main thread only.
class presenter {
public:
    // Chooses the sample count (the `msaa_samples` setting lowered until the
    // device allows it; read the result back with msaa_samples()), builds the
    // first swap chain and the frames' command buffers.
    presenter(vulkan_device& device, presenter_window& window, std::uint32_t msaa_samples);
    ~presenter();
    presenter(const presenter&) = delete;
    presenter& operator=(const presenter&) = delete;

    // The command buffer to record the frame into, already begun; null when
    // the frame is skipped because the swap chain had to be rebuilt.
    vk::CommandBuffer begin_frame();
    // Ends, submits and presents the frame, rebuilds the swap chain when
    // needed and moves on to the other frame slot.
    void end_frame();
    // Rebuilds the swap chain for the window's current size (also the first build).
    void recreate_swap_chain();

    // Begins the swap chain's render pass for the acquired image: clear to
    // `clear_rgb` with alpha 1, depth 1.0 and stencil 0; viewport with Y up
    // and a scissor over the whole extent.
    void begin_render_pass(vk::CommandBuffer command_buffer, const std::array<float, 3>& clear_rgb);

    std::uint32_t frame_index() const { return frame_index_; }
    std::uint32_t image_index() const { return image_index_; }
    bool frame_begun() const { return frame_begun_; }
    vk::SampleCountFlagBits sample_count() const { return samples_; }
    std::uint32_t msaa_samples() const { return static_cast<std::uint32_t>(samples_); }
    vk::PresentModeKHR present_mode() const { return present_mode_; }
    // Null only while no swap chain could be built yet (a window of zero size).
    swap_chain* current_swap_chain() const { return swap_chain_.get(); }
    std::size_t command_buffer_count() const { return command_buffers_.size(); }
    vk::CommandBuffer command_buffer(std::uint32_t frame) const { return command_buffers_.at(frame); }
    // Number of swap chains built so far.
    std::uint64_t swap_chain_builds() const { return swap_chain_builds_; }

    // Longest wait for window events while the window has no area.
    static constexpr std::chrono::milliseconds zero_size_wait{50};

private:
    void wait_for_fence(vk::Fence fence) const;

    presenter_window& window_;
    vulkan_device& device_;
    vk::PresentModeKHR present_mode_ = vk::PresentModeKHR::eFifo;
    vk::SampleCountFlagBits samples_ = vk::SampleCountFlagBits::e1;
    std::unique_ptr<swap_chain> swap_chain_;
    std::vector<vk::CommandBuffer> command_buffers_;
    std::uint32_t image_index_ = 0;
    std::uint32_t frame_index_ = 0;
    bool frame_begun_ = false;
    std::uint64_t swap_chain_builds_ = 0;
};

}  // namespace tvl
