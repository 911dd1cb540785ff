/*
 * Runs the track select screen up to the change to car select. run_track_select is the entry
 * point: it waits for loads, evens out the shared timer, does the first-frame set-up while
 * `last_track_sent` is -1, and then calls choose_track until the player has joined and run_joined
 * afterwards. A solo player goes straight on to car select. Others pass through
 * `select_sync_state` 1 while waiting, 2 while the cabinets exchange rosters and 3 once they
 * agree. Progress lives in `ostrel_choices`, the front-end memory, the race globals and the link.
 */
#include <algorithm>
#include <bit>
#include <map>

#include "base/config.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/flow/front_end_modes.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/flow/ostrel_modes.h"
#include "games/ostrel/flow/select_rosters.h"
#include "games/ostrel/flow/wheel_choosers.h"
#include "games/ostrel/folders/asset_services.h"
#include "games/ostrel/folders/car_folders.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/screens/front_end_panels.h"
#include "games/ostrel/screens/showroom.h"
#include "games/ostrel/sound/race_music.h"
#include "games/ostrel/sound/sound_output.h"
#include "runtime/camera/camera_views.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::int64_t join_by_itself_ms = 500;
constexpr std::int64_t radio_time_cut_ms = 1000;
constexpr std::int64_t join_sound_gap_ns = 10'000'000;
constexpr std::uint8_t entry_flags = 0xC3;
constexpr std::uint16_t choice_sound = 0x808B;
constexpr std::uint16_t arrival_sound = 0x80C3;  // + (k - 1): the k-th cabinet on this track
constexpr std::uint16_t leaving_sound = 0x80D0;  // - (k - 1)
constexpr std::uint64_t wait_lamps = 0x100 | (std::uint64_t{1} << 32);
constexpr std::uint64_t view_lamps = 0x1E0;

// The time left as the link's tag 15 takes it.
std::uint32_t time_left_value(std::int64_t ms) {
    // The step through a signed 32-bit value keeps negative times readable at the other end: -2000
    // travels as 0xFFFFF830.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::clamp<std::int64_t>(ms, -2000, 20000)));
}

std::int16_t track_from_wheel(ostrel_flow& flow) {
    // Each track covers two wheel zones, so zones 4 and 5 both give track 2.
    const std::int32_t s = flow.services->wheel_zone(track_zone(flow.inputs.steering_position), track_zone_limit);
    return static_cast<std::int16_t>(s / 2);
}

void car_from_wheel(ostrel_flow& flow) {
    front_end_choices& c = ostrel_choices;
    // The pad under the wheel counts within the current set: pad 2 with the set starting at 4 is
    // car 6.
    c.car_in_set = pad_under_wheel(flow.inputs.steering_position);
    c.car_choice = static_cast<std::int16_t>(c.car_in_set + c.car_set);
}

void send_with_gap(ostrel_flow& flow, std::uint16_t word) {
    flow.services->sound().send(word);
    // Each word is followed by a 10 ms pause, so announcing three cabinets takes at least 30 ms.
    flow.services->pause_ns(join_sound_gap_ns);
}

// Sends the station flags as they are now, so callers must update them first. The last value goes
// out as the time left for choice_done and as a plain word for any other command.
void send_choice(ostrel_flow& flow, std::uint32_t command, std::uint32_t last_value) {
    const auto track = static_cast<std::uint32_t>(race_globals.selected_track.load());
    select_link(flow).send_link_command(command, {{link_tag::slot, 0},
                                              {link_tag::track, track},
                                              {link_tag::word, own_link_station(flow).flags.load()},
                                              {command == link_command::choice_done ? link_tag::time_left : link_tag::word,
                                               last_value}});
}

// Starts at slot 1, so this cabinet's own present bit stays.
void clear_present_of_others(ostrel_flow& flow) {
    for (std::size_t s = 1; s < link_slot_count; ++s)
        select_link(flow).stations[s].flags &= static_cast<std::uint8_t>(~station_flag::present);
}

