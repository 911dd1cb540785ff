/*
 * Opens the Vulkan library by the first name that loads and hands its vkGetInstanceProcAddr to the
 * default dispatcher.
 */
#include "render/vulkan_loader.h"

#include <dlfcn.h>

#include <stdexcept>

#include <spdlog/spdlog.h>

namespace tvl {

vulkan_loader::vulkan_loader(std::span<const char* const> names) {
    for (const char* name : names) {
        library_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (library_) break;
    }
    if (!library_) throw std::runtime_error("Failed to load vulkan library!");
    get_instance_proc_addr_ =
        reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(library_, "vkGetInstanceProcAddr"));
    // A constructor that throws never gets its destructor run, so the handle has to be closed here
    // before the exception leaves.
    if (!get_instance_proc_addr_) {
        dlclose(library_);
        library_ = nullptr;
        throw std::runtime_error("Failed to load vulkan library!");
    }
    VULKAN_HPP_DEFAULT_DISPATCHER.init(get_instance_proc_addr_);
}

vulkan_loader::~vulkan_loader() {
    if (library_) dlclose(library_);
}

}  // namespace tvl
