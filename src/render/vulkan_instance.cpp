/*
 * Creates the Vulkan instance and, on request, its debug messenger. The shorter
 * create_vulkan_instance asks SDL for the surface extensions and forwards them to the longer one,
 * which checks the loader, creates the instance, loads its functions into the shared dispatcher
 * and then checks the extensions. The dispatcher's global functions must be loaded before either
 * is called.
 */
#include "render/vulkan_instance.h"

#include <SDL3/SDL_vulkan.h>

#include <stdexcept>
#include <string>
#include <unordered_set>

#include <spdlog/spdlog.h>

#include "render/physical_device_query.h"
#include "render/vulkan_device.h"

namespace tvl {

// Major sits in bits 22 to 28, minor in 12 to 21 and patch in 0 to 11; the mask drops the variant
// bits above major. For example, 0x4030FA splits into 1, 3 and 250.
api_version_parts split_api_version(std::uint32_t version) {
    return {(version >> 22) & 0x7Fu, (version >> 12) & 0x3FFu, version & 0xFFFu};
}

std::vector<const char*> get_sdl_vulkan_instance_extensions() {
    Uint32 count = 0;
    const char* const* names = SDL_Vulkan_GetInstanceExtensions(&count);
    if (!names) throw std::runtime_error("Failed to get Vulkan extension list from SDL");
    std::vector<const char*> result;
    result.reserve(count);
    for (Uint32 i = 0; i < count; ++i) result.push_back(names[i]);
    return result;
}

void check_instance_extensions(std::span<const char* const> needed,
                               std::span<const vk::ExtensionProperties> offered) {
    // Holds copies of the names, so the lookup compares text and not pointers. The first needed
    // name that is absent is the one reported.
    std::unordered_set<std::string> names;
    for (const auto& extension : offered) names.emplace(fixed_name(extension.extensionName));
    for (const char* name : needed) {
        if (!names.contains(name)) throw std::runtime_error(std::string("Missing required Vulkan extension for SDL: ") + name);
    }
}

void create_vulkan_instance(vulkan_device& record, const vulkan_instance_options& options) {
    create_vulkan_instance(record, get_sdl_vulkan_instance_extensions(), options);
}

void create_vulkan_instance(vulkan_device& record, std::span<const char* const> surface_extensions,
                            const vulkan_instance_options& options, std::span<const vk::ExtensionProperties> offered) {
    if (!VULKAN_HPP_DEFAULT_DISPATCHER.vkEnumerateInstanceVersion) {
        // A Vulkan 1.0 loader could not give the API 1.2 instance anyway.
        throw std::runtime_error("The Vulkan loader is too old: Vulkan 1.1 or later is required");
    }
    std::uint32_t version = vk::enumerateInstanceVersion();
    auto parts = split_api_version(version);
    spdlog::info("Vulkan: API version detected (instance-level): {:d}.{:d}.{:d}", parts.major, parts.minor,
                 parts.patch);

    vk::ApplicationInfo application(application_name, application_version, application_name, application_version,
                                    VK_API_VERSION_1_2);
    std::vector<const char*> extensions(surface_extensions.begin(), surface_extensions.end());
    extensions.insert(extensions.end(), options.extensions.begin(), options.extensions.end());
    vk::InstanceCreateInfo info({}, &application, options.layers, extensions);
    // Chaining the messenger's settings here also reports messages from creating and destroying
    // the instance, which the messenger object itself cannot cover.
    if (options.debug_messenger) info.pNext = options.debug_messenger;

    record.instance = vk::createInstance(info);
    // Loads the instance-level functions, among them the one that creates the messenger below.
    VULKAN_HPP_DEFAULT_DISPATCHER.init(record.instance);
    if (options.debug_messenger) {
        record.debug_messenger = record.instance.createDebugUtilsMessengerEXT(*options.debug_messenger);
    }

    // An empty list means the caller enumerated nothing, so it is done here. Only the surface
    // extensions are checked, not options.extensions. If this throws, the record already owns the
    // instance and its destructor destroys it.
    if (!offered.empty()) {
        check_instance_extensions(surface_extensions, offered);
    } else {
        check_instance_extensions(surface_extensions, vk::enumerateInstanceExtensionProperties());
    }
}

}  // namespace tvl