// The cabinets at track select keep one timer: the longest time left among
// them, while some of them still choose.
void share_select_timer(ostrel_flow& flow) {
    if (current_ostrel_mode() != ostrel_mode::track_select) return;
    ostrel_link& link = select_link(flow);
    const std::uint8_t fresh = link.fresh_entries();
    std::uint32_t mask = 0;
    std::int64_t longest = 0;
    int still_choosing = 0;
    for (std::size_t slot = 0; slot < link_slot_count; ++slot) {
        if ((fresh & slot_bit(slot)) == 0) continue;
        const std::uint16_t mode = link.reported_mode(slot);
        const bool selecting = mode == mode_word(ostrel_mode::track_select) || mode == mode_word(ostrel_mode::car_select);
        // One digit is added per fresh slot, not per slot number: fresh slots 0, 2 and 3 with slot
        // 2 elsewhere give 0b101. The value serves just to notice that the set of selecting
        // cabinets has changed.
        mask = (mask << 1) + (selecting ? 1u : 0u);
        if (mode != mode_word(ostrel_mode::track_select)) continue;
        // This cabinet's own timer is left out, as it is the one to be lengthened.
        if (slot != 0) longest = std::max(longest, link.reported_timer_end(slot) - flow.now_ms);
        if (link.stations[slot].state != station_state::choosing) ++still_choosing;
    }
    ostrel_front_end_memory& m = flow.state.front_end;
    if (mask == m.status_mask) {
        const std::int64_t left = mode_time_left(flow);
        // With 9000 ms left here and 9500 elsewhere, the timer is set to 9400. Staying 100 ms
        // short, and ignoring smaller gaps, keeps the cabinets from pushing each other's timers up
        // in turn. A timer that has run out is not revived.
        if (left > 0 && left < longest - 100 && still_choosing > 0) set_mode_timer(flow, longest - 100);
    } else {
        // A cabinet coming or going starts the time again for all who notice it; the comparison of
        // times waits for the next call.
        race_globals.timer.start_ms = flow.now_ms;
        m.status_mask = mask;
    }
}

// A colour past those on offer (White without the drone models) is Red, as
// the settings window's Apply makes it.
std::uint8_t remembered_colour(ostrel_flow& flow) {
    const config* settings = flow.score_session.settings;
    const std::uint8_t last = flow.assets->ninth_colour_allowed() ? ninth_car_colour : plain_car_colours - 1;
    const std::uint8_t colour = settings != nullptr ? settings->car_color : ostrel_choices.car_colour;
    return colour <= last ? colour : 0;
}

void clear_rosters(ostrel_link& link, bool keep_claims) {
    for (station_roster_entry& r : link.station_roster) {
        const std::uint32_t claimed = r.claimed_station_number;
        r = station_roster_entry{};
        // Everything else in the entry returns to its default, so the claim has to be saved across
        // the reset.
        if (keep_claims) r.claimed_station_number = claimed;
    }
}

// Track select's first frame: the choosing starts afresh, the link is told,
// the cars stand on the turntable.
void set_up_track_select(ostrel_flow& flow) {
    ostrel_link& link = select_link(flow);
    front_end_choices& c = ostrel_choices;
    ostrel_front_end_memory& m = flow.state.front_end;
    const std::int64_t steady = flow.services->steady_ns();
    if (!flow.first_select_entry_ns) flow.first_select_entry_ns = steady;
    // The first entry gives 0. Later ones give the nanoseconds since then, cut to 32 bits, which
    // wrap about every 4.3 seconds and so differ from one entry to the next.
    link.race_seed.store(static_cast<std::uint32_t>(steady - *flow.first_select_entry_ns));

    link.reset_link_state();
    link.flow.extended_time = 0;
    c.transmission_stage = 0;
    c.transmission_chosen = 0;
    c.auto_transmission = 1;
    c.car_choice = -1;
    c.car_set = 0;
    race_globals.drones_on = 1;
    c.slot_option = 1;
    c.steering_force_level = 1;
    m.join_count = 0;
    m.track_announce_ms = 0;
    m.linked_cabinet_count = 0;
    set_mode_timer(flow, select_timer_ms);
    // Stays 0 even when reverse is held, so choose_track sees a difference and reports the solo
    // choice to the link.
    m.last_solo_sent = 0;
    race_globals.solo_race = flow.inputs.is_held(flow_control::gear_reverse) ? 1 : 0;

    const std::int16_t track = track_from_wheel(flow);
    race_globals.selected_track = track;
    // Replaces the -1 that asked for this set-up, so it runs once, and keeps choose_track from
    // sending the same track again.
    m.last_track_sent = track;
    // Adds `car_set`, so it must come after that was put back to 0.
    car_from_wheel(flow);

    // The group starts as this cabinet alone.
    race_globals.race_station_mask = 1;
    c.select_start_ms = flow.now_ms;
    own_link_station(flow).flags = entry_flags;
    link.send_link_command(link_command::join, {{link_tag::slot, 0},
                                                {link_tag::track, static_cast<std::uint32_t>(track)},
                                                {link_tag::word, entry_flags},
                                                {link_tag::word, 0}});
    c.pad_count = 4;
    c.car_colour = remembered_colour(flow);
    c.marked_pad = -1;
    place_showroom_cars(flow);

    link.flow.select_sync_state = 0;
    m.proposal_sent_ms = 0;
    m.round_start_ms = 0;
    link.flow.roster_newer_seen = 0;
    clear_rosters(link, false);
    flow.link->link.clear_race_start_seen();
}

