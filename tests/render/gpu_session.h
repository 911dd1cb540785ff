#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <SDL3/SDL_video.h>

#include "render/log_capture.h"
#include "render/vulkan_device.h"
#include "render/vulkan_loader.h"

namespace tvl::test {

// A window and a Vulkan device on it, with the validation layer on and every
// validation error counted.
class gpu_session {
public:
    // `synchronization_validation` also turns on the layer's hazard checks.
    gpu_session(int width = 640, int height = 480, bool synchronization_validation = false);
    ~gpu_session();
    gpu_session(const gpu_session&) = delete;
    gpu_session& operator=(const gpu_session&) = delete;

    int validation_errors() const { return errors_.load(); }
    std::vector<std::string> validation_messages() const;

    log_capture log;  // first, so it sees the device's creation
    SDL_Window* window = nullptr;
    std::unique_ptr<vulkan_loader> loader;
    std::unique_ptr<vulkan_device> device;

private:
    static VKAPI_ATTR vk::Bool32 VKAPI_CALL on_message(vk::DebugUtilsMessageSeverityFlagBitsEXT severity,
                                                       vk::DebugUtilsMessageTypeFlagsEXT types,
                                                       const vk::DebugUtilsMessengerCallbackDataEXT* data, void* self);

    std::atomic<int> errors_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

// Runs a program (looked up on PATH) with `args`; its exit status and standard
// output, or nothing when it could not be started.
struct command_result {
    int status = -1;
    std::string output;
};
std::optional<command_result> run_command(const std::vector<std::string>& args);

}  // namespace tvl::test
