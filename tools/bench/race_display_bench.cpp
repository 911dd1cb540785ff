// The second game's race display for one frame: labels, radar and track map
// for 8 cars and 9 ghost cars, then the HUD texts and gauges. The global
// operator new is replaced to count heap allocations; the "allocations"
// counter is per frame after the first.
#include <atomic>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

#include "games/vennix/flow/race_display_rig.h"
#include "games/vennix/flow/race_hud_text.h"
#include "games/vennix/flow/race_markers.h"
#include "runtime/camera_state.h"
#include "runtime/projection_state.h"

namespace {

// Times the drawing of markers and HUD texts for a fixed race and counts the heap allocations made
// meanwhile. The replaced operators go through counted_allocation, which adds to the total while
// counting is set. race_display_frame fills the scene, draws one frame uncounted, then sets the
// flag for the timed loop and divides the total by the frames drawn. The scene lives partly in the
// rig's view and partly in the globals race_display, camera and projection, so both must be filled
// before the first draw.
std::atomic<bool> counting{false};
std::atomic<std::int64_t> allocations{0};

// Relaxed order is enough because the counter is a plain total that orders no other data. A
// request for 0 bytes becomes 1, since malloc(0) may return null, which would be taken here for a
// failure.
void* counted_allocation(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
// The nothrow forms must report failure as null, so the exception from the shared path is turned
// back here. A failed request has still been counted.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_allocation(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_allocation(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
// Memory from the operators above comes from malloc, so these must use free; the sized forms have
// no need of the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace tvl {
namespace {

// A race of 8 players spread ahead of the camera and 9 ghosts among them,
// with every piece of the display on.
void fill_race(test::race_display_rig& rig) {
    race_view& view = rig.view;
    view.state = 8;
    view.car_count = 8;
    view.human_count = 8;
    view.link_mask = 0xFF;
    view.time_left_ms = 45000;
    view.race_time_ms = 61000;
    view.laps.count = 4;
    for (std::size_t k = 0; k < 4; ++k) view.laps.times[k] = 61000 + static_cast<std::int32_t>(k) * 700;
    view.popup = {view.now_ms - 500, true, false, true, "1'01\"700", "-0'00\"350"};
    view.style[show_ghosts_on_track_map] = true;
    static const char* names[] = {"ANNA", "BO", "CHRISTOPHER", "DEE", "EVANGELINE", "FOX", "GUS", "HAL"};
    for (std::size_t n = 0; n < 8; ++n) {
        view.cars[n] = static_cast<std::int16_t>(n);
        race_view_station& s = view.stations[n];
        s.role = 2;
        s.name = names[n];
        s.car_type = static_cast<std::int32_t>(n);
        s.paint = 1;
        // Station 0 stands at x -10, z 20 and station 7 at x 11, z 62.
        s.position = {static_cast<float>(n) * 3.0f - 10.0f, 0.0f, 20.0f + static_cast<float>(n) * 6.0f};
        s.progress = static_cast<float>(n) * 10.0f;
        s.tachometer = 7000;
        s.speed = 88.0f;
        s.distance = 3.45f;
        race_display.radar[n] = {30.0f, 200.0f, 0.0f, 1.0f, 0xFF00FFFFu};
        race_display.map_dots[n] = {100.0f + static_cast<float>(n) * 10.0f, 200.0f, 0xFF00FF00u};
    }
    view.ghost_count = 9;
    for (std::size_t g = 0; g < 9; ++g) {
        race_view_ghost& ghost = view.ghosts[g];
        // This assigns the whole ghost, so the position and progress have to be set after it.
        ghost = {.inactive = false, .kind = 2, .name = "GHOST", .car_type = 2, .paint = 3, .sampled = true};
        ghost.position = {static_cast<float>(g) * 2.0f - 8.0f, 0.0f, 15.0f + static_cast<float>(g) * 5.0f};
        ghost.progress = static_cast<float>(g) * 9.0f;
    }
    race_display.standings.count = 17;
    for (std::size_t k = 0; k < 17; ++k) race_display.standings.slots[k] = static_cast<std::uint8_t>(k);
    // Must follow the station loop, which gives this dot a colour.
    race_display.map_dots[0].colour = 0;
}

void race_display_frame(benchmark::State& state) {
    test::race_display_rig rig;
    camera.reset();
    projection.focal_x = 320.0f;
    projection.focal_y = 320.0f;
    fill_race(rig);
    auto frame = [&] {
        // The list is ended at the start of the next frame rather than after drawing, so the last
        // frame's items are still there when the counter reads them after the loop.
        rig.list.end_frame();
        rig.list.register_reserved_textures();
        rig.view.now_ms += 16;
        draw_race_markers(rig.list, rig.view);
        draw_race_hud_text(rig.list, rig.view, rig.effects);
    };
    frame();
    // Room for 1048576 entries is taken before counting starts, so growth up to that size does not
    // show in the result.
    rig.effects.coin_draws.reserve(1 << 20);
    allocations = 0;
    std::int64_t frames = 0;
    counting = true;
    for (auto _ : state) {
        frame();
        ++frames;
        benchmark::DoNotOptimize(rig.list.items.data());
    }
    // Counting stops before the counters are stored, as adding them may allocate.
    counting = false;
    state.counters["items"] = static_cast<double>(rig.list.items.size());
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations.load()) / static_cast<double>(frames));
}
BENCHMARK(race_display_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tvl

BENCHMARK_MAIN();
