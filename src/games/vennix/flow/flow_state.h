#pragma once

#include <array>
#include <cstdint>

#include "games/vennix/flow/driving_hints.h"
#include "games/vennix/flow/frame_sound.h"
#include "games/vennix/flow/front_end_state.h"
#include "games/vennix/flow/keypad.h"
#include "games/vennix/flow/race_memory.h"
#include "games/vennix/flow/race_start_memory.h"
#include "games/vennix/flow/remote_records.h"
#include "games/vennix/flow/screen_models.h"
#include "games/vennix/flow/selection_screen.h"
#include "games/vennix/players/track_bests.h"

namespace tvl {

// What the selection states remember between their frames.
struct selection_memory {
    // The last confirmed track (0-7), restored when state 6 finds none.
    std::int16_t last_track = 0;
    // When the selection screens were set up (their models' load).
    std::int64_t start_ms = 0;
};

// The second game's flow state for one session: reset as a whole by the
// session start. Main thread only; what the simulation thread shares lives in
// race_globals, vennix_flags and the link's station records.
struct vennix_flow_state {
    keypad_state keypad;
    driving_hint_state hints;
    frame_sound_state sound;
    selection_memory selection;
    screen_model_state models;
    attract_memory attract;
    front_end_memory front;
    selection_textures textures;
    // The selection screen's drawing state.
    selection_screen_memory screen;
    race_start_memory race_start;
    attract_step_memory attract_steps;
    // The signed-in player's bests on the chosen track (the selection screens show them).
    track_bests player_bests;
    // Player records other cabinets are sending, by link slot (0 unused).
    std::array<remote_record_slot, 8> remote_records{};
    // The race states' memory.
    vennix_race_memory race;
};

}  // namespace tvl
