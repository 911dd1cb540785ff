/*
 * Brings the shared race state to a known start around each test and offers helpers to script a
 * race. SetUp clears the globals first and then installs the scripted flow and the clock, so a
 * test calls the helpers on top of a clean state. TearDown undoes this in reverse.
 */
#include "games/vennix/race/race_paths_fixture.h"

#include <cmath>

#include "games/vennix/race/phantom_cars.h"
#include "games/vennix/race/progress_path.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/race/race_slot_times.h"
#include "games/vennix/race/track_progress.h"
#include "runtime/car_state.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl::test {

namespace {

// The race state these tests write; cleared before each and again after it,
// so the ghost cars, paths and cars a test loads do not reach later suites.
void clear_race_state() {
    for (auto& car : car_states) car = car_state{};
    for (auto& player : player_race_states) player = player_race_state{};
    race_globals.game_mode = game_mode_attract;
    race_globals.demo_race_active = 0;
    race_globals.selected_track = 0;
    race_globals.race_station_mask = 0;
    race_globals.solo_race = 0;
    race_globals.drones_on = 0;
    race_globals.explorer_race = 0;
    vennix_race_setup = vennix_race_setup_state{};
    // Assigning a fresh state also frees the ghost slots a test allocated.
    phantoms = phantom_state{};
    vennix_progress = track_progress_state{};
    progress_path.reset();
}

}  // namespace

void race_paths_test::SetUp() {
    clear_race_state();
    flow.date.tm_year = 126;
    // tm_mon counts from 0, so 11 is December. A fixed date keeps results the same on any day.
    flow.date.tm_mon = 11;
    flow.date.tm_mday = 16;
    install_race_flow(&flow);
    game_time().frame_ms = 16.0;
    next_frame(100000);
}

void race_paths_test::TearDown() {
    // The flow is a member of the fixture and dies with it, so the global pointer must go first.
    install_race_flow(nullptr);
    clear_race_state();
}

void race_paths_test::race_alone(int track, std::uint8_t laps) {
    race_globals.selected_track = static_cast<std::int16_t>(track);
    // Bit 0 stands for slot 0, the only one racing.
    race_globals.race_station_mask = 1;
    race_globals.solo_race = 1;
    vennix_race_setup.link_grid_table[0] = {0, car_source_own_cabinet, {}};
    for (std::size_t k = 1; k < 8; ++k) vennix_race_setup.link_grid_table[k] = {0, car_source_nobody, {}};
    flow.stations[0].track_laps = laps;
    flow.stations[0].track_difficulty = 3;
}

void race_paths_test::next_frame(std::int64_t now_ms) {
    game_time().now_ms = now_ms;
    game_time().count_frame();
}

// A quaternion takes half the angle: a quarter turn gives about (0.707, 0, 0.707, 0).
quaternion yaw_quaternion(float angle) { return {std::cos(angle / 2), 0.0f, std::sin(angle / 2), 0.0f}; }

}  // namespace tvl::test
