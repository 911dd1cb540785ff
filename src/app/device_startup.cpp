#include "app/device_startup.h"

#include <algorithm>
#include <chrono>
#include <string_view>

#include <spdlog/spdlog.h>

#include "render/physical_device_query.h"
#include "render/pipeline_cache.h"
#include "render/vulkan_device.h"
#include "render/vulkan_loader.h"

namespace tvl {

namespace {

// Opened once per process and kept to the end: every Vulkan object needs it.
void load_vulkan_library() { static vulkan_loader loader; }

device_startup::early_device build_device_before_window(std::vector<const char*> choices,
                                                        vulkan_instance_options options,
                                                        std::filesystem::path pipeline_cache,
                                                        std::shared_future<void> logging_started) {
    device_startup::early_device built;
    // Loads the driver; the instance is checked against the same list.
    const std::vector<vk::ExtensionProperties> offered = vk::enumerateInstanceExtensionProperties();
    // Everything from here on logs. A logger that failed to start ends the worker.
    if (logging_started.valid()) logging_started.get();
    const std::vector<const char*> surface_extensions = offered_surface_extensions(choices, offered);
    built.surface_extensions.assign(surface_extensions.begin(), surface_extensions.end());
    built.device = std::make_unique<vulkan_device>();
    create_vulkan_device_before_window(*built.device, surface_extensions, options, offered);
    open_pipeline_cache(*built.device, pipeline_cache);
    return built;
}

// The first extension SDL needs for the window's surface that the instance
// lacks; empty when it has them all.
std::string missing_surface_extension(const std::vector<std::string>& enabled) {
    for (const char* needed : get_sdl_vulkan_instance_extensions()) {
        if (std::find(enabled.begin(), enabled.end(), needed) == enabled.end()) return needed;
    }
    return {};
}

}  // namespace

std::vector<const char*> offered_surface_extensions(std::span<const char* const> choices,
                                                    std::span<const vk::ExtensionProperties> offered) {
    std::vector<const char*> found;
    for (const char* choice : choices) {
        const bool is_offered = std::any_of(offered.begin(), offered.end(), [choice](const vk::ExtensionProperties& e) {
            return fixed_name(e.extensionName) == std::string_view(choice);
        });
        if (is_offered) found.push_back(choice);
    }
    return found;
}

device_startup::device_startup(std::filesystem::path pipeline_cache, std::shared_future<void> logging_started,
                               const vulkan_instance_options& options, std::span<const char* const> choices)
    : pipeline_cache_(std::move(pipeline_cache)) {
    load_vulkan_library();
    worker_ = std::async(std::launch::async, build_device_before_window,
                         std::vector<const char*>(choices.begin(), choices.end()), options, pipeline_cache_,
                         std::move(logging_started));
}

device_startup::~device_startup() {
    // A worker still running ends before anything it uses goes; its result or
    // failure goes with the future.
    if (worker_.valid()) worker_.wait();
}

std::unique_ptr<vulkan_device> device_startup::finish(SDL_Window* window) {
    const auto waiting = std::chrono::steady_clock::now();
    early_device built = worker_.get();
    // Says which of the two was the longer way on this machine: the worker or
    // the window, sound and settings made meanwhile.
    spdlog::info("Vulkan: The main thread waited {:.1f} ms for the device started before the window",
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - waiting).count());
    const std::string missing = missing_surface_extension(built.surface_extensions);
    if (!missing.empty()) {
        spdlog::warn("Vulkan: The instance made before the window lacks {}, which the window needs", missing);
    } else if (attach_window_surface(*built.device, window)) {
        return std::move(built.device);
    }
    spdlog::warn("Vulkan: Choosing the device again with the window's surface");
    built.device.reset();
    auto device = std::make_unique<vulkan_device>();
    create_vulkan_device(*device, window);
    open_pipeline_cache(*device, pipeline_cache_);
    return device;
}

}  // namespace tvl
