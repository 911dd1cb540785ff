#include "games/ostrel/ostrel_game_hooks.h"

#include "audio/ostrel/sound_senders.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/sound/car_sounds.h"
#include "games/ostrel/sound/race_music.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

// Adapters from the race code's service signatures to the sound and link code.
void car_sounds_service(std::int32_t mode, std::int32_t argument) { update_car_sounds(mode, argument); }

void engine_volumes_service(std::int16_t player_slot) { set_engine_volumes(player_slot); }

void impact_sounds_service() { reset_impact_sounds(); }

std::int32_t link_send_service(std::span<const std::uint8_t> message, std::uint8_t id) {
    cabinet_link& link = ostrel_cabinet_link().link;
    return link.link_send(message, id, link.group_address());
}

}  // namespace

void connect_ostrel_services() {
    ostrel_services.update_car_sounds = car_sounds_service;
    ostrel_services.set_engine_volumes = engine_volumes_service;
    ostrel_services.reset_impact_sounds = impact_sounds_service;
    ostrel_services.link_send = link_send_service;
    // No camera code yet: the respawn flight moves no camera.
    ostrel_services.set_respawn_camera = nullptr;
    ostrel_services.scale_camera_impulse = nullptr;
}

void disconnect_ostrel_services() { ostrel_services = {}; }

ostrel_game_hooks::ostrel_game_hooks(std::mutex* game_mutex) : game_mutex_(game_mutex) { connect_ostrel_services(); }

ostrel_game_hooks::~ostrel_game_hooks() {
    end_session();
    disconnect_ostrel_services();
}

void ostrel_game_hooks::finish_session_start(session_services& services) {
    (void)services;
    ostrel_link_system& system = ostrel_cabinet_link();
    start_ostrel_link_session(system, game_mutex_);
    // The waiting music reads the status table the simulation thread keeps.
    std::mutex* mutex = game_mutex_;
    set_cabinet_report_source([mutex] {
        ostrel_link_system& link = ostrel_cabinet_link();
        if (mutex == nullptr) return cabinet_reports_from(link.status);
        std::lock_guard lock(*mutex);
        return cabinet_reports_from(link.status);
    });
}

void ostrel_game_hooks::end_session() {
    set_cabinet_report_source(nullptr);
    cabinet_link& link = ostrel_cabinet_link().link;
    link.end_session();
    link.set_enabled(false);
}

void ostrel_game_hooks::exchange_cabinet_status(std::int64_t now_ms) {
    (void)now_ms;  // the exchange reads the link's own clock
    ostrel_link_system& system = ostrel_cabinet_link();
    if (system.link.enabled()) exchange_ostrel_cabinet_status(system);
}

void ostrel_game_hooks::drain_sound_commands() { tvl::drain_sound_commands(); }

void ostrel_game_hooks::run_link_steps() { run_ostrel_link_steps(ostrel_cabinet_link()); }

void ostrel_game_hooks::discard_remote_updates() { discard_ostrel_remote_updates(ostrel_cabinet_link()); }

void ostrel_game_hooks::dispatch_link_messages() { dispatch_ostrel_car_states(ostrel_cabinet_link()); }

void ostrel_game_hooks::apply_remote_car_updates() { apply_ostrel_remote_cars(ostrel_cabinet_link()); }

void ostrel_game_hooks::step_drone(std::int16_t car, std::int64_t ticks) {
    ostrel_car_step_hooks::step_drone(car, ticks);
    if (ostrel_flags.drone_tire_sounds.load() != 0) update_tire_sounds(car);
}

void ostrel_game_hooks::finish_period() {
    // Only a demo race with its sound on runs the full pass here; otherwise
    // this pass only keeps the road sounds' warm-up going.
    const bool demo_sound =
        race_globals.demo_race_active.load() != 0 && race_globals.demo_sound_enabled.load() != 0;
    update_car_sounds(1, demo_sound ? 0 : 1);
}

}  // namespace tvl
