#pragma once

#include <cstdint>
#include <optional>

#include "games/ostrel/flow/flow_parts.h"
#include "games/ostrel/flow/flow_services.h"
#include "games/ostrel/flow/flow_state.h"
#include "games/ostrel/flow/high_scores.h"
#include "games/ostrel/flow/ostrel_modes.h"

namespace tvl {

// The first game's flow as one object: its state, what it calls out to, and
// this frame's clock reading and inputs (taken once at the top of a tick).
// The game's hook table owns one; tests build their own around fakes.
struct ostrel_flow {
    ostrel_flow(flow_services& services_, flow_parts& parts_, high_score_book& scores_)
        : services(&services_), parts(&parts_), scores(&scores_) {}

    flow_state state;
    flow_services* services;
    flow_parts* parts;
    high_score_book* scores;
    // Where insertions save, and the settings a top-ten time updates.
    high_score_session score_session;

    std::int64_t now_ms = 0;
    frame_inputs inputs;
};

// The one way the flow changes modes: the mode timer first (when given, set
// to run `timer_ms` from this frame's clock), then the mode word.
void enter_mode(ostrel_flow& flow, ostrel_mode mode, std::optional<std::int64_t> timer_ms = std::nullopt);
// The mode timer set to run `ms` from this frame's clock.
void set_mode_timer(ostrel_flow& flow, std::int64_t ms);
// Milliseconds left on the mode timer at this frame's clock.
std::int64_t mode_time_left(const ostrel_flow& flow);

// A session's start values: a fresh state on the clock's reading `now_ms`
// (the first link status falls due a second later).
void start_flow(ostrel_flow& flow, std::int64_t now_ms);

}  // namespace tvl
