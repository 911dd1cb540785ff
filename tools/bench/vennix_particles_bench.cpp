// One frame of the second game's particles with the pool full: 2048 live
// particles stepped and drawn into the overlay list (the list emptied after
// each frame, as the main loop does). Goal: well under 0.3 ms, no allocation
// once the list has grown.
#include <benchmark/benchmark.h>

#include <memory>

#include "games/vennix/race/particles.h"
#include "runtime/overlay_draw_list.h"

namespace {

using namespace tvl;

void full_pool_frame(benchmark::State& state) {
    auto system = std::make_unique<particle_system>();
    init_particles(*system, [](std::string_view) { return texture_ref{1, 1}; });
    for (std::size_t i = 0; i < particle_pool_size; ++i) {
        particle* p = spawn_particle(*system, static_cast<int>(i % spawnable_particle_kinds));
        // Spread in front of the camera; never faded in, so they stay alive.
        p->position = {static_cast<float>(i % 64) * 0.25f - 8.0f, static_cast<float>(i / 64 % 32) * 0.25f - 4.0f,
                       20.0f + static_cast<float>(i % 7)};
        p->fade_rate = 0.0f;
        p->growth = 0.0f;
        p->acceleration = {};
        p->velocity = {};
        p->angle = (i % 2) != 0 ? 0.5f : 0.0f;
    }
    particle_view view;
    view.scale_x = 320.0f;
    view.scale_y = 320.0f;
    view.centre_x = 320.0f;
    view.centre_y = 240.0f;
    view.width = 640.0f;
    view.height = 480.0f;
    overlay_draw_list overlay(nullptr, nullptr, nullptr);
    for (auto _ : state) {
        step_and_draw_particles(*system, 1.0f / 60.0f, view, overlay);
        benchmark::DoNotOptimize(overlay.items.data());
        if (overlay.items.size() != particle_pool_size) state.SkipWithError("not every particle was drawn");
        overlay.end_frame();
    }
}
BENCHMARK(full_pool_frame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
