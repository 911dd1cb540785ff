#include "app/device_startup.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <SDL3/SDL_vulkan.h>
#include <spdlog/spdlog.h>

#include "render/pipeline_cache.h"
#include "render/vulkan_device.h"

namespace tvl {

namespace {

std::unique_ptr<vulkan_device> build_device_before_window(std::vector<const char*> surface_extensions,
                                                          vulkan_instance_options options,
                                                          std::filesystem::path pipeline_cache) {
    auto record = std::make_unique<vulkan_device>();
    create_vulkan_device_before_window(*record, surface_extensions, options);
    open_pipeline_cache(*record, pipeline_cache);
    return record;
}

}  // namespace

device_startup::device_startup(std::filesystem::path pipeline_cache, const vulkan_instance_options& options)
    : pipeline_cache_(std::move(pipeline_cache)) {
    // SDL names the surface extensions only once its Vulkan library is loaded;
    // asked here, on the main thread, the worker calls nothing of SDL.
    if (!SDL_Vulkan_LoadLibrary(nullptr)) {
        throw std::runtime_error(std::string("SDL: Failed to load the Vulkan library: ") + SDL_GetError());
    }
    sdl_library_held_ = true;
    try {
        worker_ = std::async(std::launch::async, build_device_before_window, get_sdl_vulkan_instance_extensions(),
                             options, pipeline_cache_);
    } catch (...) {
        SDL_Vulkan_UnloadLibrary();
        sdl_library_held_ = false;
        throw;
    }
}

device_startup::~device_startup() {
    // A worker still running ends before anything it uses goes; its result or
    // failure goes with the future.
    if (worker_.valid()) worker_.wait();
    if (sdl_library_held_) SDL_Vulkan_UnloadLibrary();
}

std::unique_ptr<vulkan_device> device_startup::finish(SDL_Window* window) {
    std::unique_ptr<vulkan_device> device = worker_.get();
    if (attach_window_surface(*device, window)) return device;
    spdlog::warn("Vulkan: Choosing the device again with the window's surface");
    device.reset();
    device = std::make_unique<vulkan_device>();
    create_vulkan_device(*device, window);
    open_pipeline_cache(*device, pipeline_cache_);
    return device;
}

}  // namespace tvl
