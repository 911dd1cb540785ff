/*
 * Opens a window with a Vulkan device for a test, gathers what the validation layer reports, and
 * runs external programs to capture their output. A session builds the window, loader and device
 * in that order and takes them down in reverse. Layer messages reach the session through a static
 * callback on whichever thread made the Vulkan call, so a mutex guards the list and the error
 * count is atomic.
 */
#include "render/gpu_session.h"

#include <SDL3/SDL_init.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace tvl::test {

gpu_session::gpu_session(int width, int height, bool synchronization_validation) {
    // Video stays up for the whole test program: the display is shared by
    // every session, and starting SDL over and over gains nothing.
    static const bool video = [] {
        // Runs once per program and the result is kept, so after a failure every later session
        // throws too.
        bool ok = SDL_Init(SDL_INIT_VIDEO);
        if (ok) std::atexit(SDL_Quit);
        return ok;
    }();
    if (!video) throw std::runtime_error(std::string("SDL_Init failed (run under scripts/with-display): ") + SDL_GetError());
    window = SDL_CreateWindow("Tarvolt render test", width, height, SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
    if (!window) throw std::runtime_error(std::string("SDL_CreateWindow failed: ") + SDL_GetError());
    SDL_SetWindowPosition(window, 100, 60);
    // The window system may apply the move later; this waits for it before a device is made on the
    // window.
    SDL_SyncWindow(window);

    loader = std::make_unique<vulkan_loader>();
    // The callback gets `this` as its user pointer, so the session must stay at one address while
    // the device lives.
    vk::DebugUtilsMessengerCreateInfoEXT messenger(
        {},
        vk::DebugUtilsMessageSeverityFlagBitsEXT::eWarning | vk::DebugUtilsMessageSeverityFlagBitsEXT::eError,
        vk::DebugUtilsMessageTypeFlagBitsEXT::eGeneral | vk::DebugUtilsMessageTypeFlagBitsEXT::eValidation |
            vk::DebugUtilsMessageTypeFlagBitsEXT::ePerformance,
        &gpu_session::on_message, this);
    // Chained behind the messenger, which instance creation chains itself.
    const vk::ValidationFeatureEnableEXT sync = vk::ValidationFeatureEnableEXT::eSynchronizationValidation;
    // Holds a pointer to `sync`, and the messenger points to it in turn, so all three must live
    // until the device is created.
    vk::ValidationFeaturesEXT features(sync, {});
    if (synchronization_validation) messenger.pNext = &features;
    vulkan_instance_options options;
    options.layers = {"VK_LAYER_KHRONOS_validation"};
    options.extensions = {"VK_EXT_debug_utils"};
    options.debug_messenger = &messenger;
    device = std::make_unique<vulkan_device>();
    create_vulkan_device(*device, window, options);
}

gpu_session::~gpu_session() {
    // The plain C function returns an error where the C++ wrapper could throw, which in a
    // destructor would end the program.
    if (device && device->device) VULKAN_HPP_DEFAULT_DISPATCHER.vkDeviceWaitIdle(device->device);
    device.reset();
    loader.reset();
    if (window) SDL_DestroyWindow(window);
}

VKAPI_ATTR vk::Bool32 VKAPI_CALL gpu_session::on_message(vk::DebugUtilsMessageSeverityFlagBitsEXT severity,
                                                         vk::DebugUtilsMessageTypeFlagsEXT,
                                                         const vk::DebugUtilsMessengerCallbackDataEXT* data,
                                                         void* self) {
    auto* session = static_cast<gpu_session*>(self);
    bool error = severity == vk::DebugUtilsMessageSeverityFlagBitsEXT::eError;
    std::string text = std::string(error ? "validation error: " : "validation warning: ") +
                       (data && data->pMessage ? data->pMessage : "");
    std::fprintf(stderr, "%s\n", text.c_str());
    std::lock_guard lock(session->mutex_);
    session->messages_.push_back(text);
    // Warnings are kept in the list but not counted as errors.
    if (error) session->errors_.fetch_add(1);
    // VK_FALSE lets the Vulkan call that caused the message go on.
    return VK_FALSE;
}

std::vector<std::string> gpu_session::validation_messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::optional<command_result> run_command(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed, or read() would never report the end of the output.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return std::nullopt;
    }
    command_result result;
    // The output is drained before waitpid(), because a child blocked on a full pipe would never
    // exit.
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace tvl::test
