#pragma once

#include <array>
#include <span>

#include <vulkan/vulkan.hpp>

namespace tvl {

// Library names tried in order when the loader is opened.
inline constexpr std::array<const char*, 2> vulkan_library_names = {"libvulkan.so", "libvulkan.so.1"};

// The Vulkan loader library, opened at run time. Opening it fills the global
// entry points of the default dispatcher; it must outlive every Vulkan object.
class vulkan_loader {
public:
    // Throws std::runtime_error "Failed to load vulkan library!" when none of
    // `names` opens or the library has no vkGetInstanceProcAddr.
    explicit vulkan_loader(std::span<const char* const> names = vulkan_library_names);
    ~vulkan_loader();
    vulkan_loader(const vulkan_loader&) = delete;
    vulkan_loader& operator=(const vulkan_loader&) = delete;

    PFN_vkGetInstanceProcAddr get_instance_proc_addr() const { return get_instance_proc_addr_; }

private:
    void* library_ = nullptr;
    PFN_vkGetInstanceProcAddr get_instance_proc_addr_ = nullptr;
};

}  // namespace tvl
