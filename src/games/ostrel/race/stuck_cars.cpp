/*
 * Feeds this game's settings to the shared stuck-car check and, when that check reports true,
 * works out how far the viewed car points away from its path. The per-player options, race flags
 * and reverse control are gathered into one rules record under the game lock. The wrong-way watch
 * then runs on the same locked state and leaves its angle in the race view.
 */
#include "games/ostrel/race/stuck_cars.h"

#include <algorithm>
#include <cmath>

#include "games/ostrel/race/race_lock.h"
#include "games/ostrel/race/race_players.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/race/race_view.h"
#include "games/ostrel/sound/car_sounds.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/stuck_cars.h"

namespace tvl {

namespace {

constexpr std::int64_t wrong_way_delay_ms = 501;

bool lone_race() { return race_globals.solo_race.load() != 0 && race_globals.drones_on.load() == 0; }

void watch_wrong_way(std::int32_t slot, std::int64_t now_ms) {
    const car_state& car = car_states[static_cast<std::size_t>(slot)];
    const player_race_state& player = player_race_states[static_cast<std::size_t>(slot)];
    ostrel_player_extras& extras = ostrel_players[static_cast<std::size_t>(slot)];
    // Progress is measured against the best distance so far, so regaining lost ground does not
    // restart the timer; only a new best does.
    if (player.race_distance > extras.best_progress) {
        extras.best_progress = player.race_distance;
        extras.wrong_way_ms = 0;
        return;
    }
    if (player.reset_requested != 0 || car.car_status != -1 || car.crashed != 0 || player.solid == 0 ||
        (extras.options & player_option::no_wrong_way) != 0)
        return;
    // Zero means no timer is running, so the first frame without new progress only records the
    // time.
    if (extras.wrong_way_ms == 0) {
        extras.wrong_way_ms = now_ms;
        return;
    }
    if (now_ms - extras.wrong_way_ms < wrong_way_delay_ms) return;
    const drone_path_table table = drone_path(0);
    if (!is_sample_index(player.path_index)) return;
    const drone_path_sample s = table.sample(player.path_index);
    const vector3 d{s.x - player.raw_position[0], s.y - player.raw_position[1], s.z - player.raw_position[2]};
    // Into the car's frame (x forward, y right): the transposed orientation.
    const matrix3& m = car.view_orientation;
    const float forward = m[0] * d[0] + m[3] * d[1] + m[6] * d[2];
    const float right = m[1] * d[0] + m[4] * d[1] + m[7] * d[2];
    // Zero means the path sample lies dead ahead and positive angles lie to the right: forward 0
    // with right 5 gives about 1.57, and a sample straight behind gives a magnitude of about 3.14.
    ostrel_view.wrong_way_angle = std::atan2(right, forward);
}

}  // namespace

void check_stuck_cars(std::uint64_t held, std::int64_t now_ms) {
    const auto lock = lock_race_cars();
    stuck_car_rules rules;
    rules.racing = (race_globals.game_mode.load() == game_mode_race || race_globals.demo_race_active.load() != 0) &&
                   ostrel_flags.race_aborted.load() == 0 && ostrel_flags.race_time_expired.load() == 0;
    rules.lone_race = lone_race();
    rules.reverse_held = (held & 1u) != 0;
    for (std::size_t s = 0; s < race_cars_used; ++s)
        rules.delay_option[s] = ostrel_players[s].options & player_option::reset_delay;
    // Where the car stands, in the simulation's axes, is where the restart
    // search starts from.
    rules.reference_from_published = false;
    rules.viewed_car_restarted = send_reset_sound_commands;
    if (!tvl::check_stuck_cars(rules, now_ms)) {
        // Timers are cleared for all players, not just the viewed one, so a later watch starts its
        // delay afresh.
        for (ostrel_player_extras& extras : ostrel_players) extras.wrong_way_ms = 0;
        ostrel_view.wrong_way_angle = 0.0f;
        return;
    }
    // The viewed car number is clamped because it indexes the car, player and extras arrays
    // directly.
    if (!lone_race()) watch_wrong_way(std::clamp<std::int16_t>(race_globals.viewed_car.load(), 0, race_cars_used - 1), now_ms);
}

}  // namespace tvl
