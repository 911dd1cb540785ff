/*
 * Decides the settings of a swap chain and its render pass from what the surface or device
 * reports. The functions keep no state and create no Vulkan objects, so they can be called in any
 * order. They stand apart from each other, except that choose_extent falls back on clamp_extent.
 */
#include "render/swap_chain_choices.h"

#include <algorithm>
#include <stdexcept>

namespace tvl {

vk::SurfaceFormatKHR choose_surface_format(std::span<const vk::SurfaceFormatKHR> formats) {
    for (const auto& format : formats) {
        if (format.colorSpace == vk::ColorSpaceKHR::eSrgbNonlinear &&
            (format.format == vk::Format::eR8G8B8A8Unorm || format.format == vk::Format::eB8G8R8A8Unorm)) {
            return format;
        }
    }
    return formats.front();
}

vk::PresentModeKHR choose_present_mode(std::span<const vk::PresentModeKHR> modes, vk::PresentModeKHR requested) {
    if (std::find(modes.begin(), modes.end(), requested) != modes.end()) return requested;
    return vk::PresentModeKHR::eFifo;
}

vk::Extent2D clamp_extent(const vk::SurfaceCapabilitiesKHR& capabilities, vk::Extent2D requested) {
    // The bounds are inclusive. With limits of 200 to 1000, a request of 150 becomes 200 and one
    // of 1200 becomes 1000.
    auto clamp = [](std::uint32_t value, std::uint32_t low, std::uint32_t high) {
        return value < low ? low : std::min(value, high);
    };
    return {clamp(requested.width, capabilities.minImageExtent.width, capabilities.maxImageExtent.width),
            clamp(requested.height, capabilities.minImageExtent.height, capabilities.maxImageExtent.height)};
}

vk::Extent2D choose_extent(const vk::SurfaceCapabilitiesKHR& capabilities, vk::Extent2D requested) {
    if (capabilities.currentExtent.width != 0xFFFFFFFFu) return capabilities.currentExtent;
    return clamp_extent(capabilities, requested);
}

std::uint32_t choose_image_count(const vk::SurfaceCapabilitiesKHR& capabilities) {
    std::uint32_t count = capabilities.minImageCount + 1;
    // A maximum of 0 means the surface sets no limit. A minimum of 2 gives 3 images, or 2 when the
    // maximum is also 2.
    if (capabilities.maxImageCount != 0 && capabilities.maxImageCount < count) count = capabilities.maxImageCount;
    return count;
}

// The order matters, since subpasses and framebuffers refer to attachments by index: 0 is colour,
// 1 depth, 2 the resolve target.
std::vector<vk::AttachmentDescription2> render_pass_attachments(vk::Format colour, vk::Format depth,
                                                                vk::SampleCountFlagBits samples) {
    bool multisampled = samples != vk::SampleCountFlagBits::e1;
    std::vector<vk::AttachmentDescription2> attachments;
    // Multisampled colour need not be stored, because the resolve target carries the result.
    // Without multisampling this image is itself presented, so it is stored and ends in the
    // present layout.
    attachments.push_back(vk::AttachmentDescription2(
        {}, colour, samples, vk::AttachmentLoadOp::eClear,
        multisampled ? vk::AttachmentStoreOp::eDontCare : vk::AttachmentStoreOp::eStore,
        vk::AttachmentLoadOp::eDontCare, vk::AttachmentStoreOp::eDontCare, vk::ImageLayout::eUndefined,
        multisampled ? vk::ImageLayout::eColorAttachmentOptimal : vk::ImageLayout::ePresentSrcKHR));
    attachments.push_back(vk::AttachmentDescription2(
        {}, depth, samples, vk::AttachmentLoadOp::eClear, vk::AttachmentStoreOp::eDontCare,
        vk::AttachmentLoadOp::eDontCare, vk::AttachmentStoreOp::eDontCare, vk::ImageLayout::eUndefined,
        vk::ImageLayout::eDepthStencilAttachmentOptimal));
    if (multisampled) {
        attachments.push_back(vk::AttachmentDescription2(
            {}, colour, vk::SampleCountFlagBits::e1, vk::AttachmentLoadOp::eDontCare, vk::AttachmentStoreOp::eStore,
            vk::AttachmentLoadOp::eDontCare, vk::AttachmentStoreOp::eDontCare, vk::ImageLayout::eUndefined,
            vk::ImageLayout::ePresentSrcKHR));
    }
    return attachments;
}

std::uint32_t choose_sample_count(std::uint32_t requested, vk::SampleCountFlags allowed) {
    std::uint32_t allowed_bits = static_cast<std::uint32_t>(allowed);
    // A value from the settings file that is no power of two from 1 to 64
    // would name no sample count at all: start from the power of two below it.
    std::uint32_t count = 1;
    while (count < 64 && count * 2 <= requested) count *= 2;
    // Halving works because each sample count flag has the value of its count. A request of 12
    // starts at 8; if only 1 and 4 are allowed (bits 5), 8 fails and 4 is returned.
    while ((count & allowed_bits) == 0) {
        if (count <= 1) throw std::runtime_error("Unable to determine a valid sample count value");
        count /= 2;
    }
    return count;
}

}  // namespace tvl
