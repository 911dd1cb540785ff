#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "render/vulkan_instance.h"

struct SDL_Window;

namespace tvl {

class vulkan_device;

// The window-system surface extensions an instance made before the window
// enables when the loader offers them; the window needs one or two of them.
inline constexpr const char* surface_extension_choices[] = {"VK_KHR_surface", "VK_KHR_xlib_surface",
                                                            "VK_KHR_xcb_surface", "VK_KHR_wayland_surface"};

// Those of `choices` found in `offered`, in the order of `choices`.
std::vector<const char*> offered_surface_extensions(std::span<const char* const> choices,
                                                    std::span<const vk::ExtensionProperties> offered);

// The renderer's device brought up on a worker thread while the main thread
// creates the window: loading the driver, the instance, the device choice,
// the logical device and the pipeline cache need no window, only the surface
// does. The worker calls nothing of SDL: it enables the surface extensions
// the loader offers, and the finish checks SDL's own list against them.
class device_startup {
public:
    // Opens the Vulkan loader (once per process) and starts the worker.
    // The worker loads the driver at once but goes no further, and so logs
    // nothing, until `logging_started` is ready (when given): it may start
    // before the logger does. A failure set there ends the worker with it.
    // `options` and `choices` are for tests; the program runs with none and
    // the list above.
    explicit device_startup(std::filesystem::path pipeline_cache, std::shared_future<void> logging_started = {},
                            const vulkan_instance_options& options = {},
                            std::span<const char* const> choices = surface_extension_choices);
    // Waits for the worker when finish was never called (a failure on the
    // way), dropping what it built.
    ~device_startup();
    device_startup(const device_startup&) = delete;
    device_startup& operator=(const device_startup&) = delete;

    // Main thread, once the window exists: the device with the window's
    // surface. A failure on the worker is rethrown here. When the instance
    // lacks a surface extension SDL asks for, or the device chosen without
    // the surface cannot present to it, that device is dropped and one is
    // chosen again with the surface, which ends in the usual error when no
    // device can present.
    std::unique_ptr<vulkan_device> finish(SDL_Window* window);

    // What the worker hands over.
    struct early_device {
        std::unique_ptr<vulkan_device> device;
        std::vector<std::string> surface_extensions;
    };

private:
    std::filesystem::path pipeline_cache_;
    std::future<early_device> worker_;
};

}  // namespace tvl
