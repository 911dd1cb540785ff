// Heap allocations of the car steps of both games over 1000 periods of eight
// cars on the synthetic track, the first game's link sends included: none. Its own executable, because it replaces
// the global operator new to count.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <execinfo.h>

#include <gtest/gtest.h>

#include "fixtures/synthetic_race_track.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/ostrel_game_hooks.h"
#include "games/ostrel/race/car_state_publication.h"
#include "games/ostrel/race/car_tick.h"
#include "games/ostrel/race/race_services.h"
#include "games/vennix/race/car_model.h"
#include "games/vennix/race/car_step.h"
#include "games/vennix/race/race_services.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<std::int64_t> allocations{0};

void* counted_allocation(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) { if (allocations.fetch_add(1, std::memory_order_relaxed) == 0) { counting = false; void* b[40]; int n = backtrace(b, 40); backtrace_symbols_fd(b, n, 2); counting = true; } }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The no-throw forms too (GoogleTest uses them): every form this program can
// reach takes its memory from malloc, so each delete matches its new.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_allocation(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace tvl {
namespace {

constexpr int periods = 1000;

std::int32_t sent = 0;

// Every car moved, none left the track or turned into NaN.
void expect_cars_sound() {
    for (std::size_t n = 0; n < race_cars_used; ++n) {
        const car_state& car = car_states[n];
        EXPECT_TRUE(std::isfinite(car.position[0]) && std::isfinite(car.position[1])) << n;
        EXPECT_GT(car.position[0], 0.0f) << n;
        EXPECT_LT(car.position[0], 768.0f) << n;
        EXPECT_GT(car.position[1], 0.0f) << n;
        EXPECT_LT(car.position[1], 768.0f) << n;
        EXPECT_GT(car.run_time, 4.0f) << n;
    }
}

// With the services the game's hook table connects: car states go out
// through the cabinet link's real send path and loop-back.
TEST(car_step_allocations, first_game_periods_allocate_nothing) {
    current_game = game_ostrel;
    publish_road_block(&synthetic::grid());
    race_globals.game_mode = game_mode_race;
    connect_ostrel_services();
    cabinet_link& link = ostrel_cabinet_link().link;
    link.start_session();
    link.send_tap = [](link_frame_view frame) {
        if (frame[link::frame_header_size + link::id_at] == car_state_message_id) ++sent;
    };
    car_states = {};
    std::int64_t ticks = 1'000'000;
    synthetic::place_cars([](car_state& car) { reset_car_physics(car); }, ticks);
    sent = 0;
    allocations = 0;
    counting = true;
    for (int i = 0; i < periods; ++i) {
        ticks += 500;
        game_time().now_ms = game_time().now_ms.load() + 5;
        for (std::int16_t n = 0; n < static_cast<std::int16_t>(race_cars_used); ++n) step_ostrel_car(n, ticks);
        for (std::size_t n = 0; n < race_cars_used; ++n) car_states[n].view_position = car_states[n].position;
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_GE(sent, 8 * 20);  // every car was published at least every 200 ms
    expect_cars_sound();
    link.send_tap = nullptr;
    link.end_session();
    link.set_enabled(false);
    publish_road_block(nullptr);
    disconnect_ostrel_services();
}

TEST(car_step_allocations, second_game_periods_allocate_nothing) {
    current_game = game_vennix;
    race_globals.game_mode = game_mode_race;
    car_states = {};
    synthetic::bind_instances();
    vennix_services = {};
    vennix_services.car_record_ready = [](std::span<const std::uint8_t>) { ++sent; };
    std::int64_t ticks = 1'000'000;
    synthetic::place_cars([](car_state& car) { vennix_reset_car_physics(car); }, ticks);
    sent = 0;
    allocations = 0;
    counting = true;
    for (int i = 0; i < periods; ++i) {
        ticks += 400;
        game_time().now_ms = game_time().now_ms.load() + 4;
        for (car_state& car : car_states)
            if (car.joined != 0)
                step_car_flight(car, static_cast<float>((ticks - car.snapshot_time) * 1e-5 * car.snapshot_rate));
        for (std::int16_t n = 0; n < static_cast<std::int16_t>(race_cars_used); ++n) step_vennix_car(n, ticks);
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_GT(sent, 0);
    expect_cars_sound();
    vennix_services = {};
    reset_collision_pool();
}

}  // namespace
}  // namespace tvl
