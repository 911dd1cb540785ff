/*
 * Fills textures by copying host memory straight into their images, with no staging buffer or
 * command buffer. Support is settled in two stages: offers_host_image_copy asks what a physical
 * device can do, and host_copy_suits asks about one format on a device where the feature is on.
 * The upload then finds the source bytes of each region, makes the image, moves it to the
 * shader-read layout and copies all regions in one call. Both the transition and the copy run on
 * the calling thread.
 */
#include "render/host_image_copy.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "render/gpu_texture.h"
#include "render/physical_device_query.h"
#include "render/vulkan_device.h"

namespace tvl {

namespace {

// The driver's answer about performance depends on the usage flags, so host_copy_suits asks with
// this whole set and not with the sampled flag alone.
constexpr vk::ImageUsageFlags host_copied_usage = vk::ImageUsageFlagBits::eHostTransferEXT |
                                                  vk::ImageUsageFlagBits::eSampled |
                                                  vk::ImageUsageFlagBits::eTransferSrc |
                                                  vk::ImageUsageFlagBits::eTransferDst;

bool offers_extensions(vk::PhysicalDevice device) {
    const std::vector<vk::ExtensionProperties> offered = device.enumerateDeviceExtensionProperties();
    return std::all_of(host_image_copy_extensions.begin(), host_image_copy_extensions.end(), [&](const char* name) {
        return std::any_of(offered.begin(), offered.end(), [name](const vk::ExtensionProperties& e) {
            return fixed_name(e.extensionName) == name;
        });
    });
}

// Asks twice, as Vulkan does for lists: with null arrays the first call returns only the counts,
// and the second fills the array sized from them.
bool copies_into_shader_read_layout(vk::PhysicalDevice device) {
    vk::PhysicalDeviceHostImageCopyPropertiesEXT copy;
    vk::PhysicalDeviceProperties2 properties;
    properties.pNext = &copy;
    device.getProperties2(&properties);
    std::vector<vk::ImageLayout> layouts(copy.copyDstLayoutCount);
    copy.pCopyDstLayouts = layouts.data();
    // The first call also wrote a source count. Source layouts don't matter here, so the second
    // call gets no array to fill for them.
    copy.pCopySrcLayouts = nullptr;
    copy.copySrcLayoutCount = 0;
    device.getProperties2(&properties);
    // The second call writes back how many entries it filled. Taking the smaller number drops
    // unfilled ones (room for 5, 4 filled, leaves 4) and never grows the list.
    layouts.resize(std::min<std::size_t>(layouts.size(), copy.copyDstLayoutCount));
    return std::find(layouts.begin(), layouts.end(), vk::ImageLayout::eShaderReadOnlyOptimal) != layouts.end();
}

}  // namespace

bool offers_host_image_copy(vk::PhysicalDevice device) {
    // Comes first because the feature and property structures queried below belong to these
    // extensions.
    if (!offers_extensions(device)) return false;
    vk::PhysicalDeviceHostImageCopyFeaturesEXT host_copy;
    vk::PhysicalDeviceFeatures2 features;
    features.pNext = &host_copy;
    device.getFeatures2(&features);
    return host_copy.hostImageCopy == VK_TRUE && copies_into_shader_read_layout(device);
}

bool host_copy_suits(const vulkan_device& device, vk::Format format) {
    if (!device.optional_features.host_image_copy) return false;
    vk::FormatProperties3 features3;
    vk::FormatProperties2 features;
    features.pNext = &features3;
    device.physical_device.getFormatProperties2(format, &features);
    const vk::FormatFeatureFlags2 needed = vk::FormatFeatureFlagBits2::eHostImageTransferEXT |
                                           vk::FormatFeatureFlagBits2::eSampledImage |
                                           vk::FormatFeatureFlagBits2::eTransferSrc |
                                           vk::FormatFeatureFlagBits2::eTransferDst;
    // Compares with the whole mask, since a plain non-zero test would accept a format that has
    // just one of the four features.
    if ((features3.optimalTilingFeatures & needed) != needed) return false;

    // A device may keep such images in a slower layout or memory; then the
    // staging copy is the better way.
    vk::HostImageCopyDevicePerformanceQueryEXT performance;
    vk::ImageFormatProperties2 properties;
    properties.pNext = &performance;
    const vk::PhysicalDeviceImageFormatInfo2 info(format, vk::ImageType::e2D, vk::ImageTiling::eOptimal,
                                                  host_copied_usage);
    const vk::Result result = device.physical_device.getImageFormatProperties2(&info, &properties);
    // The result is tested first: when the format and usage are not supported together, the
    // performance structure holds no answer.
    return result == vk::Result::eSuccess && performance.optimalDeviceAccess == VK_TRUE;
}

std::vector<const std::uint8_t*> region_sources(std::span<const std::span<const std::uint8_t>> parts,
                                                std::span<const vk::BufferImageCopy> regions,
                                                std::uint32_t texel_size) {
    std::vector<const std::uint8_t*> sources;
    sources.reserve(regions.size());
    for (const vk::BufferImageCopy& region : regions) {
        // Widened to 64 bits before multiplying: 32768 x 32768 texels of 4 bytes make 4294967296
        // bytes, which would wrap to 0 in 32 bits.
        const std::uint64_t bytes = static_cast<std::uint64_t>(region.imageExtent.width) * region.imageExtent.height *
                                    region.imageExtent.depth * texel_size;
        std::uint64_t part_start = 0;
        const std::uint8_t* found = nullptr;
        for (const auto& part : parts) {
            // With parts of 64 and 16 bytes, a 2x2 level of 4-byte texels at byte 64 fails in the
            // first part (64 is not below 64) and fits the second at offset 0, 16 bytes of 16. The
            // subtraction wraps when the region starts before this part, which the first test
            // below rules out. Comparing with the remaining size avoids a sum that could overflow.
            const std::uint64_t offset = region.bufferOffset - part_start;
            if (region.bufferOffset >= part_start && offset < part.size() && bytes <= part.size() - offset) {
                found = part.data() + offset;
                break;
            }
            part_start += part.size();
        }
        // Zero bytes would pass the fit test, so an empty extent or a format whose texel size is 0
        // is refused here.
        if (!found || bytes == 0) {
            throw std::runtime_error(fmt::format("A texture level of {} bytes at byte {} lies outside its {} parts",
                                                 bytes, region.bufferOffset, parts.size()));
        }
        sources.push_back(found);
    }
    return sources;
}

bool upload_texture_on_host(const vulkan_device& device, gpu_texture& texture,
                            std::span<const std::span<const std::uint8_t>> parts,
                            std::span<const vk::BufferImageCopy> regions) {
    // Resolved before the texture is touched, so a region that doesn't fit throws without leaving
    // a half-made image.
    const std::vector<const std::uint8_t*> sources = region_sources(parts, regions, texel_size_of(texture.format));
    texture.host_transfer = true;
    try {
        texture.create_image();
    } catch (const vk::SystemError& e) {
        // Such images may need other memory than the device-local kind
        // textures live in, and the device may have none of it to give.
        spdlog::info("Vulkan: A {}x{} texture is staged instead of copied from the host: {}", texture.extent.width,
                     texture.extent.height, e.what());
        // Cleared so that the image made next for the staged copy is not set up for host copies.
        texture.host_transfer = false;
        return false;
    }
    // Starting from the undefined layout discards any contents, which the copies then supply. The
    // range spans every level and layer, because an image must already be in the layout that the
    // copy names.
    const vk::HostImageLayoutTransitionInfoEXT transition(
        texture.image, vk::ImageLayout::eUndefined, vk::ImageLayout::eShaderReadOnlyOptimal,
        vk::ImageSubresourceRange(vk::ImageAspectFlagBits::eColor, 0, texture.mip_levels, 0, texture.array_layers));
    device.device.transitionImageLayoutEXT(transition);
    std::vector<vk::MemoryToImageCopyEXT> copies;
    copies.reserve(regions.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
        // The two zeros mean tightly packed rows and slices: a level 5 texels wide at 4 bytes each
        // has rows 20 bytes apart. This matches the byte count in region_sources; the regions' own
        // row lengths are not read.
        copies.emplace_back(sources[i], 0, 0, regions[i].imageSubresource, regions[i].imageOffset,
                            regions[i].imageExtent);
    }
    // The copy is complete on return, so the caller's parts need to live only until then.
    device.device.copyMemoryToImageEXT(
        vk::CopyMemoryToImageInfoEXT({}, texture.image, vk::ImageLayout::eShaderReadOnlyOptimal, copies));
    texture.layout = vk::ImageLayout::eShaderReadOnlyOptimal;
    return true;
}

}  // namespace tvl
