#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <vulkan/vulkan.hpp>

namespace tvl {

class vulkan_device;

inline constexpr const char* application_name = "Tarvolt";
// 0.7.1 in the classic version encoding.
inline constexpr std::uint32_t application_version = VK_MAKE_VERSION(0, 7, 1);

// Test-only additions to the instance: the program itself runs with none.
struct vulkan_instance_options {
    std::vector<const char*> layers;
    std::vector<const char*> extensions;
    // When set, a debug-utils messenger is made from it (and chained into
    // instance creation); the device record destroys it before the instance.
    const vk::DebugUtilsMessengerCreateInfoEXT* debug_messenger = nullptr;
};

// Creates the instance with SDL's surface extensions, stores it in the record
// and loads the dispatcher's instance-level entry points. Throws on failure.
void create_vulkan_instance(vulkan_device& record, const vulkan_instance_options& options = {});
// The same with the surface extensions given: asked of SDL beforehand, so the
// instance can be made on a thread other than the one SDL's video runs on.
// `offered` is the loader's list of instance extensions when the caller has
// read it already (each reading scans the loader's manifests again); when
// empty it is read here.
void create_vulkan_instance(vulkan_device& record, std::span<const char* const> surface_extensions,
                            const vulkan_instance_options& options = {},
                            std::span<const vk::ExtensionProperties> offered = {});

// The instance extensions SDL needs for a surface, in SDL's order. Throws
// std::runtime_error "Failed to get Vulkan extension list from SDL".
std::vector<const char*> get_sdl_vulkan_instance_extensions();

// Throws std::runtime_error "Missing required Vulkan extension for SDL: {}"
// naming the first of `needed` that `offered` lacks.
void check_instance_extensions(std::span<const char* const> needed,
                               std::span<const vk::ExtensionProperties> offered);

// "{major}.{minor}.{patch}" of a Vulkan version number.
struct api_version_parts {
    std::uint32_t major, minor, patch;
};
api_version_parts split_api_version(std::uint32_t version);

}  // namespace tvl
