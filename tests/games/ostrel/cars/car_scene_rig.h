#pragma once

// A scene for the car and world-object tests: the process-wide tree emptied,
// every car and track model named by a model reference of its own (loader
// 90, object = entry), which the test reads back by name.

#include <string>

#include "assets/object_tree.h"
#include "games/ostrel/cars/car_effects.h"
#include "games/ostrel/cars/car_models.h"
#include "games/ostrel/cars/effect_instances.h"
#include "games/ostrel/race/race_players.h"
#include "games/ostrel/race/race_view.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl::test {

inline constexpr std::int32_t fake_loader = 90;

inline void reset_car_scene() {
    scene_tree().reset();
    for (std::int32_t i = 0; i < car_model_count; ++i) car_model_refs[static_cast<std::size_t>(i)] = {fake_loader, i};
    for (std::int32_t t = 0; t < effect_texture::count; ++t) effect_textures[static_cast<std::size_t>(t)] = {fake_loader, t};
    for (car_parts& p : ostrel_car_parts) p.nodes.fill(no_node);
    effect_instances.reset();
    car_states = {};
    player_race_states = {};
    ostrel_players = {};
    ostrel_view = ostrel_race_view{};
    ostrel_race_options = {};
    race_globals.viewed_car = 0;
    race_globals.demo_race_active = 0;
    view_mode = race_view_mode::smooth_chase;
}

// The name of the model a node shows.
inline std::string shown_name(std::int32_t node) {
    const model_ref m = scene_tree().node(node).model;
    return m.loader == fake_loader ? car_model_name(m.object) : std::string("?");
}

inline bool is_hidden(std::int32_t node) { return (scene_tree().node(node).flags & (node_flag::hidden | node_flag::hidden_by_hide)) != 0; }

}  // namespace tvl::test
