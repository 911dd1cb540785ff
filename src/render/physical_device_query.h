#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "render/device_requirements.h"
#include "render/queue_families.h"

namespace tvl {

struct swap_chain_support {
    vk::SurfaceCapabilitiesKHR capabilities;
    std::vector<vk::SurfaceFormatKHR> formats;
    std::vector<vk::PresentModeKHR> present_modes;
};

// Device extensions offered, as far as the renderer cares.
struct offered_device_extensions {
    bool extended_dynamic_state = false;
    bool synchronization2 = false;
    bool memory_priority = false;
    bool pageable_device_local_memory = false;
    bool formats_4444 = false;
    bool maintenance4 = false;
    bool maintenance5 = false;
};

// Feature values a device reports.
struct reported_device_features {
    bool sampler_anisotropy = false;
    bool scalar_block_layout = false;
    bool shader_sampled_image_array_non_uniform_indexing = false;
    bool descriptor_binding_partially_bound = false;
    bool extended_dynamic_state = false;
    bool synchronization2 = false;
    bool memory_priority = false;
    bool pageable_device_local_memory = false;
    bool buffer_device_address = false;
    bool format_a4r4g4b4 = false;
    bool maintenance4 = false;
    bool maintenance5 = false;
};

// What device selection asks of one physical device. The Vulkan version talks
// to the driver; tests describe devices and surfaces with plain tables.
class physical_device_query {
public:
    virtual ~physical_device_query() = default;
    virtual std::vector<vk::QueueFamilyProperties> queue_families() = 0;
    // Throws Vulkan-Hpp's error with "Failed to get surface support".
    virtual bool surface_support(std::uint32_t family) = 0;
    virtual std::vector<vk::ExtensionProperties> extensions() = 0;
    virtual swap_chain_support surface_details() = 0;
    // The feature chain holds only structures of extensions the device offers.
    virtual reported_device_features features(const offered_device_extensions& offered) = 0;
    // Properties of a 2-D, optimal-tiling, sampled transfer source and
    // destination image of `format`; the raw result says whether it works.
    virtual vk::Result image_format(vk::Format format, vk::ImageFormatProperties& out) = 0;
    virtual std::vector<vk::PresentModeKHR> present_modes() = 0;
};

class vulkan_physical_device_query final : public physical_device_query {
public:
    vulkan_physical_device_query(vk::PhysicalDevice device, vk::SurfaceKHR surface)
        : device_(device), surface_(surface) {}

    std::vector<vk::QueueFamilyProperties> queue_families() override;
    bool surface_support(std::uint32_t family) override;
    std::vector<vk::ExtensionProperties> extensions() override;
    swap_chain_support surface_details() override;
    reported_device_features features(const offered_device_extensions& offered) override;
    vk::Result image_format(vk::Format format, vk::ImageFormatProperties& out) override;
    std::vector<vk::PresentModeKHR> present_modes() override;

private:
    vk::PhysicalDevice device_;
    vk::SurfaceKHR surface_;
};

// The query of a device chosen before the window, and so its surface, exists:
// a family that draws is taken to present, and the surface to offer FIFO
// presentation in some format. attach_window_surface checks both once the
// surface is there.
class surfaceless_device_query final : public physical_device_query {
public:
    explicit surfaceless_device_query(vk::PhysicalDevice device) : device_(device, nullptr) {}

    std::vector<vk::QueueFamilyProperties> queue_families() override { return device_.queue_families(); }
    bool surface_support(std::uint32_t family) override;
    std::vector<vk::ExtensionProperties> extensions() override { return device_.extensions(); }
    swap_chain_support surface_details() override;
    reported_device_features features(const offered_device_extensions& offered) override {
        return device_.features(offered);
    }
    vk::Result image_format(vk::Format format, vk::ImageFormatProperties& out) override {
        return device_.image_format(format, out);
    }
    std::vector<vk::PresentModeKHR> present_modes() override { return {vk::PresentModeKHR::eFifo}; }

private:
    vulkan_physical_device_query device_;
    std::vector<vk::QueueFamilyProperties> families_;
};

queue_family_indices find_queue_families(physical_device_query& query);
queue_family_indices find_queue_families(vk::PhysicalDevice device, vk::SurfaceKHR surface);
swap_chain_support query_swap_chain_support(vk::PhysicalDevice device, vk::SurfaceKHR surface);

// A fixed-size name field up to its first NUL, at most its full length.
template <std::size_t N>
std::string_view fixed_name(const vk::ArrayWrapper1D<char, N>& name) {
    const char* data = name.data();
    std::size_t length = 0;
    while (length < N && data[length] != '\0') ++length;
    return {data, length};
}

}  // namespace tvl
