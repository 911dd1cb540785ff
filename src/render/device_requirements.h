#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <vulkan/vulkan.hpp>

namespace tvl {

// Device extensions the renderer cannot run without.
inline constexpr std::array<const char*, 3> required_device_extensions = {
    "VK_KHR_swapchain",
    "VK_EXT_extended_dynamic_state",
    "VK_KHR_synchronization2",
};

// What the chosen device can do beyond the requirements, one byte (0/1) each.
struct optional_device_features {
    std::uint8_t memory_budget = 0;
    std::uint8_t buffer_device_address = 0;
    std::uint8_t memory_priority = 0;
    std::uint8_t pageable_device_local_memory = 0;
    std::uint8_t dynamic_rendering = 0;
    std::uint8_t maintenance4 = 0;
    std::uint8_t maintenance5 = 0;
    std::uint8_t formats_4444 = 0;
    // Copies from memory straight into images (the interface's first textures).
    std::uint8_t host_image_copy = 0;

    friend bool operator==(const optional_device_features&, const optional_device_features&) = default;
};

// The optional extensions, in the order they are matched against the offered
// list. `enable_when_offered` extensions are enabled as soon as they are
// offered; the others only as the dynamic-rendering + maintenance5 pair.
struct optional_extension {
    const char* name;
    std::uint8_t optional_device_features::*flag;
    bool enable_when_offered;
};

inline constexpr std::array<optional_extension, 7> optional_device_extensions = {{
    {"VK_EXT_memory_budget", &optional_device_features::memory_budget, true},
    {"VK_EXT_memory_priority", &optional_device_features::memory_priority, true},
    {"VK_EXT_pageable_device_local_memory", &optional_device_features::pageable_device_local_memory, true},
    {"VK_KHR_maintenance4", &optional_device_features::maintenance4, true},
    {"VK_EXT_4444_formats", &optional_device_features::formats_4444, true},
    {"VK_KHR_dynamic_rendering", &optional_device_features::dynamic_rendering, false},
    {"VK_KHR_maintenance5", &optional_device_features::maintenance5, false},
}};

// Indices into optional_device_extensions in the order their support is logged.
inline constexpr std::array<std::size_t, 7> optional_extension_log_order = {0, 1, 2, 5, 3, 6, 4};

// Required device features, in the order their absence is logged.
inline constexpr std::array<const char*, 6> required_feature_names = {
    "samplerAnisotropy",
    "scalarBlockLayout",
    "shaderSampledImageArrayNonUniformIndexing",
    "descriptorBindingPartiallyBound",
    "extendedDynamicState",
    "synchronization2",
};

// Rank of a device type, lower is better; an unknown type ranks last.
int device_type_rank(vk::PhysicalDeviceType type);
std::string_view device_type_name(vk::PhysicalDeviceType type);

// The small texture formats whose sampling support is measured, one byte of
// `format_support` each, in this order. The last two are probed only with
// the named optional feature.
struct probed_format {
    vk::Format format;
    std::string_view log_name;
    std::uint8_t optional_device_features::*needs;  // null: always probed
};

inline constexpr std::array<probed_format, 8> probed_texture_formats = {{
    {vk::Format::eR4G4UnormPack8, "R4G4_UNORM_PACK8", nullptr},
    {vk::Format::eB4G4R4A4UnormPack16, "B4G4R4A4_UNORM_PACK16", nullptr},
    {vk::Format::eR5G6B5UnormPack16, "R5G6B5_UNORM_PACK16", nullptr},
    {vk::Format::eA1R5G5B5UnormPack16, "A1R5G5B5_UNORM_PACK16", nullptr},
    {vk::Format::eR8Unorm, "R8_UNORM", nullptr},
    {vk::Format::eR8G8Unorm, "R8G8_UNORM", nullptr},
    {vk::Format::eA4R4G4B4UnormPack16, "A4R4G4B4_UNORM_PACK16", &optional_device_features::formats_4444},
    {vk::Format::eA8UnormKHR, "A8_UNORM", &optional_device_features::maintenance5},
}};

using format_support_bytes = std::array<std::uint8_t, 8>;

// Log name of a probed format, "???" for any other.
std::string_view probed_format_name(vk::Format format);

}  // namespace tvl
