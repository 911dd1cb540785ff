#include "games/vennix/vennix_game_hooks.h"

#include "games/vennix/race/race_services.h"
#include "games/vennix/sound/player_car_sounds.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "games/vennix/sound/sound_system_bridge.h"

namespace tvl {

namespace {

// Adapters from the race code's service signatures to the sound-call layer.
void engine_voice_service(std::int16_t car) { stop_engine_voice(car); }

void car_sounds_service(std::int16_t player_slot) { stop_car_sounds(player_slot); }

void sound_cue_service(std::int32_t cue) {
    if (vennix_sound_connection* sound = vennix_sound()) sound->layer.calls.play_sound_cue_default(cue);
}

// Runs `f` under the game mutex when there is one.
template <typename fn>
void locked(std::mutex* mutex, fn&& f) {
    if (mutex == nullptr) {
        f();
        return;
    }
    std::lock_guard lock(*mutex);
    f();
}

}  // namespace

void connect_vennix_services() {
    vennix_services.stop_engine_voice = engine_voice_service;
    vennix_services.stop_car_sounds = car_sounds_service;
    vennix_services.play_sound_cue = sound_cue_service;
    // Not built yet: the player's skid call on a reset, the cabinet lamps,
    // the link's outgoing car record and the dob run time's instance filter.
    vennix_services.release_skid_sound = nullptr;
    vennix_services.set_lamp = nullptr;
    vennix_services.car_record_ready = nullptr;
    vennix_services.instance_filter = nullptr;
}

void disconnect_vennix_services() { vennix_services = {}; }

vennix_game_hooks::vennix_game_hooks(std::mutex* game_mutex, const sound_bank_loader* banks)
    : game_mutex_(game_mutex), banks_(banks) {
    connect_vennix_services();
}

vennix_game_hooks::~vennix_game_hooks() {
    end_session();
    disconnect_vennix_services();
}

void vennix_game_hooks::load_session(session_services& services) {
    (void)services;
    locked(game_mutex_, [this] { connect_vennix_sound(banks_); });
}

void vennix_game_hooks::end_session() {
    locked(game_mutex_, [] { disconnect_vennix_sound(); });
}

void vennix_game_hooks::exchange_cabinet_status(std::int64_t now_ms) { period_now_ms_ = now_ms; }

void vennix_game_hooks::finish_period() { vennix_update_player_car_sounds(period_now_ms_); }

}  // namespace tvl
