/*
 * Runs the presenter on a real device and window and checks which frames it shows, when it
 * rebuilds its swap chain and how it waits while the window has no area. A frame goes through
 * begin_frame, begin_render_pass, endRenderPass and end_frame in that order; a null command buffer
 * from begin_frame means the frame is skipped and the rest must not be called. The session and the
 * window wrapper are declared before the presenter that uses them, so they outlive it.
 * shrinking_window sits between the presenter and the real window to feed it zero sizes, resize
 * requests and a quit. Each test also expects no validation errors.
 */
#include "render/presenter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL3/SDL_events.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <regex>

#include "render/gpu_session.h"
#include "render/swap_chain_choices.h"
#include "render/vulkan_device.h"
#include "support/test_paths.h"

namespace {

using tvl::test::gpu_session;

// The grey a game session clears to.
constexpr std::array<float, 3> clear_grey = {0.498f, 0.498f, 0.498f};

// Counts only the time this thread spends running. Waiting for the display or a fence adds to wall
// time but not to this, which is why the first test reports both.
double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Records one cleared frame; false when the frame was skipped.
bool present_cleared_frame(tvl::presenter& presenter) {
    vk::CommandBuffer command_buffer = presenter.begin_frame();
    if (!command_buffer) return false;
    presenter.begin_render_pass(command_buffer, clear_grey);
    command_buffer.endRenderPass();
    presenter.end_frame();
    return true;
}

TEST(presenter, presents_300_frames_and_a_resize_without_validation_errors) {
    gpu_session gpu(640, 480);
    tvl::sdl_presenter_window window(gpu.window);
    tvl::presenter presenter(*gpu.device, window, 4);
    ASSERT_NE(presenter.current_swap_chain(), nullptr);
    EXPECT_EQ(presenter.current_swap_chain()->extent(), vk::Extent2D(640, 480));
    EXPECT_EQ(presenter.command_buffer_count(), 2u);
    // FIFO presentation follows the display's refresh, so the wall time measured below includes
    // waiting for it.
    EXPECT_EQ(presenter.present_mode(), vk::PresentModeKHR::eFifo);

    using clock = std::chrono::steady_clock;
    clock::duration wall{};
    double cpu = 0.0;
    int presented = 0;
    for (int frame = 0; frame < 300; ++frame) {
        SDL_PumpEvents();
        // The resize comes halfway, so frames are shown at both sizes. SDL_SyncWindow waits for
        // the window system to apply it, and the second pump collects the events it caused before
        // the next frame begins.
        if (frame == 150) {
            SDL_SetWindowSize(gpu.window, 800, 600);
            SDL_SyncWindow(gpu.window);
            SDL_PumpEvents();
        }
        // Both clocks start after the event handling, so only the presenter's work is measured.
        auto start = clock::now();
        double cpu_start = thread_cpu_seconds();
        vk::CommandBuffer command_buffer = presenter.begin_frame();
        // A skipped frame adds neither to the times nor to the count, so the averages are per
        // frame shown.
        if (!command_buffer) continue;
        presenter.begin_render_pass(command_buffer, clear_grey);
        command_buffer.endRenderPass();
        presenter.end_frame();
        cpu += thread_cpu_seconds() - cpu_start;
        wall += clock::now() - start;
        ++presented;
    }
    // Allows up to five of the 300 frames to be skipped around the resize.
    EXPECT_GE(presented, 295);
    EXPECT_EQ(presenter.current_swap_chain()->extent(), vk::Extent2D(800, 600));
    // One build for the first swap chain and at least one for the resize; the window system may
    // cause more, so this is a lower bound.
    EXPECT_GE(presenter.swap_chain_builds(), 2u);
    EXPECT_EQ(gpu.validation_errors(), 0);

    double wall_ms = std::chrono::duration<double, std::milli>(wall).count() / presented;
    std::printf("begin_frame + end_frame of an empty frame over %d frames: %.3f ms wall, %.3f ms CPU of the main "
                "thread; %llu swap chains built\n",
                presented, wall_ms, cpu * 1000.0 / presented,
                static_cast<unsigned long long>(presenter.swap_chain_builds()));
}

TEST(presenter, frames_alternate_between_the_two_command_buffers_and_fences) {
    gpu_session gpu(320, 240);
    tvl::sdl_presenter_window window(gpu.window);
    tvl::presenter presenter(*gpu.device, window, 1);
    EXPECT_EQ(presenter.sample_count(), vk::SampleCountFlagBits::e1);
    std::vector<std::uint32_t> frame_indices;
    for (int frame = 0; frame < 5; ++frame) {
        // Read before begin_frame, as the swap chain's frame number moves on in the course of a
        // frame. It has to name the same slot as the presenter's own index, or a command buffer
        // would be paired with the other frame's fence.
        std::uint32_t fence_slot = presenter.current_swap_chain()->current_frame();
        vk::CommandBuffer command_buffer = presenter.begin_frame();
        ASSERT_TRUE(command_buffer);
        EXPECT_TRUE(presenter.frame_begun());
        EXPECT_EQ(command_buffer, presenter.command_buffer(presenter.frame_index()));
        EXPECT_EQ(fence_slot, presenter.frame_index());
        frame_indices.push_back(presenter.frame_index());
        presenter.begin_render_pass(command_buffer, clear_grey);
        command_buffer.endRenderPass();
        presenter.end_frame();
        EXPECT_FALSE(presenter.frame_begun());
    }
    // Five frames go round the two slots twice and begin a third round, so a missed wrap would
    // show.
    EXPECT_EQ(frame_indices, (std::vector<std::uint32_t>{0, 1, 0, 1, 0}));
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(presenter, lowers_an_msaa_setting_the_device_cannot_do) {
    gpu_session gpu(320, 240);
    const auto& limits = gpu.device->properties.limits;
    // Colour and depth are attachments of the same render pass and use the same sample count, so
    // only counts that both support are allowed.
    std::uint32_t allowed = static_cast<std::uint32_t>(limits.framebufferColorSampleCounts & limits.framebufferDepthSampleCounts);
    // Each sample count bit has the value of its count, so doubling `best` moves to the next bit.
    // With counts 1, 2, 4 and 8 allowed the mask is 15, and the loop stops at 8 because bit 16 is
    // not set.
    std::uint32_t best = 1;
    while (best < 64 && (allowed & (best * 2))) best *= 2;
    // On a device that can do 64 samples nothing would be lowered, so the test fails here with a
    // message instead of passing without having checked it.
    ASSERT_LT(best, 64u) << "this test needs a device with a limit below 64 samples";

    tvl::sdl_presenter_window window(gpu.window);
    tvl::presenter high(*gpu.device, window, 64);
    EXPECT_EQ(high.msaa_samples(), tvl::choose_sample_count(64, vk::SampleCountFlags(allowed)));
    EXPECT_LT(high.msaa_samples(), 64u);
    EXPECT_TRUE(present_cleared_frame(high));
    EXPECT_EQ(gpu.validation_errors(), 0);
}

// The real window, except that its size reads as zero for a while.
class shrinking_window final : public tvl::presenter_window {
public:
    explicit shrinking_window(SDL_Window* window) : real_(window) {}

    // Each call uses up one zero, so the counter sets exactly how many times the presenter sees a
    // window without area before the real size comes back.
    vk::Extent2D pixel_size() override {
        if (zero_reads_left > 0) {
            --zero_reads_left;
            return {0, 0};
        }
        return real_.pixel_size();
    }
    // Hands out the test's request once and clears it. While that one is taken the real window is
    // not asked, so a request of its own stays pending for the next call.
    bool take_resize_request() override { return std::exchange(resize_requested, false) || real_.take_resize_request(); }
    // Notes the timeout and returns at once, so the tests do not sleep and can count the waits.
    void wait_for_events(std::chrono::milliseconds timeout) override { waits.push_back(timeout); }
    // Only the test's flag counts here; the real window is not asked.
    bool quit_requested() override { return quit; }

    int zero_reads_left = 0;
    bool resize_requested = false;
    bool quit = false;
    std::vector<std::chrono::milliseconds> waits;

private:
    tvl::sdl_presenter_window real_;
};

TEST(presenter, a_window_without_area_is_waited_for_with_a_timeout) {
    gpu_session gpu(320, 240);
    shrinking_window window(gpu.window);
    tvl::presenter presenter(*gpu.device, window, 1);
    ASSERT_TRUE(present_cleared_frame(presenter));
    // Taken after a first frame, so builds from starting up do not count.
    auto builds = presenter.swap_chain_builds();

    // Minimised: three reads of zero, then the window is back.
    window.zero_reads_left = 3;
    // The request makes the presenter read the size again; the zeros alone would go unnoticed.
    window.resize_requested = true;
    ASSERT_TRUE(present_cleared_frame(presenter));
    // One wait for each zero read; the fourth read returns the real size and ends the loop.
    EXPECT_EQ(window.waits, std::vector<std::chrono::milliseconds>(3, tvl::presenter::zero_size_wait));
    // Exactly one build, so none was tried at zero size.
    EXPECT_EQ(presenter.swap_chain_builds(), builds + 1);
    EXPECT_TRUE(present_cleared_frame(presenter));
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(presenter, a_quit_request_ends_the_wait_for_a_window_without_area) {
    gpu_session gpu(320, 240);
    shrinking_window window(gpu.window);
    tvl::presenter presenter(*gpu.device, window, 1);
    ASSERT_TRUE(present_cleared_frame(presenter));
    auto builds = presenter.swap_chain_builds();

    // Far more zeros than the test could use up, so only the quit can end the wait.
    window.zero_reads_left = 1000000;
    window.resize_requested = true;
    window.quit = true;
    ASSERT_TRUE(present_cleared_frame(presenter));
    // The quit is seen before the first wait, so not even one timeout passes. The old swap chain
    // is kept, as the checks below show.
    EXPECT_TRUE(window.waits.empty());
    EXPECT_EQ(presenter.swap_chain_builds(), builds);
    ASSERT_NE(presenter.current_swap_chain(), nullptr);
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(presenter, a_resize_request_alone_rebuilds_after_presenting) {
    gpu_session gpu(320, 240);
    shrinking_window window(gpu.window);
    tvl::presenter presenter(*gpu.device, window, 4);
    auto builds = presenter.swap_chain_builds();
    window.resize_requested = true;
    ASSERT_TRUE(present_cleared_frame(presenter));
    // The frame that met the request was still shown, and the rebuild followed within the same
    // call.
    EXPECT_EQ(presenter.swap_chain_builds(), builds + 1);
    EXPECT_FALSE(window.resize_requested);
    // The presenter's index carries on across the rebuild while the swap chain's restarts, so here
    // they are 1 and 0: the two are equal only until the first rebuild.
    EXPECT_EQ(presenter.frame_index(), 1u);
    // The new swap chain starts its own frame count again.
    EXPECT_EQ(presenter.current_swap_chain()->current_frame(), 0u);
    EXPECT_TRUE(present_cleared_frame(presenter));
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(presenter, presented_frames_reach_the_screen) {
    gpu_session gpu(400, 300);
    // Away from where the other tests put their windows; tests running at the
    // same time share the display, so the window is raised before each look.
    SDL_SetWindowPosition(gpu.window, 820, 440);
    SDL_SyncWindow(gpu.window);
    tvl::sdl_presenter_window window(gpu.window);
    tvl::presenter presenter(*gpu.device, window, 4);

    std::filesystem::path shot = tvl::test::binary_dir() / "tests" / "render" / "presenter_screenshot.png";
    std::string colour;
    // Another window may cover this one at the moment of the screenshot, so up to five looks are
    // taken, ending with the first that finds the colour.
    for (int attempt = 0; attempt < 5 && colour != "7F7F7F"; ++attempt) {
        SDL_RaiseWindow(gpu.window);
        SDL_SyncWindow(gpu.window);
        for (int frame = 0; frame < 10; ++frame) {
            SDL_PumpEvents();
            present_cleared_frame(presenter);
        }
        // Lets the device finish its submitted work before the screen is captured.
        VULKAN_HPP_DEFAULT_DISPATCHER.vkDeviceWaitIdle(gpu.device->device);

        auto captured = tvl::test::run_command({"import", "-window", "root", shot.string()});
        // No result means the command could not be started, which skips the test; a command that
        // ran and failed is an error.
        if (!captured) GTEST_SKIP() << "ImageMagick's import is not installed";
        ASSERT_EQ(captured->status, 0);
        int x = 0, y = 0;
        SDL_GetWindowPosition(gpu.window, &x, &y);
        // The position is read back because the window manager may have put the window elsewhere.
        // The centre of a 400 by 300 window lies 200 and 150 further in, so at 820, 440 the crop
        // is 1x1+1020+590.
        auto pixel = tvl::test::run_command({"convert", shot.string(), "-crop",
                                             "1x1+" + std::to_string(x + 200) + "+" + std::to_string(y + 150),
                                             "-depth", "8", "txt:-"});
        ASSERT_TRUE(pixel);
        std::smatch match;
        // The text output gives the pixel as # and hex digits; the first six are red, green and
        // blue.
        ASSERT_TRUE(std::regex_search(pixel->output, match, std::regex("#([0-9A-F]{6})"))) << pixel->output;
        colour = match[1];
        std::cout << "window centre in " << shot << ": #" << colour << '\n';
    }
    // 0.498 on an 8-bit UNORM surface is 127 in every channel.
    EXPECT_EQ(colour, "7F7F7F");
    EXPECT_EQ(gpu.validation_errors(), 0);
}

}  // namespace
