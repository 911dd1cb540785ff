#include "runtime/game_session.h"

#include <spdlog/spdlog.h>

#include "base/vennix_settings.h"
#include "runtime/car_state.h"
#include "runtime/clear_colour.h"
#include "runtime/drone_schedule.h"
#include "runtime/fog_state.h"
#include "runtime/frame_helpers.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/link/station_claim.h"
#include "runtime/race_globals.h"
#include "runtime/road/collision_instance.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/simulation_thread.h"
#include "runtime/steering_filter.h"

namespace tvl {

namespace {

constexpr std::int64_t start_timer_ms = 8000;
constexpr std::int64_t abort_grace_ms = 5000;

void reset_steering(std::uint8_t game) {
    wheel_force = reset_steering_filters(driving, game, race_globals.mirrored_track.load() != 0);
    for (auto& p : race_globals.player_position_snapshot) p = 0.0f;
}

void reset_race_globals(game_clock& clock) {
    race_globals.race_flags = 0;
    race_globals.mirrored_track = 0;
    race_globals.link_race_setup_flag = 0;
    race_globals.timer.duration_ms = start_timer_ms;
    race_globals.timer.start_ms = clock.now_ms.load();
    race_globals.timer.skip_ms = 0;
    race_globals.demo_race_active = 0;
    race_globals.game_mode = game_mode_attract;
    race_globals.cars_ready = 0;
    race_globals.viewed_car = 0;
    screen_elements().clear();
    drone_steps = drone_schedule{};
}

// The part both games share up to the loading of their data.
void reset_shared_state(std::uint8_t game, session_services& services, game_clock& clock) {
    reset_steering(game);
    clock.reset();
    services.reset_scene();
    clear_colour = {start_fog_level, start_fog_level, start_fog_level};
    fog.colour = {start_fog_level, start_fog_level, start_fog_level};
    reset_steering(game);
}

}  // namespace

void start_game_session(std::uint8_t game, session_services& services, sim_thread_control& sim_thread) {
    if (game != 1 && game != 2) {
        services.open_launcher();
        return;
    }
    if (!sim_thread.clock) sim_thread.clock = &game_time();
    game_clock& clock = *sim_thread.clock;
    game_hooks& hooks = hooks_for(game);

    services.start_audio_engine(game);
    reset_shared_state(game, services, clock);
    // The first game runs as its own variant; the second as the edition set up.
    services.set_loader_origin(game, game == 1 ? variant_qrunos : services.configured_variant());
    if (game == 1) {
        services.clear_asset_library();
        for (std::string_view folder : ostrel_persistent_folders) services.load_object_loader(folder);
        services.mark_persistent_loaders();
        services.load_object_loader(ostrel_attract_folder);
    }
    setup_camera_projection();
    if (game == 2) {
        // The world's collision records and the station claim (its first
        // pass a little over a second from now).
        reset_collision_pool();
        shared_station_claim().reset(clock.now_ms.load());
    }
    reset_race_globals(clock);
    hooks.load_session(services);

    if (game == 2) {
        services.load_sound_bank_set();
        services.send_volume_levels(false);
    }
    race_globals.demo_sound_enabled = 1;
    hooks.finish_session_start(services);
    if (game == 2) {
        // The worker starts in attract mode with every voice, engine voice
        // and the music of an earlier session stopped.
        services.send_volume_levels(true);
        services.reset_sound_system();
    }
    // Whatever the game's start wrote, the wheel starts at rest.
    wheel_force = 0.0f;
    start_simulation_thread(sim_thread);
    spdlog::info("Runtime: Session of game {:d} started", game);
}

void abort_race(std::uint8_t game) {
    game_hooks& hooks = hooks_for(game);
    game_timer& timer = race_globals.timer;
    const std::int64_t now = game_time().now_ms.load();
    if (game == 1) {
        if (hooks.race_player_count() <= 1) {
            timer.duration_ms = 0;
            timer.start_ms = now;
            timer.skip_ms = 0;
            // The cars brake to a stop while the race ends.
            hooks.set_race_abort_flag();
            race_globals.game_mode = game_mode_race_end;
        }
        return;
    }
    if (game != 2) return;
    const std::uint16_t mode = race_globals.game_mode.load();
    if (mode == game_mode_race || mode == game_mode_race_results) {
        if (hooks.player_car_kind() == participant_player && !hooks.race_abort_flag()) {
            const std::int64_t start = timer.start_ms.load();
            const std::int64_t remaining = timer.duration_ms.load() - (now + timer.skip_ms.load() - start);
            if (remaining > abort_grace_ms) timer.duration_ms = now - start + abort_grace_ms;
            hooks.set_race_abort_flag();
        }
        race_globals.game_mode = game_mode_race_end;
    }
    hooks.select_abort_music();
}

}  // namespace tvl
