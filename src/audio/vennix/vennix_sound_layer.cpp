/*
 * Puts the game-side sound objects back to a starting state at two depths. The full reset clears
 * local state, silences the worker unless calls are muted, and ends in the positional reset, which
 * also serves a track's start. Engine voices take part only while engines is set.
 */
#include "audio/vennix/vennix_sound_layer.h"

#include "audio/vennix/engine_sound_services.h"
#include "audio/vennix/sound_call_codes.h"
#include "runtime/game_clock.h"

namespace tvl {

namespace {
constexpr int engine_voice_cars = 8;
constexpr int engine_record_cars = 7;
}  // namespace

vennix_sound_layer::vennix_sound_layer(sound_call_sender& sender, game_clock& clock, const sound_bank_loader* banks)
    : calls(sender, clock, banks), emitters(calls, clock), effects(calls), music(sender, calls),
      sender_(sender), clock_(clock) {}

void vennix_sound_layer::reset_sound_system() {
    emitters.reset();
    calls.reset();
    effects.reset();
    if (sound_calls_muted.load() == 0) {
        sender_.push(sound_code::reset_request, 0xFF00, 0, 0, 0, 1);
        const std::uint16_t stop[] = {sound_code::stop_voices};
        sender_.send(stop, nullptr, false);
        if (engines) {
            for (int car = 0; car < engine_voice_cars; ++car) engines->stop_engine_voices(car);
            for (int car = 0; car < engine_voice_cars; ++car) engines->stop_engine_layers(car);
        }
        if (music.music_playing()) music.stop_music();
    }
    // Comes last so that engine voices are refreshed after the stops, not before them; -1 leaves
    // the environment at 0.
    reset_positional_sounds(-1, false);
}

void vennix_sound_layer::reset_positional_sounds(int track_index, bool quiet_environment) {
    calls.environment = 0;
    music.music_lock = false;
    music.pending_track = 0;
    effects.reset();
    emitters.reset();
    if (engines) {
        for (int car = 0; car < engine_record_cars; ++car) engines->refresh_engine_voice(car);
    }
    if (track_index >= 0 && quiet_environment) {
        calls.environment = 1;
        // Stamped only when environment 1 is chosen; otherwise the earlier time stays, so read it
        // together with calls.environment.
        environment_since_ms = clock_.now_ms.load();
    }
}

}  // namespace tvl
