/*
 * Runs one frame of the game on the main thread: it stores the clock and inputs in the flow,
 * serves the cabinet link, dispatches on the game mode word and finishes with the work shared by
 * the modes. The mode handlers work on the same ostrel_flow and change mode through enter_mode,
 * whose stored word run_mode reads on a later tick. start_flow has to come before a session's
 * first tick, as it clears the state that tells the tick to send the start sounds.
 */
#include "games/ostrel/flow/game_mode_tick.h"

#include <stdexcept>

#include <spdlog/spdlog.h>

#include "games/ostrel/flow/flow_modes.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/sound/sound_output.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/world_quad_table.h"

namespace tvl {

namespace {

constexpr std::int64_t link_status_interval_ms = 1000;
constexpr std::uint16_t sound_game_start = 0x8001;

// Once per session: the sound board woken with the attract music, and this
// cabinet marked present on its link.
void start_first_tick(ostrel_flow& flow) {
    // tick_started guards this: start_flow replaces the flow state, and the flag set below keeps
    // later ticks of the session from coming here again.
    flow_state& s = flow.state;
    ostrel_sound_output& sound = flow.services->sound();
    sound.push_control(ostrel_sound_output::control_wake);
    sound.queue_word(sound_game_start);
    if (s.attract.music_on != 0) sound.music(2, static_cast<std::uint8_t>(s.attract.tune + 8));
    s.tick_started = 1;
    flow.services->mark_own_station_present();
}

void run_mode(ostrel_flow& flow) {
    flow_parts& parts = *flow.parts;
    switch (current_ostrel_mode()) {
        case ostrel_mode::attract: run_attract(flow); return;
        case ostrel_mode::track_select: parts.run_track_select(flow); return;
        case ostrel_mode::car_select: parts.run_car_select(flow); return;
        case ostrel_mode::preparing: parts.run_preparing(flow); return;
        case ostrel_mode::countdown: parts.run_countdown(flow); return;
        case ostrel_mode::start: parts.run_race_start(flow); return;
        case ostrel_mode::racing: parts.run_race(flow); return;
        case ostrel_mode::finished: run_finished(flow); return;
        case ostrel_mode::game_over: run_game_over(flow); return;
        case ostrel_mode::back_to_attract: run_back_to_attract(flow); return;
    }
    throw std::runtime_error("Invalid game mode");
}

// The flags the simulation thread reads that follow the flow's own records.
void publish_race_flags(ostrel_flow& flow) {
    // A finish_state of exactly 1 is published as finished; other values become 0.
    for (std::size_t slot = 0; slot < ostrel_flags.player_finished.size(); ++slot)
        ostrel_flags.player_finished[slot] = player_race_states[slot].finish_state == 1 ? 1 : 0;
    ostrel_flags.own_station = static_cast<std::uint16_t>(flow.services->claimed_station_number());
}

// This comes after the mode's work, so effects, fog and the published flags reflect what the mode
// changed in the same frame. When run_mode throws, it is skipped.
void finish_tick(ostrel_flow& flow) {
    update_screen_elements();
    flow.parts->run_live_effects(flow);
    flow.state.skid_fades.step(flow.now_ms, world_quads);
    apply_fog_mode(flow);
    publish_race_flags(flow);
}

}  // namespace

// Without timer_ms the timer already running carries over into the new mode.
void enter_mode(ostrel_flow& flow, ostrel_mode mode, std::optional<std::int64_t> timer_ms) {
    if (timer_ms) set_mode_timer(flow, *timer_ms);
    const std::uint16_t from = race_globals.game_mode.load();
    race_globals.game_mode = mode_word(mode);
    spdlog::debug("Ostrel: game mode {:d} -> {:d}", from, mode_word(mode));
}

// The timer starts from the frame's stored clock rather than a fresh reading, so timers set and
// read within one tick agree.
void set_mode_timer(ostrel_flow& flow, std::int64_t ms) { race_globals.timer.set(ms, flow.now_ms); }

std::int64_t mode_time_left(const ostrel_flow& flow) { return race_globals.timer.remaining_ms(flow.now_ms); }

// The link status time is written after the state is replaced, which would otherwise wipe it.
// Starting it at now_ms puts the first status more than a second into the session.
void start_flow(ostrel_flow& flow, std::int64_t now_ms) {
    flow.state = flow_state{};
    flow.now_ms = now_ms;
    flow.inputs = {};
    flow.state.last_link_status_ms = now_ms;
}

void game_mode_tick(ostrel_flow& flow) {
    flow_services& services = *flow.services;
    flow.now_ms = services.now_ms();
    flow.inputs = services.read_inputs();
    if (flow.state.tick_started == 0) start_first_tick(flow);
    if (services.link_active()) services.dispatch_link_messages();
    // The comparison is strict: after a status at 5000 ms, a tick at 6000 sends nothing and one at
    // 6001 does. The next interval counts from the actual sending, so a long frame is not followed
    // by a burst.
    if (flow.now_ms - flow.state.last_link_status_ms > link_status_interval_ms) {
        services.send_link_status();
        flow.state.last_link_status_ms = flow.now_ms;
    }
    run_mode(flow);
    finish_tick(flow);
}

}  // namespace tvl
