// The first game's race-frame flow work for 8 cars on a ring road whose race
// route is close to its 1500-entry capacity: checkpoint crossings, progress,
// placings and the race-wide time extension, as update_race runs them.
#include <cmath>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "fixtures/drone_path_writer.h"
#include "games/ostrel/race/race_route.h"
#include "games/ostrel/race/race_track.h"
#include "games/ostrel/race/track_checkpoints.h"
#include "runtime/car_state.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/road/road_block.h"

namespace {

using namespace tvl;

// Builds a circular road, a drone path along it and four checkpoints, then times the flow steps
// for eight cars. The drone path has to be loaded and the checkpoints filled before the race route
// and the path distances are built from them. Cars are set up in the global car_states and
// player_race_states, and the loop itself moves nothing but the clock, by 16 ms per iteration.
constexpr int ring_nodes = 996;
constexpr int path_samples = 1600;
constexpr double radius = 4000.0;
constexpr double pi = 3.14159265358979323846;

void race_frame_flow(benchmark::State& state) {
    road_block road;
    for (int k = 0; k < ring_nodes; ++k) {
        road_segment s{};
        const double a = 2.0 * pi * k / ring_nodes;
        // Road origins are 40 times the scale of the path and checkpoints, so node 0 lies at
        // 160000 where path sample 0 lies at 4000.
        s.origin_units = {static_cast<std::int32_t>(40 * radius * std::cos(a)),
                          static_cast<std::int32_t>(40 * radius * std::sin(a)), 0};
        road.segments.push_back(s);
    }
    road.range_first = 0;
    // Holds the last index, 995, not the count.
    road.range_end = ring_nodes - 1;
    road.wrap_segment = 0;

    fixtures::dpath_description d;
    d[0].count = path_samples;
    d[0].in_use = 1;
    d[0].last = path_samples - 1;
    d[0].loop = 320;
    for (int k = 0; k < path_samples; ++k) {
        // The samples cover 1.25 turns, so sample 1280 is back at the angle of sample 0. One step
        // past the last sample, 1600, would fall on sample 320, the value given to loop.
        const double a = 2.5 * pi * k / path_samples;
        d[0].points.push_back({static_cast<float>(radius * std::cos(a)), static_cast<float>(radius * std::sin(a)),
                               0.0f, 50.0f, 0, -1, -1});
    }
    load_dpath_image(fixtures::build_dpath_image(d));

    ostrel_track_route track;
    track.checkpoint_count = 4;
    for (int i = 0; i < 4; ++i) {
        track_checkpoint& c = track.checkpoints[static_cast<std::size_t>(i)];
        // A quarter of the 996 nodes lies between neighbours, giving nodes 0, 249, 498 and 747.
        c.road_node = static_cast<std::int16_t>(i * 249);
        const double a = 2.0 * pi * c.road_node / ring_nodes;
        c.position = {static_cast<float>(radius * std::sin(a)), 0.0f, static_cast<float>(radius * std::cos(a))};
        // The square of 500, in the units of the position.
        c.squared_radius = 250000;
        c.order = static_cast<std::int16_t>(i);
    }
    track.lap_count = 3;
    build_race_route(track, &road);
    build_path_distances(track, &road, drone_path(0));
    ostrel_checkpoint_race race;
    ostrel_race_time times;
    checkpoint_frame frame;

    race_globals.race_car_count = 8;
    for (std::size_t k = 0; k < 8; ++k) {
        car_state& car = car_states[k];
        car.participant_slot = static_cast<std::int16_t>(k);
        // Even cars get kind 2 without the drone flag and odd cars kind 1 with it, four of each.
        car.participant_kind = k % 2 == 0 ? 2 : 1;
        car.drone_flag = k % 2 == 0 ? 0 : 1;
        car.joined = 1;
        car.car_status = -1;
        car.checkpoint = static_cast<std::int16_t>(k % 4);
        // The remainder closes the lap: a car at checkpoint 3 has 0 as its next.
        car.next_checkpoint = static_cast<std::int16_t>((k + 1) % 4);
        player_race_state& p = player_race_states[k];
        p.path_index = static_cast<std::int32_t>(100 * k);
        // Cars 3 and 6 far off the path: placed between their checkpoints.
        p.path_lateral = k % 3 == 0 && k != 0 ? 500.0f : 2.0f;
        p.position = {static_cast<float>(k) * 10.0f, 0.0f, 100.0f};
    }
    std::int64_t now = 100000;
    for (auto _ : state) {
        frame.now_ms = now;
        cross_checkpoints(track, race, frame);
        update_race_progress(track, ostrel_lap_length, now);
        update_race_placings();
        extend_race_time(track, race, times, frame);
        now += 16;
        benchmark::DoNotOptimize(player_race_states[0].race_distance);
    }
    state.counters["route_entries"] = track.route_length;
}

BENCHMARK(race_frame_flow);

}  // namespace

BENCHMARK_MAIN();
