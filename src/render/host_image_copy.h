#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <vulkan/vulkan.hpp>

namespace tvl {

class gpu_texture;
class vulkan_device;

// The device extensions host image copies need on a device made for Vulkan 1.2.
inline constexpr std::array<const char*, 3> host_image_copy_extensions = {
    "VK_EXT_host_image_copy",
    "VK_KHR_copy_commands2",
    "VK_KHR_format_feature_flags2",
};

// Whether the device offers host image copies (the extensions and the
// feature) into images laid out for shader reads.
bool offers_host_image_copy(vk::PhysicalDevice device);

// Whether a host copy may fill a sampled, optimally tiled image of `format`
// on this device without slowing the device's own reads of it.
bool host_copy_suits(const vulkan_device& device, vk::Format format);

// Where the bytes of each region lie in `parts`, read back to back: region i
// starts `regions[i].bufferOffset` bytes into them and covers its extent at
// `texel_size` bytes a texel, all of it inside one part. Throws
// std::runtime_error when a region does not fit that way.
std::vector<const std::uint8_t*> region_sources(std::span<const std::span<const std::uint8_t>> parts,
                                                std::span<const vk::BufferImageCopy> regions,
                                                std::uint32_t texel_size);

// Makes the texture's image (its shape already set) and fills it from host
// memory with no staging and no queue work: the levels of `regions`, read
// from `parts` as above. The image ends laid out for shader reads, which any
// later submission sees. Call only where `host_copy_suits` says so. False,
// with nothing made, when the device has no memory for such an image (it
// may need another kind than other textures): the caller stages it instead.
bool upload_texture_on_host(const vulkan_device& device, gpu_texture& texture,
                            std::span<const std::span<const std::uint8_t>> parts,
                            std::span<const vk::BufferImageCopy> regions);

}  // namespace tvl
