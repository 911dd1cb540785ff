/*
 * Binds the settings windows' services to the running program as callbacks. Most capture the
 * context by reference, so it must outlive the returned object.
 */
#include "app/game_settings_link.h"

#include <mutex>

#include "app/app_context.h"
#include "app/game_hook_tables.h"
#include "assets/object_tree.h"
#include "audio/vennix/vennix_sound_layer.h"
#include "games/ostrel/flow/flow_modes.h"
#include "games/ostrel/ostrel_game_hooks.h"
#include "games/vennix/race/ghost_car_nodes.h"
#include "games/vennix/sound/sound_system_bridge.h"
#include "games/vennix/vennix_game_hooks.h"

namespace tvl {

game_settings_services game_settings_services_of(app_context& app) {
    game_settings_services s;
    // The mask is read at each call, so later changes to it show; the audio pointer below is
    // copied once.
    s.found_slots = [&app] { return app.locator.found_slot_mask; };
    s.audio = app.audio.get();
    s.game_mutex = &app.game_mutex;
    s.ghost_opacity_changed = [](std::uint8_t opacity) { set_ghost_car_opacity(scene_tree(), race_ghost_cars, opacity); };
    s.free_game_ghost_applied = [&app](bool on) {
        // The hook tables may not exist yet when this is called, in which case nothing is applied.
        if (app.games) app.games->vennix().apply_free_game_ghost(on);
    };
    // The cue layer is the game's: its calls go under the game mutex.
    s.play_cue = [&app](std::int32_t cue) {
        std::lock_guard lock(app.game_mutex);
        if (vennix_sound_connection* sound = vennix_sound()) sound->layer.calls.play_sound_cue_default(cue);
    };
    s.stop_cue = [&app](std::int32_t cue) {
        std::lock_guard lock(app.game_mutex);
        // The stop request is the cue number with bit 15 set: cue 5 goes out as 0x8005.
        if (vennix_sound_connection* sound = vennix_sound()) sound->layer.calls.request_sound_cue(cue | 0x8000);
    };
    s.resume_ostrel_attract_music = [&app] {
        std::lock_guard lock(app.game_mutex);
        if (app.games) resume_attract_music(app.games->ostrel().flow());
    };
    return s;
}

}  // namespace tvl