// The player takes the track: alone (solo) or to race the linked cabinets.
void join(ostrel_flow& flow) {
    ostrel_front_end_memory& m = flow.state.front_end;
    front_end_choices& c = ostrel_choices;
    // Takes back the arrivals announced so far: with two cabinets counted, 0x80D0 and 0x80CF are
    // sent.
    for (std::int32_t k = 1; k <= m.join_count; ++k) send_with_gap(flow, static_cast<std::uint16_t>(leaving_sound - (k - 1)));
    m.track_announce_ms = flow.now_ms;
    link_station& own = own_link_station(flow);
    if (race_globals.solo_race.load() != 0) {
        // Set before send_choice, which sends these flags along.
        own.flags |= station_flag::solo | station_flag::ready;
        send_choice(flow, link_command::choice_done, time_left_value(mode_time_left(flow)));
        // wait_to_negotiate can call join again for a player who turns solo; `joined` is already
        // set then, and the sound is not repeated.
        if (c.joined == 0) flow.services->sound().queue_word(choice_sound);
        own.flags |= station_flag::solo;
        clear_present_of_others(flow);
        c.joined = 1;
        race_globals.race_station_mask = 1;
        return;
    }
    own.flags &= static_cast<std::uint8_t>(~station_flag::solo);
    m.linked_cabinet_count = count_linked_cabinets(flow, m.linked_cabinet_count);
    c.joined = 1;
    send_choice(flow, link_command::choice_done, time_left_value(mode_time_left(flow)));
}

// The other cabinets on this track that have chosen, announced as they come
// and go.
void announce_cabinets_on_track(ostrel_flow& flow) {
    ostrel_link& link = select_link(flow);
    const auto track = static_cast<std::uint8_t>(race_globals.selected_track.load());
    std::int16_t n = 0;
    for (std::size_t s = 1; s < link_slot_count; ++s) {
        const link_station& st = link.stations[s];
        // A cabinet counts if it has either flag and its track is the one the wheel points at now,
        // so turning the wheel changes the count too.
        if (st.track == track && (st.flags.load() & (station_flag::ready | station_flag::travels)) != 0) ++n;
    }
    std::int16_t& c = flow.state.front_end.join_count;
    // At most one of the two loops runs. Going from 1 cabinet to 3 sends 0x80C4 and 0x80C5; going
    // back sends 0x80CE and 0x80CF.
    for (std::int32_t k = c + 1; k <= n; ++k) send_with_gap(flow, static_cast<std::uint16_t>(arrival_sound + (k - 1)));
    for (std::int32_t k = c; k >= n + 1; --k) send_with_gap(flow, static_cast<std::uint16_t>(leaving_sound - (k - 1)));
    c = n;
}

// Not joined yet: the wheel chooses the track, the buttons the mirror and solo.
void choose_track(ostrel_flow& flow) {
    front_end_choices& c = ostrel_choices;
    ostrel_front_end_memory& m = flow.state.front_end;
    const bool accelerator = flow.services->accelerator_pressed();
    // The first second is ignored so that a pedal still held from the screen before does not
    // choose a track. Without any input the player joins when 500 ms are left, before the timer
    // runs out.
    if (flow.now_ms - c.select_start_ms > select_settle_ms &&
        (accelerator || flow.inputs.was_pressed(flow_control::abort) || mode_time_left(flow) <= join_by_itself_ms)) {
        join(flow);
        return;
    }
    build_select_panel(flow, true);
    race_globals.selected_track = track_from_wheel(flow);
    car_from_wheel(flow);
    if (flow.inputs.was_pressed(flow_control::view1))
        c.mirror_mode = static_cast<std::uint8_t>(c.mirror_mode ^ 1u);
    race_globals.solo_race = flow.inputs.is_held(flow_control::gear_reverse) ? 1 : 0;

    const std::int16_t track = race_globals.selected_track.load();
    const std::uint8_t solo = race_globals.solo_race.load();
    // The link hears about changes alone, not about each frame.
    if (track != m.last_track_sent || solo != m.last_solo_sent) {
        link_station& own = own_link_station(flow);
        // The own flags must change first, because send_choice reads them.
        own.flags = static_cast<std::uint8_t>((own.flags.load() & ~station_flag::solo) | (solo != 0 ? station_flag::solo : 0));
        send_choice(flow, link_command::join_reply, 0);
        m.last_track_sent = track;
        m.last_solo_sent = solo;
        flow.services->sound().queue_word(choice_sound);
    }
    announce_cabinets_on_track(flow);
    ostrel_update_music();
}

