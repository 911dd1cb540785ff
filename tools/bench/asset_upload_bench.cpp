// Loading a track-sized data folder (300 models of two parts, 120 textures of
// 64 x 64 with two levels, grouped texture sets) onto the GPU: synchronously
// on the calling thread, and through the asset upload worker while the
// calling thread plays the main loop (polling once per "frame"). For the
// worker the counters give the longest main-thread step while the load runs
// and the cost of installing the finished batch. Runs on whatever driver the
// run has (under scripts/with-display: Xvfb and the software driver).
#include <benchmark/benchmark.h>

#include <SDL3/SDL_init.h>
#include <SDL3/SDL_video.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

#include "assets/asset_library.h"
#include "fixtures/catalog_writer.h"
#include "assets/upload/async_asset_loader.h"
#include "assets/upload/model_mesh_table.h"
#include "assets/upload/object_upload.h"
#include "assets/upload/texture_set_plans.h"
#include "assets/upload/upload_fixture.h"
#include "render/deletion_queue.h"
#include "render/sampler_cache.h"
#include "render/texture_registry.h"
#include "render/vulkan_device.h"
#include "render/vulkan_loader.h"
#include "support/temp_folder.h"

namespace {

using namespace tvl;
using clock_type = std::chrono::steady_clock;

constexpr const char* folder = "TRACKS/BENCH";

// This thread's own CPU time: a step that took long on the wall clock but
// not here was waiting for the processor, not for the worker.
double thread_cpu_us()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

struct quiet_services : scene_services {
    void reset_scene() override {}
    void release_loader_gpu_data(std::int32_t) override {}
    void request_descriptor_reset(int) override {}
};

struct upload_setup {
    upload_setup()
    {
        if (!SDL_Init(SDL_INIT_VIDEO))
            throw std::runtime_error(std::string("SDL_Init failed: ") + SDL_GetError());
        window = SDL_CreateWindow("Tarvolt upload benchmark", 64, 64, SDL_WINDOW_VULKAN);
        if (!window)
            throw std::runtime_error(std::string("SDL_CreateWindow failed: ") + SDL_GetError());
        loader = std::make_unique<vulkan_loader>();
        device = std::make_unique<vulkan_device>();
        create_vulkan_device(*device, window);
        samplers = std::make_unique<sampler_cache>(*device, anisotropy);
        queues = std::make_unique<deletion_queues>(nullptr);
        textures = std::make_unique<texture_registry>(*device, *samplers, *queues);
        meshes = std::make_unique<model_mesh_table>(*device, *textures, plans);

        test::sample_folder_shape shape;
        shape.objects = 300;
        shape.textures = 120;
        shape.texture_side = 64;
        shape.parts = 2;
        shape.grid = 4;
        fixtures::write_catalog(data.path(), folder, test::sample_folder(shape));
        registry.set_origin({data.path(), 0});
    }
    ~upload_setup()
    {
        device->device.waitIdle();
        queues->flush_all();
        meshes.reset();
        textures.reset();
        queues.reset();
        samplers.reset();
        device.reset();
        loader.reset();
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    // Frees what earlier loads retired, as the frames would.
    void flush()
    {
        device->device.waitIdle();
        queues->flush_all();
    }

    SDL_Window* window = nullptr;
    float anisotropy = 16.0f;
    std::unique_ptr<vulkan_loader> loader;
    std::unique_ptr<vulkan_device> device;
    std::unique_ptr<sampler_cache> samplers;
    std::unique_ptr<deletion_queues> queues;
    std::unique_ptr<texture_registry> textures;
    texture_set_plans plans;
    std::unique_ptr<model_mesh_table> meshes;
    test::temp_folder data;
    loader_registry registry;
};

std::unique_ptr<upload_setup> make_setup(benchmark::State& state)
{
    try {
        return std::make_unique<upload_setup>();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

void synchronous_load(benchmark::State& state)
{
    auto setup = make_setup(state);
    if (!setup)
        return;
    quiet_services services;
    for (auto _ : state) {
        setup->registry.clear(services);
        benchmark::DoNotOptimize(load_object_loader(setup->registry, *setup->meshes, folder, true));
        state.PauseTiming();
        setup->meshes->release_loader(0, setup->queues->device_queue);
        release_loader_textures(setup->textures.get(), &setup->plans, 0);
        setup->flush();
        state.ResumeTiming();
    }
}

void worker_load(benchmark::State& state)
{
    auto setup = make_setup(state);
    if (!setup)
        return;
    quiet_services services;
    async_asset_loader uploads(*setup->device, *setup->samplers, setup->registry);
    double longest_step_us = 0, longest_step_cpu_us = 0, longest_install_us = 0;
    std::int64_t frames = 0, steps_over_1ms = 0;
    std::vector<double> steps;
    for (auto _ : state) {
        setup->registry.clear(services);
        auto step_start = clock_type::now();
        double step_cpu_start = thread_cpu_us();
        const auto id = uploads.request({folder}, asset_request_flag::full_load);
        std::unique_ptr<asset_result_batch> batch;
        const bool control = state.range(0) == 1;
        while (true) {
            if (!control)
                batch = uploads.take_result(id);
            const auto step_end = clock_type::now();
            if (control)  // the same frame without the loader: what the machine itself adds
                batch = uploads.take_result(id);
            const double step_us = std::chrono::duration<double, std::micro>(step_end - step_start).count();
            longest_step_us = std::max(longest_step_us, step_us);
            longest_step_cpu_us = std::max(longest_step_cpu_us, thread_cpu_us() - step_cpu_start);
            steps.push_back(step_us);
            if (step_us > 1000)
                ++steps_over_1ms;
            if (batch)
                break;
            // The rest of a 60 Hz frame, spent elsewhere.
            std::this_thread::sleep_for(std::chrono::microseconds(16600));
            step_start = clock_type::now();
            step_cpu_start = thread_cpu_us();
            ++frames;
        }
        if (batch->failed()) {
            state.SkipWithError(batch->error.c_str());
            return;
        }
        const auto install_start = clock_type::now();
        install_asset_result(batch->results[0], setup->registry, *setup->meshes);
        longest_install_us = std::max(
            longest_install_us,
            std::chrono::duration<double, std::micro>(clock_type::now() - install_start).count());
        state.PauseTiming();
        batch.reset();
        setup->meshes->release_loader(0, setup->queues->device_queue);
        release_loader_textures(setup->textures.get(), &setup->plans, 0);
        setup->flush();
        state.ResumeTiming();
    }
    state.counters["longest_main_step_us"] = longest_step_us;
    std::sort(steps.begin(), steps.end());
    if (!steps.empty()) {
        state.counters["main_step_p50_us"] = steps[steps.size() / 2];
        state.counters["main_step_p99_us"] = steps[steps.size() * 99 / 100];
    }
    state.counters["longest_main_step_cpu_us"] = longest_step_cpu_us;
    state.counters["steps_over_1ms"] = static_cast<double>(steps_over_1ms);
    state.counters["install_us"] = longest_install_us;
    state.counters["frames_per_load"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}

BENCHMARK(synchronous_load)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
// Argument 1: the poll happens outside the measured step, which then shows
// the delays of the machine alone (scheduling on a loaded host).
BENCHMARK(worker_load)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
