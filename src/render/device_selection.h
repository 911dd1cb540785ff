#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "render/device_requirements.h"
#include "render/physical_device_query.h"

namespace tvl {

// Requirement checks of one device, one byte (0/1) each.
struct device_checks {
    std::uint8_t queues = 0;
    std::uint8_t surface = 0;
    std::uint8_t sampler_anisotropy = 0;
    std::uint8_t scalar_block_layout = 0;
    std::uint8_t shader_sampled_image_array_non_uniform_indexing = 0;
    std::uint8_t descriptor_binding_partially_bound = 0;
    std::uint8_t extended_dynamic_state = 0;
    std::uint8_t synchronization2 = 0;
};

struct device_candidate {
    vk::PhysicalDevice device;
    vk::PhysicalDeviceProperties properties;
    device_checks checks;
    std::vector<std::string> missing_extensions;  // lexicographic order
    optional_device_features optional_features;
    format_support_bytes format_support{};
    std::vector<const char*> extensions_to_enable;  // point into optional_device_extensions
    std::uint8_t suitable = 0;
    vk::Extent3D max_rgba8_extent;
};

struct device_candidate_list {
    vk::Instance instance;
    std::vector<device_candidate> candidates;  // enumeration order
    std::vector<vk::PresentModeKHR> present_modes;  // of the chosen device
    std::int32_t selected_index = -1;
};

// What the chosen device brings to the logical device.
struct device_selection {
    vk::PhysicalDevice device;
    std::vector<const char*> extensions;
    optional_device_features optional_features;
    format_support_bytes format_support{};
    vk::PhysicalDeviceProperties properties;
    vk::Extent3D max_rgba8_extent;
};

using device_query_factory = std::function<std::unique_ptr<physical_device_query>(const device_candidate&)>;

// Logs every device, checks each against the renderer's requirements and
// returns the best suitable one by device type. Throws std::runtime_error
// when none is suitable.
device_selection select_vulkan_device(device_candidate_list& list, vk::SurfaceKHR surface);
device_selection select_vulkan_device(device_candidate_list& list, const device_query_factory& make_query);

// Index of the chosen candidate among those marked suitable, if any.
std::optional<std::size_t> choose_device(const std::vector<device_candidate>& candidates);

// Logs whether the device can sample `format` and returns the properties when it can.
std::optional<vk::ImageFormatProperties> check_image_format(physical_device_query& query, vk::Format format);

void log_extension_support(bool required, std::string_view name, bool supported);
void log_missing_feature(std::string_view name);

// "Failed to find a suitable GPU. ..." naming the log folder.
std::string no_suitable_gpu_message();

}  // namespace tvl