// The group most rosters propose (ties: the larger group, then the lowest
// slot's), with this cabinet in it.
std::uint32_t most_proposed_group(const ostrel_link& link) {
    std::uint32_t best = 0;
    int best_votes = 0;
    int best_size = -1;
    for (std::size_t s = 0; s < link_slot_count; ++s) {
        const station_roster_entry& r = link.station_roster[s];
        if (r.time == 0) continue;
        int votes = 0;
        for (const station_roster_entry& other : link.station_roster)
            if (other.time != 0 && other.present_mask == r.present_mask) ++votes;
        const int size = std::popcount(r.present_mask);
        // Two rosters for 0b0011 beat one for 0b0111. With one vote each, 0b0111 wins by size. An
        // exact tie changes nothing, which leaves the lower slot's proposal in place.
        if (votes > best_votes || (votes == best_votes && size > best_size)) {
            best = r.present_mask;
            best_votes = votes;
            best_size = size;
        }
    }
    // With no roster at all the result is this cabinet alone.
    return best | 1u;
}

// A new round for the group most rosters propose: its members race on this
// track.
void propose_group(ostrel_flow& flow, std::uint32_t group) {
    ostrel_link& link = select_link(flow);
    for (std::size_t s = 0; s < link_slot_count; ++s) {
        if ((group & slot_bit(s)) == 0) continue;
        link.stations[s].flags |= station_flag::present;
        link.stations[s].track = static_cast<std::uint8_t>(race_globals.selected_track.load());
    }
    // Last, because it replaces the old group mask and drops the slots left out of the new one.
    start_roster_round(flow, group);
}

// Joined with others: the cabinets propose groups until every roster agrees.
void negotiate_group(ostrel_flow& flow) {
    ostrel_link& link = select_link(flow);
    ostrel_front_end_memory& m = flow.state.front_end;
    const std::uint32_t mask = race_globals.race_station_mask.load();
    // The send time is cleared on entering the screen, so the first roster goes out at once and
    // the rest every 200 ms. Sending comes before the test for agreement, so the others can still
    // get this cabinet's view in the frame in which it moves on.
    if (flow.now_ms - m.proposal_sent_ms >= roster_send_interval_ms) {
        link.send_link_command(link_command::roster,
                               {{link_tag::slot, 0},
                                {link_tag::track, static_cast<std::uint32_t>(race_globals.selected_track.load())},
                                {link_tag::word, arrived_rosters(link)},
                                {link_tag::word, link.station_roster[0].serial},
                                {link_tag::word, mask},
                                {link_tag::word, flow.link->link.claim.claimed_station_number.load()}});
        m.proposal_sent_ms = flow.now_ms;
    }
    // A mask with bit 0 set needs a time in this cabinet's own entry as well, not just in those of
    // the others.
    if (link.flow.roster_newer_seen == 0 && rosters_agree(link, mask, true)) {
        link.flow.select_sync_state = 3;
        enter_car_select(flow);
        return;
    }
    // A start of 0 means no round is running yet.
    if (m.round_start_ms == 0) m.round_start_ms = flow.now_ms;
    // A round ends after 2 seconds without agreement, or at once when a newer roster has been
    // seen; start_roster_round clears that mark and restarts the time.
    if (flow.now_ms - m.round_start_ms > roster_round_ms || link.flow.roster_newer_seen != 0) {
        propose_group(flow, most_proposed_group(link));
        link.flow.select_sync_state = 2;
    }
}

