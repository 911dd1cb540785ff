// CPU cost of presenting an empty (cleared) frame: begin_frame, the render
// pass begin/end and end_frame, on whatever display and driver the run has
// (under scripts/with-display: Xvfb and the software driver). FIFO pacing is
// part of the wall time; the CPU time counts only this thread's own work.
#include <benchmark/benchmark.h>

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_video.h>
#include <time.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "render/presenter.h"
#include "render/vulkan_device.h"
#include "render/vulkan_loader.h"

namespace {

struct frame_setup {
    frame_setup() {
        if (!SDL_Init(SDL_INIT_VIDEO)) throw std::runtime_error(std::string("SDL_Init failed: ") + SDL_GetError());
        window = SDL_CreateWindow("Tarvolt frame benchmark", 640, 480, SDL_WINDOW_VULKAN);
        if (!window) throw std::runtime_error(std::string("SDL_CreateWindow failed: ") + SDL_GetError());
        loader = std::make_unique<tvl::vulkan_loader>();
        device = std::make_unique<tvl::vulkan_device>();
        tvl::create_vulkan_device(*device, window);
        presenter_window = std::make_unique<tvl::sdl_presenter_window>(window);
        presenter = std::make_unique<tvl::presenter>(*device, *presenter_window, 4);
    }
    ~frame_setup() {
        presenter.reset();
        presenter_window.reset();
        device.reset();
        loader.reset();
        SDL_DestroyWindow(window);
        SDL_Quit();
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<tvl::vulkan_loader> loader;
    std::unique_ptr<tvl::vulkan_device> device;
    std::unique_ptr<tvl::sdl_presenter_window> presenter_window;
    std::unique_ptr<tvl::presenter> presenter;
};

void empty_frame(benchmark::State& state) {
    std::unique_ptr<frame_setup> setup;
    try {
        setup = std::make_unique<frame_setup>();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    std::int64_t skipped = 0;
    for (auto _ : state) {
        SDL_PumpEvents();
        vk::CommandBuffer command_buffer = setup->presenter->begin_frame();
        if (!command_buffer) {
            ++skipped;
            continue;
        }
        setup->presenter->begin_render_pass(command_buffer, {0.498f, 0.498f, 0.498f});
        command_buffer.endRenderPass();
        setup->presenter->end_frame();
    }
    state.counters["skipped"] = static_cast<double>(skipped);
}

BENCHMARK(empty_frame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
