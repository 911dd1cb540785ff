/*
 * Runs the race cars' part of one frame and feeds the ghost recorder. run_race_car_frame releases
 * waiting cars, takes each car's track progress, lets the ghosts drive and the recorder take its
 * sample, then moves the attached objects and updates the effects. record_player_ghost_frame
 * copies car 0's state under the race car lock and hands it to record_phantom_frame. Particles are
 * stepped and drawn by a separate call, draw_race_particles.
 */
#include "games/vennix/race/race_car_frame.h"

#include <algorithm>
#include <array>
#include <limits>

#include "assets/object_tree.h"
#include "games/vennix/race/car_effects.h"
#include "games/vennix/race/ghost_car_nodes.h"
#include "games/vennix/race/lamp_requests.h"
#include "games/vennix/race/particle_emitters.h"
#include "games/vennix/race/phantom_cars.h"
#include "games/vennix/race/race_car_setup.h"
#include "games/vennix/race/race_lock.h"
#include "games/vennix/race/race_view.h"
#include "games/vennix/race/track_progress.h"
#include "runtime/camera/camera_views.h"
#include "runtime/car_state.h"
#include "runtime/frame_helpers.h"
#include "runtime/game_clock.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {

void run_race_car_frame(const race_car_frame_inputs& in) {
    race_view_inputs view_in;
    view_in.held = static_cast<std::uint32_t>(in.held);
    view_in.pressed = static_cast<std::uint32_t>(in.pressed);
    view_in.now_ms = in.now_ms;
    view_in.ticks = game_time().advance_ticks_10us();
    view_in.game_mutex = in.game_mutex;
    static c_random director_random;
    // Static, so that without a caller's generator the random sequence carries on from frame to
    // frame instead of starting over.
    view_in.random = in.random != nullptr ? in.random : &director_random;
    start_pending_cars(vennix_race_view, view_in);
    apply_lamp_requests(cabinet_lamps);

    std::array<float, race_cars_used> progress{};
    const std::size_t cars = std::min<std::size_t>(race_globals.race_car_count.load(), race_cars_used);
    for (std::size_t n = 0; n < cars; ++n) progress[n] = track_progress_of(static_cast<int>(n));
    if (in.record_ghost) {
        // Racing or on the results: the ghost cars drive their runs.
        const auto race_time = static_cast<float>(in.now_ms - race_globals.timer.start_ms.load());
        pose_ghost_cars(scene_tree(), race_ghost_cars, race_time, in.frame_seconds);
        record_player_ghost_frame(in.now_ms, progress[0]);
    }
    update_car_attached_objects();

    car_effects_state& effects = car_effects();
    effects.now_ms = in.now_ms;
    effects.frame_seconds = in.frame_seconds;
    race_emitters().view_state = view_mode;
    race_emitters().viewed_car = race_globals.viewed_car.load();
    // The effects read the cars' own records (wheel compression, surfaces,
    // status), which the simulation thread writes as it steps them.
    const auto lock = lock_vennix_race_cars();
    // Goes over the slots, not the car count, because the joined cars need not fill the first
    // slots.
    for (std::size_t n = 0; n < race_cars_used; ++n)
        if (car_states[n].joined != 0) vennix_update_car_effects(effects, static_cast<int>(n));
}

void record_player_ghost_frame(std::int64_t now_ms, float progress) {
    const player_race_state& player = player_race_states[0];
    if (player.finish_state != 0) return;
    phantom_recorder_input frame;
    {
        // Held just for copying the fields the simulation thread writes; it is released again
        // before the recorder runs and before run_race_car_frame takes the same lock for the
        // effects.
        const auto lock = lock_vennix_race_cars();
        const car_state& car = car_states[0];
        if (car.crashed != 0) return;
        frame.resetting = car.respawning != 0 || player.reset_requested != 0;
        frame.damage = car.damage;
    }
    frame.position = player.position;
    frame.orientation = player.orientation;
    const std::int64_t since_start = now_ms - race_globals.timer.start_ms.load();
    // Before the start the difference is negative: now 5000 with a start at 6200 gives -1200,
    // which is recorded as 0.
    frame.race_time = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(since_start, 0, std::numeric_limits<std::int32_t>::max()));
    frame.progress = progress;
    record_phantom_frame(frame);
}

void draw_race_particles(float frame_seconds, bool original_smoke) {
    // Without an overlay list the particles are not stepped either, so they stand still until
    // there is one.
    if (render_refs.overlay == nullptr) return;
    step_and_draw_particles(race_particles(), frame_seconds, current_particle_view(), *render_refs.overlay,
                            original_smoke);
}

}  // namespace tvl
