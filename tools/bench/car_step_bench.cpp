// One simulation period of eight cars of each game on a synthetic track
// (2048 triangles; 50 collision instances in the second game), every car
// stepped with its collision step and car contacts. A period is 5 ms in the
// first game and 4 ms in the second.
#include <benchmark/benchmark.h>

#include "fixtures/synthetic_race_track.h"
#include "games/ostrel/race/car_tick.h"
#include "games/ostrel/race/race_services.h"
#include "games/vennix/race/car_model.h"
#include "games/vennix/race/car_step.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"

namespace {

using namespace tvl;

void ostrel_period(benchmark::State& state) {
    current_game = game_ostrel;
    publish_road_block(&synthetic::grid());
    race_globals.game_mode = game_mode_race;
    ostrel_services = {};
    ostrel_services.link_send = [](std::span<const std::uint8_t> m, std::uint8_t) {
        benchmark::DoNotOptimize(m.data());
        return 0;
    };
    car_states = {};
    std::int64_t ticks = 1'000'000;
    synthetic::place_cars([](car_state& car) { reset_car_physics(car); }, ticks);
    for (auto _ : state) {
        ticks += 500;
        game_time().now_ms = game_time().now_ms.load() + 5;
        for (std::int16_t n = 0; n < static_cast<std::int16_t>(race_cars_used); ++n) step_ostrel_car(n, ticks);
        // The race view draws each car where its last step left it.
        for (std::size_t n = 0; n < race_cars_used; ++n) car_states[n].view_position = car_states[n].position;
        benchmark::ClobberMemory();
    }
    publish_road_block(nullptr);
    ostrel_services = {};
}
BENCHMARK(ostrel_period)->Unit(benchmark::kMicrosecond);

void vennix_period(benchmark::State& state) {
    current_game = game_vennix;
    race_globals.game_mode = game_mode_race;
    car_states = {};
    synthetic::bind_instances();
    std::int64_t ticks = 1'000'000;
    synthetic::place_cars([](car_state& car) { vennix_reset_car_physics(car); }, ticks);
    for (auto _ : state) {
        ticks += 400;
        game_time().now_ms = game_time().now_ms.load() + 4;
        for (car_state& car : car_states)
            if (car.joined != 0)
                step_car_flight(car, static_cast<float>((ticks - car.snapshot_time) * 1e-5 * car.snapshot_rate));
        for (std::int16_t n = 0; n < static_cast<std::int16_t>(race_cars_used); ++n) step_vennix_car(n, ticks);
        benchmark::ClobberMemory();
    }
    reset_collision_pool();
}
BENCHMARK(vennix_period)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
