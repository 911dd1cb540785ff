#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <vulkan/vulkan.hpp>

namespace tvl {

// The first SRGB_NONLINEAR R8G8B8A8_UNORM or B8G8R8A8_UNORM format, else the
// first reported one. `formats` must not be empty.
vk::SurfaceFormatKHR choose_surface_format(std::span<const vk::SurfaceFormatKHR> formats);

// The requested mode when the surface lists it, else FIFO (always available).
vk::PresentModeKHR choose_present_mode(std::span<const vk::PresentModeKHR> modes, vk::PresentModeKHR requested);

// The surface's fixed extent, or the requested one clamped to its limits when
// the surface leaves the extent to the swap chain (width 0xFFFFFFFF).
vk::Extent2D choose_extent(const vk::SurfaceCapabilitiesKHR& capabilities, vk::Extent2D requested);

// One more than the minimum, within the maximum when the surface has one.
std::uint32_t choose_image_count(const vk::SurfaceCapabilitiesKHR& capabilities);

// `requested` clamped per component into the surface's extent limits.
vk::Extent2D clamp_extent(const vk::SurfaceCapabilitiesKHR& capabilities, vk::Extent2D requested);

// The render pass attachments: colour, depth and, when multisampled, the
// single-sampled resolve target that is presented.
std::vector<vk::AttachmentDescription2> render_pass_attachments(vk::Format colour, vk::Format depth,
                                                                vk::SampleCountFlagBits samples);

// The largest power of two not above `requested` (1 to 64) that `allowed`
// contains. Throws std::runtime_error "Unable to determine a valid sample
// count value" when not even 1 is allowed.
std::uint32_t choose_sample_count(std::uint32_t requested, vk::SampleCountFlags allowed);

}  // namespace tvl
