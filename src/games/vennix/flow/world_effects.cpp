/*
 * Steps the fading road marks, the fog and the HUD shake once a frame, all from one reading of the
 * state word. The fog gets its inputs gathered here, and the shake is stored for the screen feed
 * before it is scaled for the overlay.
 */
#include "games/vennix/flow/world_effects.h"

#include <cmath>

#include "base/style_presets.h"
#include "games/vennix/flow/screen_feed.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/flow/world_fog.h"
#include "games/vennix/race/car_effects.h"
#include "games/vennix/race/track_progress.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/race_globals.h"
#include "runtime/world_quad_table.h"

namespace tvl {

float hud_shift_of(std::uint16_t state, bool hud_shake_on, float shake) {
    // A NaN or infinite shake must not reach the drawing offset. A shake of 300 shifts by 0.05.
    if (!hud_shake_on || (state != 8 && state != 9 && state != 10) || !std::isfinite(shake)) return 0.0f;
    return shake / 6000.0f;
}

void run_vennix_world_effects(vennix_flow& flow) {
    const std::uint16_t state = current_state(flow);
    vennix_skid_fades.step(flow.now_ms, world_quads);

    fog_step_inputs fog_in;
    fog_in.state = state;
    fog_in.track = race_globals.selected_track.load();
    fog_in.demo_race = (race_globals.demo_race_active.load() & 1u) != 0;
    // The fog curve reads the player's progress in these two states only.
    if (state == 8 || state == 14) fog_in.player_progress = track_progress_of(0);
    run_fog_step(vennix_fog, fog_in);

    // The wheels of the viewed car shake it as they run over the road.
    screen_feed.hud_shake = car_effects().camera_shake;
    // Without an overlay list the shift is skipped.
    if (overlay_draw_list* list = render_refs.overlay) {
        const bool shake_on = load_active_style_flags()[style_flag::hud_shake];
        list->hud_shift = hud_shift_of(state, shake_on, screen_feed.hud_shake);
    }
}

}  // namespace tvl
