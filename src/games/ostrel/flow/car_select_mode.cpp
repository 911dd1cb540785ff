/*
 * Takes a player from the showroom to the loading of the race, one call per frame. The first stage
 * follows the wheel through the cars until one is taken, the second settles the transmission and
 * tells the link about it, and the third waits until the group has agreed and a race set-up has
 * arrived. Two flags in the shared choices pick the stage, and the last stage keeps its own
 * progress in the link's roster_sync_state. A handler moves the flow on by setting the next flag,
 * so the following stage starts a frame later. The set-up must be complete before the join state
 * is published, because that store releases it to the link.
 */
#include <array>

#include "base/config.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/flow/front_end_modes.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/flow/race_setup_words.h"
#include "games/ostrel/flow/select_rosters.h"
#include "games/ostrel/flow/wheel_choosers.h"
#include "games/ostrel/folders/asset_services.h"
#include "games/ostrel/folders/car_folders.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/race/race_lock.h"
#include "games/ostrel/race/race_view.h"
#include "games/ostrel/screens/front_end_panels.h"
#include "games/ostrel/screens/logo_screen.h"
#include "games/ostrel/screens/showroom.h"
#include "games/ostrel/sound/sound_output.h"
#include "runtime/camera/camera_views.h"
#include "runtime/car_state.h"
#include "runtime/race_globals.h"
#include "runtime/running_game_settings.h"

