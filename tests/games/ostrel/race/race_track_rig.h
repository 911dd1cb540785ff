#pragma once

// A straight test road for the first game's car resets and stuck checks: the
// level track of the physics tests with a centre line along the simulation's
// x axis (a segment every 10 ft, road width 75), drone path table 0 on it
// (a sample every 10 ft at 100 ft/s), and a route whose checkpoints lie
// every 50 entries (500 ft).

#include <cstdint>
#include <vector>

#include "base/current_game.h"
#include "fixtures/drone_path_writer.h"
#include "games/ostrel/race/car_tick.h"
#include "games/ostrel/race/race_players.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/race/race_track.h"
#include "games/ostrel/race/race_view.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/car_physics/flat_track_fixture.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"

namespace tvl::test {

inline constexpr std::int32_t straight_entries = 400;
inline constexpr float straight_step = 10.0f;
inline constexpr float straight_speed = 100.0f;

inline void load_straight_track(std::int16_t checkpoints = 6) {
    reset_road_pool();
    read_road_data(flat_track_folder("flat"), game_ostrel);
    road_block& block = *road_blocks().active();
    block.segments.clear();
    for (std::int32_t k = 0; k < straight_entries; ++k) {
        road_segment s{};
        s.origin = {straight_step * static_cast<float>(k), 0.0f, 0.0f};
        s.basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        s.origin_units = {static_cast<std::int32_t>(s.origin[0] * 40.0f), 0, 0};
        s.road_width = 75;
        block.segments.push_back(s);
    }

    fixtures::dpath_description d;
    fixtures::dpath_table_description& t = d[0];
    t.count = static_cast<std::int16_t>(straight_entries);
    t.in_use = 1;
    t.loop = 0;
    t.last = static_cast<std::int16_t>(straight_entries - 1);
    for (std::int32_t k = 0; k < straight_entries; ++k)
        t.points.push_back({straight_step * static_cast<float>(k), 0.0f, 0.0f, straight_speed, 0, -1, -1});
    load_dpath_image(fixtures::build_dpath_image(d));

    ostrel_track_route& r = ostrel_track;
    r = ostrel_track_route{};
    r.checkpoint_count = checkpoints;
    r.wrap_index = 0;
    r.finish_index = 0;
    r.lap_count = 3;
    r.route_length = static_cast<std::int16_t>(straight_entries);
    r.sample_count = straight_entries;
    for (std::int32_t k = 0; k < straight_entries; ++k) {
        const auto i = static_cast<std::size_t>(k);
        r.route_nodes[i] = static_cast<std::int16_t>(k);
        r.route_sample[i] = static_cast<std::int16_t>(k);
        r.sample_distance[i] = static_cast<std::uint16_t>(straight_step * static_cast<float>(k));
        r.route_distance[i] = static_cast<std::int16_t>(straight_step * static_cast<float>(k));
    }
    for (std::int16_t c = 0; c <= checkpoints; ++c) {
        r.checkpoint_route_index[static_cast<std::size_t>(c)] = static_cast<std::int16_t>(50 * c);
        if (c == checkpoints) break;
        track_checkpoint& cp = r.checkpoints[static_cast<std::size_t>(c)];
        // Drawing axes: the simulation's x is the drawing z.
        cp.position = {0.0f, 0.0f, 500.0f * c};
        cp.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        cp.road_node = static_cast<std::int16_t>(50 * c);
    }
}

// Every car and player record, the race view and the race services at rest.
inline void clear_race_records() {
    car_states = {};
    player_race_states = {};
    ostrel_players = {};
    ostrel_view = ostrel_race_view{};
    ostrel_services = {};
}

// The car of `slot` standing on the road at simulation (x, 0), racing,
// solid, its physics reset; car 0 is the player's, the others drones.
inline car_state& place_test_car(std::int16_t slot, float x) {
    car_state& car = car_states[static_cast<std::size_t>(slot)];
    car.participant_slot = slot;
    car.player_slot = slot;
    car.joined = 1;
    car.drone_flag = slot == 0 ? 0 : 1;
    car.time_scale = 1.0f;
    car.time_factor = 1.0f;
    car.spawn_position = {x, 0.0f, -0.56f};
    car.spawn_orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    car.car_status = -1;
    reset_car_physics(car);
    car.active = 1;
    car.collisions_on = 1;
    car.pace_factor = 1.0f;
    car.rate = 1.0f;
    car.last_tick_time = game_time().advance_ticks_10us();
    player_race_states[static_cast<std::size_t>(slot)].solid = 1;
    return car;
}

}  // namespace tvl::test
