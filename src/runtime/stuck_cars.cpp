/*
 * Walks the race's cars once a frame, times how long each has been too slow and files a reset
 * request for those that wait too long or leave their path. The wait lives in each car's
 * stuck_timer, which holds the time the slowness began, with 0 meaning that nothing is being
 * timed. check_stuck_cars decides and request_restart writes the request, so a car with a request
 * pending is passed over until that flag is cleared.
 */
#include "runtime/stuck_cars.h"

#include <algorithm>

#include "runtime/drawing_axes.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::int64_t stuck_settling_ms = 5000;
constexpr float stuck_speed = 25.0f;
constexpr float least_pace = 0.1f;
constexpr std::int64_t stuck_step_ms = 3000;
constexpr std::int32_t never_steps = 4;

// The callback runs before reset_requested is raised, and only when this slot is the viewed car
// and a callback was given.
void request_restart(const stuck_car_rules& rules, car_state& car, player_race_state& player, std::int16_t slot,
                     std::int64_t now_ms) {
    // Both games keep the reference in the simulation's axes; the published
    // pose is in the drawing's.
    car.reference_position = rules.reference_from_published ? to_simulation_axes(player.position) : car.position;
    if (slot == race_globals.viewed_car.load() && rules.viewed_car_restarted != nullptr) rules.viewed_car_restarted();
    car.crash_time = now_ms;
    player.reset_requested = 1;
}

}  // namespace

bool check_stuck_cars(const stuck_car_rules& rules, std::int64_t now_ms) {
    // The limit is inclusive: at exactly 5000 ms after the start the timers are still being
    // cleared, so no wait can begin earlier.
    if (now_ms - race_globals.timer.start_ms.load() <= stuck_settling_ms) {
        for (car_state& car : car_states) car.stuck_timer = 0;
        return false;
    }
    const std::size_t count = std::min<std::size_t>(race_globals.race_car_count.load(), race_cars_used);
    for (std::size_t k = 0; k < count; ++k) {
        // Entry k supplies only the slot number; the state that is tested and changed belongs to
        // car_states[slot], which may be another entry.
        const std::int16_t slot = car_states[k].participant_slot;
        // The slot indexes several arrays below, so one outside 0 to race_cars_used - 1 is dropped
        // before the casts.
        if (slot < 0 || slot >= static_cast<std::int16_t>(race_cars_used)) continue;
        car_state& car = car_states[static_cast<std::size_t>(slot)];
        if (slot != 0 && car.drone_flag == 0) continue;
        player_race_state& player = player_race_states[static_cast<std::size_t>(slot)];
        const bool eligible = rules.racing && !rules.held_off && !(slot == 0 && rules.keep_player) &&
                              player.reset_requested == 0 && car.crashed == 0 && player.finish_state != 1 &&
                              car.car_status == -1 && car.collisions_on != 0 && car.pace_factor > least_pace;
        // Speed clears the timer only for a car on its path; one that is off it goes on to the
        // restart however fast it moves.
        if (!eligible || (car.speed >= stuck_speed && car.off_path == 0)) {
            car.stuck_timer = 0;
            continue;
        }
        // A car off its path skips this block, so it has no wait and is restarted even in a lone
        // race.
        if (car.off_path == 0) {
            if (car.stuck_timer == 0) {
                car.stuck_timer = now_ms;
                continue;
            }
            // Option 0 gives 1 step, a wait of 3000 ms; with reverse held it gives 2 steps, 6000
            // ms.
            const std::int32_t steps = (rules.reverse_held ? 1 : 0) +
                                       (rules.delay_option[static_cast<std::size_t>(slot)] & 3) + 1;
            // Option 3 without reverse gives 4. Stamping the timer anew each frame keeps the
            // elapsed time from building up.
            if (steps == never_steps) {
                car.stuck_timer = now_ms;
                continue;
            }
            // The wait must be exceeded: with one step, 3000 ms still waits and 3001 ms restarts.
            if (rules.lone_race || now_ms - car.stuck_timer <= steps * stuck_step_ms) continue;
        }
        request_restart(rules, car, player, slot, now_ms);
        car.stuck_timer = 0;
    }
    return true;
}

}  // namespace tvl
