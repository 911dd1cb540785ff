#pragma once

#include <cstdint>
#include <optional>

#include "games/vennix/flow/flow_parts.h"
#include "games/vennix/flow/flow_services.h"
#include "games/vennix/flow/flow_state.h"
#include "games/vennix/flow/pedal_watch.h"
#include "games/vennix/flow/race_calls.h"
#include "games/vennix/flow/vennix_states.h"

namespace tvl {

class player_data;
class vennix_front_end_services;
class vennix_race_load_services;
struct vennix_link;

// The second game's flow as one object: its state, the pedal watch that
// outlives sessions, what it calls out to, and this frame's clock reading
// and inputs (taken once at the top of a frame). The game's hook table owns
// one; tests build their own around fakes.
struct vennix_flow {
    vennix_flow(vennix_flow_services& services_, vennix_flow_parts& parts_, vennix_link& link_)
        : services(&services_), parts(&parts_), link(&link_) {}

    vennix_flow_state state;
    pedal_watch_state pedals;
    vennix_flow_services* services;
    vennix_flow_parts* parts;
    vennix_link* link;
    // The session's player data; null outside a session.
    player_data* players = nullptr;
    // The attract and selection front end's program side; null runs neither.
    vennix_front_end_services* front = nullptr;
    // The race code the race states call (cars, loading, race screens).
    vennix_race_calls* race = &no_race_calls();
    // The race loads' program side; null loads no race.
    vennix_race_load_services* race_loads = nullptr;

    std::int64_t now_ms = 0;
    vennix_frame_inputs inputs;
};

// The game-state word now.
std::uint16_t current_state(const vennix_flow& flow);

// The one way the flow changes state: the state timer first (when given,
// restarted to run `timer_ms` from this frame's clock), then the state word.
void enter_state(vennix_flow& flow, vennix_state state, std::optional<std::int64_t> timer_ms = std::nullopt);
// The state timer restarted to run `ms` from this frame's clock.
void set_state_timer(vennix_flow& flow, std::int64_t ms);
// Milliseconds left on the state timer at this frame's clock (run out below 1).
std::int64_t state_time_left(const vennix_flow& flow);

// A session's start: a fresh flow state.
void start_vennix_flow(vennix_flow& flow);

}  // namespace tvl
