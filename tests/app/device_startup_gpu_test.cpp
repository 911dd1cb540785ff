/*
 * Starts a Vulkan device on a worker before it is given a window, then collects it with
 * finish(window) on the test's own thread. The usual order is to construct the start-up, make the
 * window and call finish, which is also where a failure of the worker comes out. The fixture holds
 * what the tests share: SDL's video subsystem, the loader, a folder for the pipeline cache and the
 * window. These tests need a working Vulkan driver and a display.
 */
#include "app/device_startup.h"

#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include "render/presenter.h"
#include "render/presenter_window.h"
#include "render/vulkan_device.h"
#include "render/vulkan_loader.h"
#include "support/temp_folder.h"

namespace {

struct device_startup_fixture : testing::Test {
    // A fatal assertion here keeps the test body from running, so no test goes on without video.
    void SetUp() override { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
    // Runs after the body has returned, so a device held there, with its surface, is gone before
    // its window is destroyed.
    void TearDown() override {
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_Window* make_window() {
        // The Vulkan flag is required for a surface to be made from this window. A failed creation
        // is stored as null, which the tests check and TearDown skips.
        window = SDL_CreateWindow("Tarvolt start-up test", 320, 240, SDL_WINDOW_VULKAN);
        return window;
    }

    tvl::vulkan_loader loader;
    tvl::test::temp_folder folder;
    SDL_Window* window = nullptr;
};

TEST_F(device_startup_fixture, the_device_made_before_the_window_presents_to_it_as_the_usual_choice_would) {
    const auto cache = folder / "pipelines.bin";
    // Constructed before make_window, so the worker has to begin without any window.
    tvl::device_startup start(cache);
    ASSERT_NE(make_window(), nullptr) << SDL_GetError();
    std::unique_ptr<tvl::vulkan_device> device = start.finish(window);
    ASSERT_TRUE(device && device->device && device->surface);
    EXPECT_EQ(device->window, window);
    EXPECT_TRUE(device->pipeline_cache);
    EXPECT_EQ(device->pipeline_cache_file, cache);
    ASSERT_TRUE(device->candidates);
    EXPECT_FALSE(device->candidates->present_modes.empty());
    EXPECT_TRUE(device->physical_device.getSurfaceSupportKHR(device->queue_families.present_family, device->surface));

    // A frame reaches the window through it.
    tvl::sdl_presenter_window target(window);
    // Declared after the device, so it is destroyed first; it is built on a reference to that
    // device.
    tvl::presenter frames(*device, target, 1);
    vk::CommandBuffer commands = frames.begin_frame();
    ASSERT_TRUE(commands);
    frames.begin_render_pass(commands, {0.1f, 0.2f, 0.3f});
    commands.endRenderPass();
    frames.end_frame();
    // The frame may still be running on the GPU, and the objects it uses are destroyed when the
    // test ends.
    device->graphics_queue->wait_idle();

    // The same choice as the one made with the surface from the start (a
    // second instance: devices are told apart by what they are, not handles).
    {
        tvl::vulkan_device usual;
        tvl::create_vulkan_device(usual, window);
        EXPECT_EQ(usual.properties.pipelineCacheUUID, device->properties.pipelineCacheUUID);
        EXPECT_EQ(usual.properties.deviceID, device->properties.deviceID);
        EXPECT_EQ(tvl::describe_queue_families(usual.queue_families),
                  tvl::describe_queue_families(device->queue_families));
        EXPECT_EQ(usual.queue_families.shared_transfer, device->queue_families.shared_transfer);
        EXPECT_EQ(usual.optional_features.memory_budget, device->optional_features.memory_budget);
        EXPECT_EQ(usual.format_support, device->format_support);
    }
    // Making it pointed the global entry points at the second device.
    VULKAN_HPP_DEFAULT_DISPATCHER.init(device->instance);
    // The instance's functions are loaded first, then the device's over them. Both must be back
    // before frames and device are destroyed, because the second device no longer exists by then.
    VULKAN_HPP_DEFAULT_DISPATCHER.init(device->device);
}

TEST_F(device_startup_fixture, a_failure_on_the_worker_is_thrown_on_the_thread_that_finishes) {
    tvl::vulkan_instance_options options;
    options.extensions = {"VK_TVL_no_such_extension"};
    tvl::device_startup start(folder / "pipelines.bin", {}, options);
    ASSERT_NE(make_window(), nullptr) << SDL_GetError();
    // Only finish stands inside the check: an exception from the constructor above would fail the
    // test instead of passing it.
    EXPECT_THROW(start.finish(window), vk::ExtensionNotPresentError);
}

TEST_F(device_startup_fixture, the_worker_goes_on_once_the_logger_has_started_and_ends_with_its_failure) {
    ASSERT_NE(make_window(), nullptr) << SDL_GetError();
    {
        std::promise<void> logging;
        tvl::device_startup start(folder / "pipelines.bin", logging.get_future().share());
        // Must come before finish. Only this thread can fulfil the promise, so a finish that waits
        // for a worker held at the future would never return.
        logging.set_value();
        std::unique_ptr<tvl::vulkan_device> device = start.finish(window);
        EXPECT_TRUE(device && device->device && device->surface);
    }
    // A promise can be fulfilled only once, so the failing case needs a new one.
    std::promise<void> logging;
    tvl::device_startup start(folder / "pipelines.bin", logging.get_future().share());
    logging.set_exception(std::make_exception_ptr(std::runtime_error("The log file cannot be opened")));
    try {
        start.finish(window);
        ADD_FAILURE() << "a device was made although the logger failed";
    } catch (const std::runtime_error& e) {
        // The whole text is compared, so the logger's own exception has to arrive without any
        // added wording.
        EXPECT_STREQ(e.what(), "The log file cannot be opened");
    }
}

TEST_F(device_startup_fixture, an_instance_without_the_windows_surface_extension_is_made_again_with_the_window) {
    // Only the generic surface extension: the window system's own is missing.
    const char* const generic_only[] = {"VK_KHR_surface"};
    tvl::device_startup start(folder / "pipelines.bin", {}, {}, generic_only);
    ASSERT_NE(make_window(), nullptr) << SDL_GetError();
    std::unique_ptr<tvl::vulkan_device> device = start.finish(window);
    ASSERT_TRUE(device && device->device && device->surface);
    // Having a surface is not enough: the queue family chosen for presenting must also support
    // this one, which did not exist when the start-up began.
    EXPECT_TRUE(device->physical_device.getSurfaceSupportKHR(device->queue_families.present_family, device->surface));
    EXPECT_TRUE(device->pipeline_cache);
}

TEST_F(device_startup_fixture, a_start_up_that_never_finishes_waits_for_its_worker) {
    // Ended before its finish (a failure on the way), it waits for its
    // worker and drops what that built (the sanitizer builds see a leak or a
    // race); a start-up after it works as ever.
    { tvl::device_startup start(folder / "pipelines.bin"); }
    tvl::device_startup again(folder / "pipelines.bin");
    ASSERT_NE(make_window(), nullptr) << SDL_GetError();
    // The returned device is a temporary that dies at the end of this statement, well before
    // TearDown destroys the window.
    EXPECT_TRUE(again.finish(window)->surface);
}

}  // namespace