// Joined, waiting for the timer (or every cabinet to be ready) before the
// group is negotiated; the wheel still picks the car, and reverse held with
// the accelerator turns the wait into a solo race.
void wait_to_negotiate(ostrel_flow& flow) {
    ostrel_link& link = select_link(flow);
    ostrel_front_end_memory& m = flow.state.front_end;
    // Written on each call and raised to 2 further down, so leaving this wait is decided afresh
    // every time.
    link.flow.select_sync_state = 1;
    flow.services->clear_lamps(wait_lamps);
    flow.services->leds_off();
    flow.services->set_lamps(radio_lamp, radio_lamp);
    // When all are ready the wait is cut to its last second. With less than that left, setting the
    // timer would lengthen it, hence the second test.
    if (link.flow.all_stations_ready != 0 && mode_time_left(flow) > radio_time_cut_ms)
        set_mode_timer(flow, radio_time_cut_ms);
    // The radio button offers the others a time one second shorter, 7500 ms when 8500 are left,
    // without touching the timer here.
    if (flow.inputs.was_pressed(flow_control::radio))
        send_choice(flow, link_command::choice_done, time_left_value(mode_time_left(flow) - radio_time_cut_ms));
    car_from_wheel(flow);
    const bool accelerator = flow.services->accelerator_pressed();
    if (race_globals.solo_race.load() == 0 && flow.inputs.is_held(flow_control::gear_reverse) &&
        (accelerator || flow.inputs.was_pressed(flow_control::abort))) {
        // Set before join, which reads it to take the solo path.
        race_globals.solo_race = 1;
        join(flow);
        return;
    }
    m.linked_cabinet_count = count_linked_cabinets(flow, m.linked_cabinet_count);
    // Both are needed to start negotiating: the time must be up and at least two cabinets linked.
    // Otherwise the next call waits again.
    if (race_globals.timer.expired(flow.now_ms) && m.linked_cabinet_count >= 2) {
        link.flow.select_sync_state = 2;
        flow.services->clear_lamps(view_lamps);
    }
}

void run_joined(ostrel_flow& flow) {
    build_select_panel(flow, true);
    // Reached on the call after a solo join. The flags and the mask are set again here because
    // link traffic may have changed them since.
    if (race_globals.solo_race.load() != 0) {
        own_link_station(flow).flags |= station_flag::solo;
        clear_present_of_others(flow);
        race_globals.race_station_mask = 1;
        enter_car_select(flow);
        return;
    }
    const std::uint8_t sync = select_link(flow).flow.select_sync_state;
    if (sync == 2 || sync == 3)
        negotiate_group(flow);
    else
        wait_to_negotiate(flow);
}

}  // namespace

void run_track_select(ostrel_flow& flow) {
    // While loads are pending nothing below runs, the set-up included.
    if (poll_front_end_loads(flow)) return;
    ostrel_front_end_memory& m = flow.state.front_end;
    if (ostrel_choices.joined != 0) {
        // After joining, the wheel no longer picks a track, so the detents are switched off.
        flow.services->set_wheel_force(0.0f);
    } else {
        flow.services->compute_detent_force(flow.now_ms - m.track_detent_ms < select_detent_gap_ms ? 1 : 0, 7, 40, 1);
        // Stamped on each call before joining, so the gap measured above is the time since the
        // detents last ran.
        m.track_detent_ms = flow.now_ms;
    }
    advance_camera_path();
    share_select_timer(flow);
    if (m.last_track_sent == -1) set_up_track_select(flow);
    if (ostrel_choices.joined == 0)
        choose_track(flow);
    else
        run_joined(flow);
    race_globals.link_race_setup_flag = 0;
}

void enter_car_select(ostrel_flow& flow) {
    enter_mode(flow, ostrel_mode::car_select, select_timer_ms);
    build_select_panel(flow, false);
    ostrel_choices.ready_flag = 1;
    // Car select times its first second from here (the panel, when there is
    // one, sets the same).
    ostrel_choices.select_start_ms = flow.now_ms;
    build_car_select_panel(flow, true);
    ostrel_link& link = select_link(flow);
    link.flow.roster_sync_state = 0;
    link.flow.select_sync_state = 3;
    flow.state.front_end.proposal_sent_ms = 0;
    flow.state.front_end.round_start_ms = 0;
    link.flow.roster_newer_seen = 0;
    // The claimed station numbers survive, since the agreement that led here required them; the
    // proposals and times do not, so the rosters that follow start from an empty table.
    clear_rosters(link, true);
    flow.link->link.clear_race_start_seen();
}

}  // namespace tvl
