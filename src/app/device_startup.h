#pragma once

#include <filesystem>
#include <future>
#include <memory>

#include "render/vulkan_instance.h"

struct SDL_Window;

namespace tvl {

class vulkan_device;

// The renderer's device brought up on a worker thread while the main thread
// creates the window: instance, device choice, logical device and the
// pipeline cache do not need the window, only the surface does. Built after
// SDL's video and the Vulkan loader are up, before the window.
class device_startup {
public:
    // Loads SDL's Vulkan library (held until this ends; the window takes its
    // own hold), asks SDL for the surface extensions and starts the worker.
    // `options` are for tests; the program runs with none.
    explicit device_startup(std::filesystem::path pipeline_cache, const vulkan_instance_options& options = {});
    // Waits for the worker when finish was never called (a failure on the
    // way), dropping what it built.
    ~device_startup();
    device_startup(const device_startup&) = delete;
    device_startup& operator=(const device_startup&) = delete;

    // Main thread, once the window exists: the device with the window's
    // surface. A failure on the worker is rethrown here. When the device
    // chosen without the surface cannot present to it, it is dropped and the
    // device is chosen again with the surface, which ends in the usual error
    // when no device can present.
    std::unique_ptr<vulkan_device> finish(SDL_Window* window);

private:
    std::filesystem::path pipeline_cache_;
    bool sdl_library_held_ = false;
    std::future<std::unique_ptr<vulkan_device>> worker_;
};

}  // namespace tvl