namespace tvl {

namespace {

// After a car is taken, the pedal and the abort button are ignored for this long, so one press
// cannot take the car and the transmission together.
constexpr std::int64_t transmission_wheel_only_ms = 334;
constexpr std::int64_t transmission_by_itself_ms = 999;
constexpr std::int64_t transmission_extra_ms = 11000;
constexpr std::int64_t announce_delay_ms = 1000;
constexpr std::int64_t countdown_wait_ms = 10000;
constexpr std::int32_t countdown_start = 3;
// The sets start at cars 0, 4 and 8; stepping on from 8 gives 12 % 12 = 0, the first set again.
constexpr std::int16_t set_step = 4;
constexpr std::int16_t car_count = 12;
constexpr std::uint64_t lamp_view1 = 0x20;
constexpr std::uint64_t lamp_view2 = 0x40;
constexpr std::uint64_t option_lamps = 0x2E0;  // 5-7 and 9
constexpr std::uint64_t choice_lamps = 0x3E0;  // 5-9
constexpr std::uint16_t change_sound = 0x80B5;
constexpr std::uint16_t pad3_sounds[2] = {0x8097, 0x808D};
constexpr std::uint16_t pad_taken_sound = 0x804B;
constexpr std::uint16_t turn_stop_sound = 0x808F;
constexpr std::uint16_t transmission_sound = 0x808A;
// Announcements of the car by pad, and of the track.
constexpr std::array<std::uint16_t, 4> car_announcements{0x80B7, 0x80B9, 0x80BB, 0x8099};
constexpr std::array<std::uint16_t, 8> track_announcements{0x80E5, 0x80E6, 0x80E7, 0x80ED,
                                                            0x80E9, 0x80EA, 0x80EB, 0x80EC};

// The pedal's state is passed in because the service reports a push once; callers read it a single
// time per frame and hand it on.
bool take_pressed(ostrel_flow& flow, bool accelerator) {
    return accelerator || flow.inputs.was_pressed(flow_control::abort);
}

// Clamped because the result indexes the settings tables and the announcements: a track of -1
// reads entry 0 and a track of 9 reads entry 6.
std::size_t track_index() {
    return static_cast<std::size_t>(std::clamp<std::int16_t>(race_globals.selected_track.load(), 0, 6));
}

// The pairs this cabinet's choice carries after its car and flags. The
// track's difficulty and laps are read as they are sent, so a change made in
// the settings window during the session reaches the next race.
std::array<link_pair, 3> option_pairs() {
    const std::size_t track = track_index();
    const std::uint8_t difficulty = running_game_settings.track_difficulty[running_link_copy][track].load();
    const std::uint8_t laps = running_game_settings.track_laps[running_link_copy][track].load();
    return {{{link_tag::option_a, difficulty},
             {link_tag::option_b, ostrel_race_link_options.car_markers},
             {link_tag::option_c, laps}}};
}

// The count at which the colour cycle wraps, asked afresh at each change because it depends on
// what the assets allow.
std::uint8_t colour_count(ostrel_flow& flow) {
    return static_cast<std::uint8_t>(flow.assets->ninth_colour_allowed() ? plain_car_colours + 1 : plain_car_colours);
}

void change_colour(ostrel_flow& flow) {
    front_end_choices& c = ostrel_choices;
    c.car_colour = static_cast<std::uint8_t>((c.car_colour + 1) % colour_count(flow));
    // The session may have no settings object; the running settings below take the colour either
    // way, so the choice holds for this session.
    if (config* settings = flow.score_session.settings; settings != nullptr && settings->car_color != c.car_colour)
        settings->car_color = c.car_colour;
    running_game_settings.car_color = c.car_colour;
    apply_showroom_colour(flow, c.car_colour);
    flow.services->sound().queue_word(change_sound);
}

// The car under the wheel, the set on view1, the options with radio held
// (else the colour on view3), and the track's announcement once it is due.
void follow_car_wheel(ostrel_flow& flow) {
    front_end_choices& c = ostrel_choices;
    // Two half-zones make one car, and the stored zone ignores a move of one. With 3 stored (car
    // 1), a wheel reading of 4 changes nothing, while 5 is stored and gives car 2, so a wheel
    // trembling on a border does not flicker between cars.
    const std::int32_t s = flow.services->wheel_zone(car_zone(flow.inputs.steering_position), car_zone_limit);
    c.car_in_set = static_cast<std::int16_t>(s / 2);
    const std::int16_t set_before = c.car_set;
    if (flow.inputs.was_pressed(flow_control::view1)) c.car_set = static_cast<std::int16_t>((c.car_set + set_step) % car_count);
    // The place in the set plus the set's first car: place 2 in the set that starts at 4 is car 6.
    c.car_choice = static_cast<std::int16_t>(c.car_in_set + c.car_set);
    rest_showroom_cars();
    // The showroom is switched only on a real change of set, which needs the value saved before
    // view1 was looked at.
    if (c.car_set != set_before) {
        switch_showroom_set(set_before, c.car_set);
        flow.services->sound().queue_word(change_sound);
    }

    flow_services& services = *flow.services;
    // While radio is held, view2 and view3 change options instead, so view3 cannot also change the
    // colour in the same frame.
    if (flow.inputs.is_held(flow_control::radio)) {
        services.set_lamps(radio_lamp, radio_lamp);
        services.set_lamps(lamp_view1, lamp_view1);
        services.set_lamps(lamp_view2, lamp_view2);
        // The toggle reaches this cabinet's link flags when the car is taken, as take_car copies
        // it there.
        if (flow.inputs.was_pressed(flow_control::view2))
            race_globals.drones_on = static_cast<std::uint8_t>(race_globals.drones_on.load() == 0 ? 1 : 0);
        if (flow.inputs.was_pressed(flow_control::view3))
            c.steering_force_level = static_cast<std::uint8_t>((c.steering_force_level + 1) % 3);
    } else {
        if (flow.inputs.was_pressed(flow_control::view3)) change_colour(flow);
        services.clear_lamps(option_lamps);
    }
    ostrel_front_end_memory& m = flow.state.front_end;
    // Zero means nothing is due. The stamp is cleared after sending, so the announcement is heard
    // once.
    if (m.track_announce_ms != 0 && flow.now_ms - m.track_announce_ms > announce_delay_ms) {
        services.sound().send(track_announcements[track_index()]);
        m.track_announce_ms = 0;
    }
}

// Ends the car choice: the stage flag moves on, the clocks restart for the transmission, and the
// drones and slot options are fixed in this cabinet's link flags, which the later commands send.
void take_car(ostrel_flow& flow) {
    front_end_choices& c = ostrel_choices;
    flow_services& services = *flow.services;
    c.transmission_stage = 1;
    // choose_transmission measures its wheel-only period from this stamp, so it has to restart
    // here.
    c.select_start_ms = flow.now_ms;
    services.clear_lamps(choice_lamps);
    c.car_chosen_ms = flow.now_ms;
    // Unused time carries over: with 5000 ms left the timer is set to 16000 ms.
    set_mode_timer(flow, mode_time_left(flow) + transmission_extra_ms);
    // The place within the set, not the car number, picks the announcement; the clamp keeps it
    // inside the four entries.
    const auto pad = static_cast<std::size_t>(std::clamp<std::int16_t>(c.car_in_set, 0, 3));
    services.sound().send(car_announcements[pad]);
    if (pad == 3) {
        flow.services->sound().queue_word(pad3_sounds[0]);
        flow.services->sound().queue_word(pad3_sounds[1]);
    } else {
        flow.services->sound().queue_word(pad_taken_sound);
    }
    if (c.turn_sound_on != 0) {
        flow.services->sound().queue_word(turn_stop_sound);
        c.turn_sound_on = 0;
    }
    link_station& own = own_link_station(flow);
    const auto drones = static_cast<std::uint8_t>(race_globals.drones_on.load() != 0 ? 0x02 : 0x00);
    // The low three bits are rewritten and the rest kept. With flags 0x4D, drones on and an odd
    // slot option, 0x48 | 0x02 | 0x01 gives 0x4B.
    own.flags = static_cast<std::uint8_t>((own.flags.load() & ~0x07) | drones | (c.slot_option & 1));
}

void choose_car(ostrel_flow& flow) {
    // Read even before the choice has settled, so that a push made too early is used up and does
    // not take a car later.
    const bool accelerator = flow.services->accelerator_pressed();
    const bool settled = flow.now_ms - ostrel_choices.select_start_ms >= select_settle_ms;
    // Settling also holds back an expired timer. On the frame of the taking the wheel is not
    // followed, so the car is the one chosen by the frame before.
    if (settled && (take_pressed(flow, accelerator) || race_globals.timer.expired(flow.now_ms))) {
        take_car(flow);
        return;
    }
    follow_car_wheel(flow);
}

// Half-zones 0 and 1 mean automatic, higher ones manual. The stored zone is shared with the car
// wheel, so one left above this chooser's limit is replaced at the first reading.
bool automatic_from_wheel(ostrel_flow& flow) {
    const std::int32_t s =
        flow.services->wheel_zone(transmission_zone(flow.inputs.steering_position), transmission_zone_limit);
    return s <= 1;
}

void choose_transmission(ostrel_flow& flow) {
    front_end_choices& c = ostrel_choices;
    const bool accelerator = flow.services->accelerator_pressed();
    // Kept up to date while the player is still deciding, before anything is final.
    c.auto_transmission = automatic_from_wheel(flow) ? 1 : 0;
    if (flow.now_ms - c.select_start_ms < transmission_wheel_only_ms) return;
    // With 999 ms or less on the timer the wheel's present position is taken without a press.
    if (!take_pressed(flow, accelerator) && mode_time_left(flow) > transmission_by_itself_ms) return;

    c.auto_transmission = automatic_from_wheel(flow) ? 1 : 0;
    ostrel_view.auto_transmission = static_cast<std::uint8_t>(c.auto_transmission);
    {
        // The braces let the lock go right after this one write, before the lamp, sound and link
        // calls.
        const auto lock = lock_race_cars();
        car_states[0].transmission_mode = static_cast<std::int16_t>(c.auto_transmission);
    }
    c.transmission_chosen = 1;
    flow.services->clear_lamps(choice_lamps);
    // run_car_select has already set a detent force this frame; this takes it off again.
    flow.services->set_wheel_force(0.0f);
    flow.services->sound().queue_word(transmission_sound);
    const auto options = option_pairs();
    // The car is clamped to 0..11 and the flags are cut to their low seven bits before they go
    // out.
    select_link(flow).send_link_command(
        link_command::car_chosen,
        {{link_tag::slot, 0},
         {link_tag::car, static_cast<std::uint32_t>(std::clamp<std::int16_t>(c.car_choice, 0, car_count - 1))},
         {link_tag::word, static_cast<std::uint32_t>(own_link_station(flow).flags.load() & 0x7F)},
         options[0], options[1], options[2]});
}

// Sends the roster together with the car, flags and options. Several pairs carry the same word
// tag, so their order is what tells them apart and must be kept.
void send_confirmation(ostrel_flow& flow) {
    ostrel_link& link = select_link(flow);
    const auto options = option_pairs();
    const std::int16_t car = std::clamp<std::int16_t>(ostrel_choices.car_choice, 0, car_count - 1);
    link.send_link_command(link_command::roster_with_car,
                           {{link_tag::slot, 0},
                            {link_tag::track, static_cast<std::uint32_t>(race_globals.selected_track.load())},
                            {link_tag::word, arrived_rosters(link)},
                            {link_tag::word, link.station_roster[0].serial},
                            {link_tag::word, race_globals.race_station_mask.load()},
                            {link_tag::car, static_cast<std::uint32_t>(car)},
                            {link_tag::word, static_cast<std::uint32_t>(own_link_station(flow).flags.load() & 0x7F)},
                            options[0], options[1], options[2]});
}

// The members confirm the group; the slots whose roster does not name it
// leave at the next round.
void confirm_rosters(ostrel_flow& flow) {
    ostrel_link& link = select_link(flow);
    ostrel_front_end_memory& m = flow.state.front_end;
    // The confirmation is repeated at this interval while the rosters still differ, so agreement
    // does not hang on a single message.
    if (flow.now_ms - m.proposal_sent_ms >= roster_send_interval_ms) {
        send_confirmation(flow);
        m.proposal_sent_ms = flow.now_ms;
    }
    const std::uint32_t mask = race_globals.race_station_mask.load();
    // Agreement counts only while no newer roster has been seen; state 3 then lets confirm_group
    // go on to the set-up.
    if (link.flow.roster_newer_seen == 0 && rosters_agree(link, mask, false)) {
        link.flow.roster_sync_state = 3;
        return;
    }
    if (m.round_start_ms == 0) m.round_start_ms = flow.now_ms;
    // A round gets its full time to agree, but a newer roster ends it at once.
    if (flow.now_ms - m.round_start_ms <= roster_round_ms && link.flow.roster_newer_seen == 0) return;
    // Bit 0 is in the group from the start; the other slots need a roster that has arrived and
    // names exactly this mask.
    std::uint32_t group = 1;
    for (std::size_t s = 0; s < link_slot_count; ++s)
        if (link.station_roster[s].time != 0 && link.station_roster[s].present_mask == mask) group |= slot_bit(s);
    start_roster_round(flow, group);
}

// The set-up this cabinet leads: written whole before the link may read it.
void build_setup(ostrel_flow& flow) {
    ostrel_link& link = select_link(flow);
    std::array<std::uint8_t, link_slot_count> flags{};
    // The flags are atomics that can change meanwhile; copying them first lets the set-up be
    // worked out from one fixed set.
    for (std::size_t s = 0; s < link_slot_count; ++s) flags[s] = link.stations[s].flags.load();
    const race_setup_words words = build_race_setup(flags, race_globals.race_station_mask.load(),
                                                    [&flow] { return flow.services->random15(); });
    link.flow.race_options = words.options;
    link.flow.race_car_sources = words.car_sources;
    link.flow.race_grid_positions = words.grid_positions;
    race_globals.solo_race = words.solo ? 1 : 0;
}

// Walks roster_sync_state: up to 1 it waits for the timer or for everyone to be ready, at 2 the
// rosters are compared, and at 3 the group stands and the set-up is made or awaited.
void confirm_group(ostrel_flow& flow) {
    ostrel_link& link = select_link(flow);
    ostrel_link_flow& f = link.flow;
    if (f.roster_sync_state <= 1) {
        // Held at 0 during the wait, so a value left from before cannot pass for a finished
        // set-up.
        f.link_join_state.store(0, std::memory_order_release);
        f.roster_sync_state = 1;
        if (race_globals.timer.expired(flow.now_ms) || f.all_ready_time != 0) {
            f.all_ready_time = 0;
            // A solo race has no rosters to compare and skips straight to 3.
            f.roster_sync_state = race_globals.solo_race.load() != 0 ? 3 : 2;
        }
        return;
    }
    if (f.roster_sync_state == 2) {
        confirm_rosters(flow);
        return;
    }
    // Tested before the join state, since that stays at 1 while the set-up is awaited and would
    // otherwise return first.
    if (f.race_setup_received != 0) {
        enter_mode(flow, ostrel_mode::preparing);
        build_car_select_panel(flow, false);
        // The race's scene replaces the showroom.
        flow.screens.showroom = showroom_nodes{};
        show_logo_screen(flow, logo_kind::race_load);
        return;
    }
    // Makes the steps below run once: they end by storing 1, and later frames stop here.
    if (f.link_join_state.load(std::memory_order_relaxed) != 0) return;
    race_globals.countdown_seconds = countdown_start;
    set_mode_timer(flow, countdown_wait_ms);
    // A solo cabinet or one with bit 0 in the mask builds the set-up; the others start the timer
    // and wait to receive it.
    if (race_globals.solo_race.load() != 0 || (race_globals.race_station_mask.load() & 1u) != 0) build_setup(flow);
    // The release store comes last so that a reader that acquires the 1 also sees the whole
    // set-up; moved up, it could expose half-written words.
    f.link_join_state.store(1, std::memory_order_release);
}

}  // namespace

void run_car_select(ostrel_flow& flow) {
    front_end_choices& c = ostrel_choices;
    ostrel_front_end_memory& m = flow.state.front_end;
    flow_services& services = *flow.services;
    if (c.transmission_stage == 0) {
        // The phase is 1 when the last detent frame was recent and 0 otherwise. Each stage has its
        // own stamp, so a pause or a change of stage begins a new pull.
        services.compute_detent_force(flow.now_ms - m.car_detent_ms < select_detent_gap_ms ? 1 : 0,
                                      static_cast<std::uint16_t>(c.pad_count), 30, 1);
        m.car_detent_ms = flow.now_ms;
    } else if (c.transmission_chosen == 0) {
        services.compute_detent_force(flow.now_ms - m.transmission_detent_ms < select_detent_gap_ms ? 1 : 0, 2, 45, 3);
        m.transmission_detent_ms = flow.now_ms;
    } else {
        services.set_wheel_force(0.0f);
    }
    advance_camera_path();
    if (c.transmission_stage == 0)
        choose_car(flow);
    else if (c.transmission_chosen == 0)
        choose_transmission(flow);
    else
        confirm_group(flow);
    // Cleared on each frame of the mode, whichever stage ran, including the frame that leaves it.
    race_globals.link_race_setup_flag = 0;
}

}  // namespace tvl
