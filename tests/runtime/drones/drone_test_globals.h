/*
 * Gives the drone tests and the fuzz target a common starting state, so that no run inherits cars,
 * lists or pacing from the one before. The loaded path tables are left alone and have to be loaded
 * separately.
 */
#pragma once

#include "base/current_game.h"
#include "runtime/car_state.h"
#include "runtime/drones/drone_pacing.h"
#include "runtime/drones/drone_path_state.h"
#include "runtime/drones/path_choice_weights.h"
#include "runtime/player_race_state.h"
#include "runtime/race_car_lists.h"
#include "runtime/race_globals.h"

namespace tvl::test {

// Every global the drone code reads, back to a race's start values.
inline void reset_drone_globals(std::uint8_t game = game_ostrel) {
    // Call this before setting up cars, as whatever they held is lost here.
    car_states = {};
    player_race_states = {};
    drone_path_states = {};
    drone_controls = {};
    drone_path_candidates = {};
    path_choice_clock = 0;
    path_choice_turn = -1;
    last_lap_marker_flag = 0;
    local_car_list = {};
    remote_car_list = {};
    drone_car_list = {};
    drone_pacing = {};
    reset_path_choice_weights();
    race_globals.selected_track = 1;
    race_globals.race_car_count = 0;
    race_globals.timer.start_ms = 0;
    current_game = game;
}

}  // namespace tvl::test
