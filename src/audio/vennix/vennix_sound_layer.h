#pragma once

#include <cstdint>

#include "audio/vennix/effect_channels.h"
#include "audio/vennix/music_selection.h"
#include "audio/vennix/positional_sounds.h"
#include "audio/vennix/sound_call_pool.h"

namespace tvl {

class engine_sound_services;
class game_clock;
class sound_bank_loader;
class sound_call_sender;

// The second game's game-side sound: cues, emitters, effect channels and
// music, with their resets.
class vennix_sound_layer {
public:
    vennix_sound_layer(sound_call_sender& sender, game_clock& clock, const sound_bank_loader* banks);

    // The whole layer back to its start; unless sound calls are muted the
    // worker is reset too (voices, engine voices, music).
    void reset_sound_system();
    // A track's start (-1: none): environment, music lock, effect channels,
    // emitters and engine voices; `quiet_environment` picks environment 1.
    void reset_positional_sounds(int track_index, bool quiet_environment);

    sound_call_pool calls;
    positional_sounds emitters;
    effect_channels effects;
    music_selection music;
    engine_sound_services* engines = nullptr;
    std::int64_t environment_since_ms = 0;

private:
    sound_call_sender& sender_;
    game_clock& clock_;
};

}  // namespace tvl
