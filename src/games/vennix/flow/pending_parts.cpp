#include "games/vennix/flow/pending_parts.h"

#include <spdlog/spdlog.h>

#include "base/style_presets.h"
#include "games/vennix/flow/attract_sequence.h"
#include "games/vennix/flow/frame_screens.h"
#include "games/vennix/flow/program_movies.h"
#include "games/vennix/flow/race_codes.h"
#include "games/vennix/flow/race_display_program.h"
#include "games/vennix/flow/race_flow_states.h"
#include "games/vennix/flow/selection_front_end.h"
#include "games/vennix/flow/selection_screen.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/flow/vennix_states.h"
#include "games/vennix/flow/world_effects.h"
#include "games/vennix/race/race_car_frame.h"
#include "games/vennix/race/race_view.h"
#include "games/vennix/world/dob_triggers.h"
#include "runtime/camera/camera_views.h"
#include "runtime/car_state.h"
#include "runtime/game_clock.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/race_globals.h"

namespace tvl {

void pending_vennix_parts::run_attract(vennix_flow& flow) { run_attract_sequence(flow); }
void pending_vennix_parts::run_selection(vennix_flow& flow) { run_selection_front_end(flow); }
void pending_vennix_parts::run_guest_sign_in(vennix_flow& flow) { run_guest_keypad_sign_in(flow); }
void pending_vennix_parts::run_race_start(vennix_flow& flow) { run_vennix_race_start(flow); }
void pending_vennix_parts::run_loading(vennix_flow& flow) { run_vennix_loading(flow); }
void pending_vennix_parts::run_countdown(vennix_flow& flow) { run_vennix_countdown(flow); }
void pending_vennix_parts::run_start(vennix_flow& flow) { run_vennix_start(flow); }
void pending_vennix_parts::run_racing(vennix_flow& flow) { run_vennix_racing(flow); }
void pending_vennix_parts::run_finished(vennix_flow& flow) { run_vennix_finished(flow); }
void pending_vennix_parts::run_results(vennix_flow& flow) { run_vennix_results(flow); }
void pending_vennix_parts::update_race_progress(vennix_flow& flow) { update_vennix_race_progress(flow); }
void pending_vennix_parts::apply_mirror_code(vennix_flow& flow) { tvl::apply_mirror_code(flow); }
void pending_vennix_parts::run_checkpoints(vennix_flow& flow) { run_vennix_checkpoints(flow); }
// While the race cars stand on the track: their release, drawn poses, view,
// dobs and effects; then the lap triggers and finishes their progress gives.
void pending_vennix_parts::update_cars(vennix_flow& flow) {
    if (race_globals.cars_ready.load() != 0) {
        race_car_frame_inputs in;
        in.held = flow.inputs.held;
        in.pressed = flow.inputs.pressed;
        in.now_ms = flow.now_ms;
        in.frame_seconds = static_cast<float>(game_time().frame_seconds.load());
        const std::uint16_t state = current_state(flow);
        in.record_ghost = state == state_word(vennix_state::racing) || state == state_word(vennix_state::results);
        auto lock = flow.services->lock_game();
        in.game_mutex = lock.mutex();
        if (lock.owns_lock()) lock.unlock();
        run_race_car_frame(in);
        // The race states keep the view's time totals and light its lamps:
        // they follow the view the car frame chose.
        if (view_mode != flow.state.race.view_mode) {
            spdlog::debug("Vennix: view {:d} -> {:d}", flow.state.race.view_mode, view_mode);
            set_view_mode(flow, view_mode);
        }
        log_player_gear(flow);
    }
    update_vennix_race_cars(flow);
}
// Each gear the player's car takes while racing goes to the log, as the
// state changes do: what a whole run's gearbox did can be read there.
void pending_vennix_parts::log_player_gear(vennix_flow& flow) {
    if (current_state(flow) != state_word(vennix_state::racing)) {
        logged_gear_ = 0;
        return;
    }
    std::int16_t gear = 0;
    {
        const auto lock = flow.services->lock_game();
        gear = car_states[0].gear;
    }
    if (gear == logged_gear_) return;
    spdlog::debug("Vennix: player gear {:d}", gear);
    logged_gear_ = gear;
}
std::uint32_t pending_vennix_parts::ready_mask(vennix_flow& flow) { return flow.state.race.ready_mask; }
// The race view's reading of the tick counter this frame.
dob_clock_reading pending_vennix_parts::dob_clock(vennix_flow&) {
    return {vennix_race_view.clock_started, vennix_race_view.ticks_before, vennix_race_view.ticks_after};
}
// The sender's pending-count index rides in the dob index field.
bool pending_vennix_parts::queue_dob_action(vennix_flow&, const remote_dob_action& action) {
    return queue_dob_action_due(action.due_ticks, action.source_slot, action.dob_index, action.kind, action.target,
                                static_cast<std::int32_t>(action.parameter));
}
void pending_vennix_parts::prepare_race_display(vennix_flow& flow) { refresh_race_view(flow); }
void pending_vennix_parts::run_world_effects(vennix_flow& flow) {
    run_vennix_world_effects(flow);
    if (race_globals.cars_ready.load() != 0)
        draw_race_particles(static_cast<float>(game_time().frame_seconds.load()),
                            load_active_style_flags()[style_flag::original_smoke]);
}
void pending_vennix_parts::draw_race_display(vennix_flow& flow) { draw_race_display_frame(flow); }
// Without an overlay list (no window) there is no selection screen to draw
// and the ring keeps the count and item the front end last set.
void pending_vennix_parts::draw_selection_screens(vennix_flow& flow) {
    if (render_refs.overlay != nullptr) profile_sign_in(flow, *render_refs.overlay);
}
void pending_vennix_parts::draw_movie_frames(vennix_flow& flow) {
    if (render_refs.overlay != nullptr) tvl::draw_movie_frames(flow, *render_refs.overlay);
}
// The frame's screens; the race HUD texts among them run in every state to
// keep their fade-in clock.
void pending_vennix_parts::draw_state_screens(vennix_flow& flow) { draw_frame_screens(flow); }

}  // namespace tvl
