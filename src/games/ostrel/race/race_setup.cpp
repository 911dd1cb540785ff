/*
 * Puts the cars and the camera in place for a race and takes the cars out again afterwards.
 * place_race_cars works in a fixed order: drone paths and schedule, per-player extras, grid
 * resets, camera, then the scene parts of joined cars, with cars_ready set last. release_race_cars
 * clears that flag before it takes effects away. Car records are touched here under the race lock,
 * held for short stretches.
 */
#include "games/ostrel/race/race_setup.h"

#include <algorithm>

#include "assets/object_tree.h"
#include "games/ostrel/cars/car_effects.h"
#include "games/ostrel/cars/car_models.h"
#include "games/ostrel/race/car_reset.h"
#include "games/ostrel/race/race_lock.h"
#include "games/ostrel/race/race_players.h"
#include "games/ostrel/race/race_track.h"
#include "games/ostrel/race/race_view.h"
#include "runtime/camera/camera_views.h"
#include "runtime/drawing_axes.h"
#include "runtime/drone_schedule.h"
#include "runtime/drones/drone_pacing.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/player_race_state.h"
#include "runtime/race_car_lists.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

void start_race_camera() {
    const bool demo = race_globals.demo_race_active.load() != 0;
    // race_chase holds the view to arrive at, while the global view_mode starts in the glide. A
    // demo race begins farther back and higher.
    race_chase = chase_view{};
    race_chase.view_mode = race_view_mode::smooth_chase;
    race_chase.distance = demo ? 30.0f : 16.0f;
    race_chase.height = demo ? 18.0f : 6.0f;
    // Clears the glide position too, so start_glide_above_viewed_car has to run after this.
    camera_views = camera_view_state{};
    view_mode = race_view_mode::glide;
    ostrel_view.view_change_ms = 0;
    ostrel_view.trailing_offset = {};
    ostrel_view.fly_frames_left = 0;
}

// The opening glide to the chase view starts five units above the viewed
// car's start place, not at the world's origin.
void start_glide_above_viewed_car() {
    const std::int16_t viewed = race_globals.viewed_car.load();
    // With no valid viewed car the glide position stays as start_race_camera left it.
    if (viewed < 0 || viewed >= static_cast<std::int16_t>(race_cars_used)) return;
    const auto lock = lock_race_cars();
    vector3 start = to_drawing_axes(car_states[static_cast<std::size_t>(viewed)].reference_position);
    start[1] += 5.0f;
    camera_views.glide_position = start;
}

}  // namespace

void place_race_cars(bool mirror_paths, std::int64_t now_ms) {
    {
        const auto lock = lock_race_cars();
        prepare_drone_paths(now_ms, mirror_paths);
        set_up_drone_schedule(drone_steps, drone_car_list.slots.data(), drone_car_list.count);
    }
    ostrel_track.demo_start_checkpoint = -1;
    for (ostrel_player_extras& extras : ostrel_players) {
        // With no model set and no refresh noted, blink_restarted_cars asks for this car's models
        // once it is solid.
        extras.model_set = -1;
        extras.models_refreshed = 0;
        extras.blink_hidden = 0;
        extras.wrong_way_ms = 0;
        extras.best_progress = 0.0f;
    }

    const std::size_t count = std::min<std::size_t>(race_globals.race_car_count.load(), race_cars_used);
    for (std::size_t k = 0; k < count; ++k) {
        const std::int16_t slot = car_states[k].participant_slot;
        if (slot < 0 || slot >= static_cast<std::int16_t>(race_cars_used)) continue;
        // Only car 0 and cars flagged as drones are put on the grid; other listed cars are left
        // alone.
        if (slot == 0 || car_states[static_cast<std::size_t>(slot)].drone_flag != 0)
            reset_car_for_race(car_reset_mode::grid, slot, now_ms);
    }
    // The camera after the grid: the viewed car's reset puts back the view
    // it had, and the race opens with the glide to the chase view.
    start_race_camera();
    // The fly-by and look-out views follow drone path table 0.
    build_camera_path_from_drone_path();
    start_glide_above_viewed_car();
    for (std::int32_t slot = 0; slot < static_cast<std::int32_t>(race_cars_used); ++slot) {
        bool joined = false;
        {
            // The lock covers just this read and is free again while the parts are created.
            const auto lock = lock_race_cars();
            joined = car_states[static_cast<std::size_t>(slot)].joined != 0;
        }
        if (!joined) continue;
        create_car_parts(slot, true);
        attach_car_effects(slot);
        attach_car_shadow(slot, now_ms);
        create_puff_nodes(slot);
    }
    const auto lock = lock_race_cars();
    // Set last, so the simulation thread does not start on cars whose parts are still missing.
    race_globals.cars_ready = 1;
}

void release_race_cars() {
    {
        const auto lock = lock_race_cars();
        // Cleared first, so stepping stops before the effects go.
        race_globals.cars_ready = 0;
    }
    release_race_effects();
    for (std::int32_t slot = 0; slot < static_cast<std::int32_t>(race_cars_used); ++slot) release_car_effects(slot);
}

}  // namespace tvl
