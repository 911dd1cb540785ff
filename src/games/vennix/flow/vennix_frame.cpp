#include "games/vennix/flow/vennix_frame.h"

#include <array>

#include "audio/vennix/vennix_sound_layer.h"
#include "games/vennix/flow/attract_sequence.h"
#include "games/vennix/flow/front_end_helpers.h"
#include "games/vennix/flow/front_end_services.h"
#include "games/vennix/flow/front_end_state.h"
#include "games/vennix/flow/remote_actions.h"
#include "games/vennix/flow/state_handlers.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/link/vennix_messages.h"
#include "games/vennix/race/race_services.h"
#include "runtime/race_globals.h"
#include "runtime/screen/screen_element_list.h"

namespace tvl {

namespace {

// One handler per state value 0-16; null runs nothing. Values above 16 run
// none either.
constexpr std::array<state_handler, vennix_state_count> state_handlers{
    run_attract_state,       // 0
    nullptr,                 // 1
    nullptr,                 // 2
    nullptr,                 // 3
    run_selection_state,     // 4
    run_selection_state,     // 5
    run_selection_state,     // 6
    run_guest_sign_in_state, // 7
    run_racing_state,        // 8
    run_finished_state,      // 9
    run_results_state,       // 10
    nullptr,                 // 11
    run_loading_state,       // 12
    run_start_state,         // 13
    run_countdown_state,     // 14
    nullptr,                 // 15
    run_race_start_handler,  // 16
};

bool is(const vennix_flow& flow, vennix_state s) { return current_state(flow) == state_word(s); }

bool shows_race(const vennix_flow& flow) {
    return is(flow, vennix_state::racing) || is(flow, vennix_state::finished) || is(flow, vennix_state::results) ||
           is(flow, vennix_state::start) || is(flow, vennix_state::countdown);
}

bool shows_selection(const vennix_flow& flow) {
    return is(flow, vennix_state::selecting_track) || is(flow, vennix_state::selecting) ||
           is(flow, vennix_state::selecting_car);
}

// The car model took the player out of automatic: from now on the race is
// a manual one for the gear display, the results' hints and the other
// cabinets.
void follow_gearbox_switch(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    if (fe.automatic_gearbox == 0 || vennix_flags.auto_transmission.load() != 0 || !shows_race(flow)) return;
    fe.automatic_gearbox = 0;
    vennix_station_status& own = flow.link->own_record();
    own.gearbox = 0;
    set_station_flag(own, station_flag::manual, true);
}

void begin_frame(vennix_flow& flow) {
    flow.now_ms = flow.services->now_ms();
    flow.inputs = flow.services->read_inputs();
    // The accelerator's press is judged every frame, in every state, though
    // only the attract and the selection take it: a pedal held down from
    // the race through its results into the attract is no new press there.
    front_end_memory& fe = flow.state.front;
    fe.accelerator_pressed = take_accelerator_press(fe.accelerator_armed, flow.inputs.accelerator_fixed);
    // The car model watches the merged gear for a shift out of automatic.
    vennix_flags.merged_gear_control = flow.inputs.sequential_gear;
    follow_gearbox_switch(flow);
}

// Step 1: the player-record parts other cabinets sent.
void merge_remote_records(vennix_flow& flow) {
    vennix_link& link = *flow.link;
    if (link.remote_records.empty()) return;
    remote_record_context context{flow.state.remote_records, flow.players, flow.services->calendar_minutes()};
    link.remote_records.drain([&](std::span<const std::uint8_t> message) {
        if (message.size() <= vennix_message::record_station_at) return;
        take_remote_record_part(context, message, link.slots.slot_of(message[vennix_message::record_station_at]));
    });
}

// Step 2.
void drop_discarded_messages(vennix_flow& flow) {
    flow.link->discarded.drain([](std::span<const std::uint8_t>) {});
}

// Step 3.
void watch_frame_pedals(vennix_flow& flow) {
    const pedal_values values{flow.inputs.brake_fixed, flow.inputs.accelerator_fixed, flow.inputs.clutch_fixed};
    watch_pedals(flow.pedals, vennix_flags.pedal_substitute_mask, current_state(flow), values, flow.now_ms,
                 race_globals.timer.start_ms.load());
}

// Step 4.
void monitor_hints(vennix_flow& flow) {
    hint_inputs in;
    in.state = current_state(flow);
    in.timer_start_ms = race_globals.timer.start_ms.load();
    in.inputs = &flow.inputs;
    in.car = flow.services->player_car();
    monitor_driving_hints(flow.state.hints, vennix_flags, in, flow.now_ms);
}

// Step 5: the number pad; its beep goes through the cue layer.
void read_number_pad(vennix_flow& flow) {
    const std::int32_t beep =
        read_keypad(flow.state.keypad, flow.inputs.pressed, flow.now_ms, flow.link->own_record().entered_code);
    if (beep < 0) return;
    const auto lock = flow.services->lock_game();
    if (vennix_sound_layer* layer = flow.services->sound_layer()) layer->calls.play_sound_cue_default(beep);
}

// Steps 6 to 9.
void update_race_bookkeeping(vennix_flow& flow) {
    flow.parts->update_race_progress(flow);
    if (is(flow, vennix_state::racing)) {
        flow.parts->apply_mirror_code(flow);
        flow.parts->run_checkpoints(flow);
    }
    flow.parts->update_cars(flow);
}

// Step 11.
void run_state_handler(vennix_flow& flow) {
    const std::uint16_t state = current_state(flow);
    if (state >= state_handlers.size()) return;
    if (const state_handler handler = state_handlers[state]) handler(flow);
}

// Step 12, first: the timed cues and the sound phase, with the game mutex
// held (the simulation thread plays the player's car through the same layer).
void run_sound_phase(vennix_flow& flow) {
    const auto lock = flow.services->lock_game();
    vennix_sound_layer* layer = flow.services->sound_layer();
    if (layer == nullptr) return;
    flow.services->listener(layer->emitters.listener);
    constexpr std::uint64_t radio_lamp = std::uint64_t{1} << 9;
    std::uint64_t lamps = flow.services->lamp_bits();
    frame_sound_context context{*layer, flow.services->sound_calls(), flow.services->sound_zones(), lamps};
    if (flow.front != nullptr) {
        context.game_volume = flow.front->game_volume();
        context.attract_volume = flow.front->attract_volume();
    }
    context.race_set_up = flow.state.front.race_setup_byte != 0;
    run_frame_sound(flow.state.sound, context, current_state(flow), flow.now_ms);
    if ((lamps ^ flow.services->lamp_bits()) & radio_lamp)
        flow.services->set_lamp_bits(radio_lamp, (lamps & radio_lamp) != 0);
}

// Step 12, then: screens and effects in their drawing order.
void run_common_tail(vennix_flow& flow) {
    // The map's dots and radar markers are screen elements: they read this
    // frame's race, not the last one's.
    if (shows_race(flow)) flow.parts->prepare_race_display(flow);
    update_screen_elements();
    flow.parts->run_world_effects(flow);
    if (shows_race(flow)) flow.parts->draw_race_display(flow);
    if (shows_selection(flow)) flow.parts->draw_selection_screens(flow);
    flow.parts->draw_movie_frames(flow);
    flow.parts->draw_state_screens(flow);
}

}  // namespace

void vennix_frame(vennix_flow& flow) {
    begin_frame(flow);
    merge_remote_records(flow);
    drop_discarded_messages(flow);
    watch_frame_pedals(flow);
    monitor_hints(flow);
    read_number_pad(flow);
    update_race_bookkeeping(flow);
    queue_remote_dob_actions(flow);
    run_state_handler(flow);
    run_sound_phase(flow);
    run_common_tail(flow);
}

}  // namespace tvl
