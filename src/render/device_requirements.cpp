/*
 * Turns Vulkan enum values into ranks and log names by searching small fixed tables, with a
 * fallback for values that are not listed.
 */
#include "render/device_requirements.h"

namespace tvl {

namespace {

struct device_type_entry {
    vk::PhysicalDeviceType type;
    std::string_view name;
    int rank;
};

// Lookups compare the type, so row order does not matter; only the rank decides preference, from
// discrete at 0 to other at 4.
constexpr std::array<device_type_entry, 5> device_types = {{
    {vk::PhysicalDeviceType::eOther, "OTHER", 4},
    {vk::PhysicalDeviceType::eIntegratedGpu, "INTEGRATED_GPU", 1},
    {vk::PhysicalDeviceType::eDiscreteGpu, "DISCRETE_GPU", 0},
    {vk::PhysicalDeviceType::eVirtualGpu, "VIRTUAL_GPU", 2},
    {vk::PhysicalDeviceType::eCpu, "CPU", 3},
}};
// One above the highest rank in the table.
constexpr int unknown_type_rank = 5;

}  // namespace

int device_type_rank(vk::PhysicalDeviceType type) {
    for (const auto& entry : device_types) {
        if (entry.type == type) return entry.rank;
    }
    return unknown_type_rank;
}

std::string_view device_type_name(vk::PhysicalDeviceType type) {
    for (const auto& entry : device_types) {
        if (entry.type == type) return entry.name;
    }
    return "???";
}

std::string_view probed_format_name(vk::Format format) {
    for (const auto& entry : probed_texture_formats) {
        if (entry.format == format) return entry.log_name;
    }
    return "???";
}

}  // namespace tvl
