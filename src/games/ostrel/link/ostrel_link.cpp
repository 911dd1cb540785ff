/*
 * Keeps this cabinet's picture of the eight link slots and carries track choice, car choice, race
 * set-up and results between cabinets. start_session comes first: it clears what the last session
 * left and binds a handler to each message id. Both command handlers parse a frame and hand it to
 * run_command, which updates stations, flow, race_globals and the race timer. Car-state frames
 * wait in remote_cars until take_remote_cars copies them into car_states. The simulation-thread
 * methods at the end share data with the handlers through atomics and flow.link_join_state, so the
 * order of stores matters there.
 */
#include "games/ostrel/link/ostrel_link.h"

#include <algorithm>
#include <optional>

#include "audio/ostrel/sound_senders.h"
#include "games/ostrel/link/world_object_link.h"
#include "runtime/cabinet_status.h"
#include "runtime/car_physics/car_pose.h"
#include "runtime/car_state.h"
#include "runtime/link/link_bytes.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/saturating_math.h"

namespace tvl {

namespace {

// Game modes the link handlers test.
constexpr std::uint16_t mode_attract = 0;
constexpr std::uint16_t mode_track_select = 4;
constexpr std::uint16_t mode_car_select = 6;
constexpr std::uint16_t mode_race = 8;
constexpr std::uint16_t mode_race_end = 9;
constexpr std::uint16_t mode_race_loading = 12;
constexpr std::uint16_t mode_countdown = 14;

// Compared with >=, so a station last heard at 5000 is kept at 25000 and dropped at 25001.
constexpr std::int64_t silence_limit_ms = 20001;
// Must stay well above claim_interval_ms, or peers' claims would be forgotten between two of their
// announcements.
constexpr std::int64_t claim_forget_ms = 1000;
constexpr std::int64_t claim_interval_ms = 250;
constexpr std::uint32_t status_interval_ms = 1000;
constexpr std::int64_t select_restart_ms = 16000;
constexpr std::int64_t extension_ms = 600000;
constexpr std::int64_t last_seconds_ms = 5000;
// The largest value a 32-bit count of milliseconds can hold, used to bound a time taken from a
// peer's 64-bit timer words.
constexpr std::int64_t longest_time_left_ms = 0xFFFFFFFF;
constexpr std::uint16_t extension_sound = 0x803D;
constexpr std::size_t message_at = link::frame_header_size;

constexpr std::uint32_t bit(std::uint8_t slot) { return 1u << slot; }

bool mode_is(std::uint16_t mode, std::initializer_list<std::uint16_t> modes) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

std::uint16_t game_mode() { return race_globals.game_mode.load(); }

// The offset counts from the start of the message, after the frame header, so a handler uses the
// same offsets the sender stored at: offset 18 here is byte 18 of the array send_object_event
// fills.
template <typename T>
T message_field(link_frame_view frame, std::size_t offset) {
    return load_le<T>(frame.data() + message_at + offset);
}

}  // namespace

// The mutex may be null; rebuild_participants then works without a lock.
ostrel_link::ostrel_link(cabinet_link& link, std::mutex* game_mutex) : link_(link), game_mutex_(game_mutex) {}

// The order matters: the link's session starts first, then the handlers are bound, then the state
// of the last session is cleared, and dispatch is marked ready last, when a handler would find
// clean station and set-up values.
void ostrel_link::start_session() {
    link_.start_session();
    // The handlers capture this object by pointer, so it has to stay alive for as long as the link
    // can call them.
    link_.register_handler(link::id_car_state, [this](link_frame_view f) { return handle_link_car_state(f); });
    link_.register_handler(link::id_ack, [this](link_frame_view f) { return handle_link_ack(f); });
    link_.register_handler(link::id_command, [this](link_frame_view f) { return handle_link_command(f); });
    link_.register_handler(link::id_station_command,
                           [this](link_frame_view f) { return handle_link_station_message(f); });
    link_.register_handler(link::id_object_event, [this](link_frame_view f) { return handle_link_object_event(f); });
    // No race is being set up at a session start, whatever the last session
    // ended in (the simulation thread would otherwise send its set-up again).
    flow.link_join_state.store(0, std::memory_order_release);
    // Cleared after link_join_state went to 0, because these words may be written on the main
    // thread only while that state is 0.
    flow.race_options = 0;
    flow.race_car_sources = 0;
    flow.race_grid_positions = 0;
    flow.race_setup_received = 0;
    flow.select_sync_state = 0;
    flow.roster_sync_state = 0;
    reset_link_state();
    link_.mark_dispatch_ready();
}

// ---- Stations -------------------------------------------------------------

void ostrel_link::recompute_join_open() { link_join_open.store(track_select_entries_.load() != 0 ? 1 : 0); }

// Each state but gone also stamps last_heard and sets the heard bit, so any message that sets a
// state counts as a sign of life. A refresh of a gone station sets its heard bit but leaves the
// state gone until some command names another one. Slots past the table are ignored.
void ostrel_link::set_station_state(std::uint8_t slot, std::uint32_t state) {
    if (slot >= link_slot_count) return;
    link_station& s = stations[slot];
    if (state == station_state::gone) {
        link_heard_mask.fetch_and(~bit(slot));
        s.state = station_state::gone;
    } else {
        s.last_heard = now();
        link_heard_mask.fetch_or(bit(slot));
        if (state != station_state::refresh) s.state = state;
    }
    recompute_join_open();
}

bool ostrel_link::in_race_mask(std::uint8_t slot) const {
    return (race_globals.race_station_mask.load() & bit(slot)) != 0;
}

// Goes negative once the time has run out. With a start of 10000, a duration of 60000 and now at
// 65000, 5000 ms are left.
std::int64_t ostrel_link::remaining_ms() const {
    return race_globals.timer.duration_ms.load() + race_globals.timer.start_ms.load() - now();
}

void ostrel_link::set_timer_from_now(std::int64_t ms) { race_globals.timer.set(ms, now()); }

// Starts at slot 1: this cabinet stays in its own solo race while the others are taken out of it.
void ostrel_link::clear_present_of_others() {
    for (std::size_t s = 1; s < link_slot_count; ++s) stations[s].flags &= static_cast<std::uint8_t>(~station_flag::present);
}

// Clears what stations chose but not who is in the race: a slot in the race mask is marked present
// and heard again, while a slot outside it keeps its state and heard bit. A join_time of 0 also
// keeps a slot out of the start order until it joins again.
void ostrel_link::reset_link_state() {
    master_slot = 255;
    link_.set_own_group_number(0);
    flow.all_stations_ready = 0;
    flow.race_station_table.fill(0);
    const std::uint32_t mask = race_globals.race_station_mask.load();
    for (std::uint8_t s = 0; s < link_slot_count; ++s) {
        link_station& st = stations[s];
        st.join_time = 0;
        st.track = 0;
        st.car = 0;
        st.grid_position = 0;
        st.flags = 0;
        remote_cars[s].fresh.store(0);
        st.car_source = no_car_source;
        if (mask & bit(s)) {
            // The silence count restarts here. Otherwise the status call at the end of this method
            // could drop a station of the race mask for an old last_heard.
            st.last_heard = now();
            link_heard_mask.fetch_or(bit(s));
            st.state = station_state::present;
            recompute_join_open();
        }
    }
    // Back to broadcast, as the station number that picks a group is forgotten with the rest;
    // set_group_address chooses a group again.
    link_.set_group_address(link::broadcast_address);
    group_station_number.store(255);
    send_link_status();
}

// Sends this cabinet's state, then sweeps the other slots for silence, so the sweep runs just as
// often as the status is sent. Slot 0 is left out of it.
void ostrel_link::send_link_status() {
    // Gone is never sent for this cabinet: a receiver passes the reported state to
    // set_station_state, where 0 would clear the sender's heard bit.
    const std::uint32_t own_state = stations[0].state == station_state::gone ? station_state::present : stations[0].state;
    send_link_command(link_command::status,
                      {{link_tag::slot, 0}, {link_tag::station_state, own_state}, {link_tag::interval, status_interval_ms}});
    const std::int64_t t = now();
    for (std::uint8_t s = 1; s < link_slot_count; ++s) {
        if ((link_heard_mask.load() & bit(s)) != 0 && t - stations[s].last_heard >= silence_limit_ms)
            drop_link_station(s);
    }
}

// Slot 0 and slots not marked as heard are left alone, so a second drop does nothing.
void ostrel_link::drop_link_station(std::uint8_t slot) {
    if (slot == 0 || slot >= link_slot_count || (link_heard_mask.load() & bit(slot)) == 0) return;
    // From race loading on, a silent station keeps its place. Its heard bit stays set too, so a
    // later sweep tries again once the mode is one of these three.
    if (!mode_is(game_mode(), {mode_attract, mode_track_select, mode_car_select})) return;
    // The flag, the race mask, the heard mask and the state all have to change before
    // rebuild_participants, which decides by the present flag who takes part.
    stations[slot].flags &= static_cast<std::uint8_t>(~station_flag::present);
    race_globals.race_station_mask &= ~bit(slot);
    link_heard_mask.fetch_and(~bit(slot));
    stations[slot].state = station_state::gone;
    recompute_join_open();
    rebuild_participants();
}

// Recounts who races and packs their slots to the front of car_states. A slot takes part if its
// station is present or if its car source is below 8, which means some cabinet drives the car as a
// drone.
void ostrel_link::rebuild_participants() {
    std::unique_lock<std::mutex> lock;
    // The lock object is empty when there is no mutex. Otherwise it is held to the end of the
    // method, so that the slot list and the count change together for others using the mutex.
    if (game_mutex_) lock = std::unique_lock(*game_mutex_);
    std::uint8_t count = 0;
    for (std::uint8_t i = 0; i < link_slot_count; ++i) {
        car_state& car = car_states[i];
        const bool takes_part =
            (stations[i].flags & station_flag::present) != 0 || stations[i].car_source < link_slot_count;
        car.joined = takes_part ? 1 : 0;
        if (!takes_part) {
            car.damage = 0;
            car.run_here = 0;
            player_race_states[i].damage = 0;
            player_race_states[i].pose_published = 0;
            continue;
        }
        // Indexed by count, not by i: with slots 0, 2 and 5 taking part, entries 0 to 2 hold 0, 2
        // and 5 and the count is 3. Entries from the count on keep old values, so readers must
        // stop at race_car_count.
        car_states[count].participant_slot = i;
        ++count;
    }
    race_globals.race_car_count = count;
}

// Picks the master and with it the group for race messages. A solo race uses this cabinet's own
// claimed number; a link race uses the number the master's roster entry carries, so the rosters
// must have been received before this is called.
void ostrel_link::set_group_address() {
    std::uint32_t number = station_claim::none;
    if (race_globals.solo_race.load() != 0) {
        number = link_.claim.claimed_station_number.load();
        master_slot = 0;
    } else {
        const std::uint32_t mask = race_globals.race_station_mask.load();
        // 8 stands for no master. The loop takes the lowest slot in the race mask, so a mask of
        // 0x14 (slots 2 and 4) gives master 2; an empty mask leaves 8 and the number none.
        master_slot = 8;
        for (std::uint8_t s = 0; s < link_slot_count; ++s)
            if (mask & bit(s)) {
                master_slot = s;
                break;
            }
        number = master_slot < link_slot_count ? station_roster[master_slot].claimed_station_number : station_claim::none;
    }
    group_station_number.store(number);
    set_group_for_station(number, number + link::first_group);
}

// The group number is stored in both cases, but the address follows the station number: a low byte
// of 255 means broadcast, and station 3 gets an address ending in the character '3'. With the link
// disabled and a real number, the old address stays.
void ostrel_link::set_group_for_station(std::uint32_t number, std::uint32_t group_number) {
    link_.set_own_group_number(group_number);
    if ((number & 0xFF) == 0xFF) {
        link_.set_group_address(link::broadcast_address);
    } else if (link_.enabled()) {
        link_.set_group_address({'K', 'e', 'l', 'b', 'o', static_cast<std::uint8_t>('0' + number)});
    }
}

// Chooses the message id and the destination from the command number, so callers give just the
// pairs. Commands go to the group address unless a case below widens them to broadcast.
void ostrel_link::send_link_command(std::uint32_t command, std::span<const link_pair> pairs) {
    link_chain buffer = build_link_command(command, pairs);
    // A command that could not be built is dropped without telling the caller.
    if (!buffer) return;
    std::uint8_t id = link::id_command;
    link::address destination = link_.group_address();
    // These commands are broadcast whatever group is set.
    if (command >= 268 && command <= 270) {
        destination = link::broadcast_address;
    } else if (command == link_command::status) {
        if (race_globals.demo_race_active.load() != 0) destination = link::broadcast_address;
    } else if (command == link_command::station_claim || command == link_command::race_setup) {
        // Claims and race set-ups travel under their own id, and handle_link_station_message lets
        // through just these two. They are broadcast because they are used before the cabinets
        // share a group.
        id = link::id_station_command;
        destination = link::broadcast_address;
    }
    link_.link_send(std::move(buffer), id, destination);
}

// Ranks the stations of each track by join time, the latest joiner getting the highest position.
// Joins at 1000, 2000 and 3000 on one track give positions 5, 6 and 7. All positions are worked
// out anew, so it can run after each join.
void ostrel_link::compute_start_positions() {
    for (link_station& s : stations) s.grid_position = 0;
    link_station& own = stations[0];
    // Alone, this cabinet starts first or last as its flag asks, and the others keep position 0.
    if (own.flags & station_flag::solo) {
        own.grid_position = (own.flags & station_flag::last_position) ? 7 : 0;
        return;
    }
    for (std::uint8_t t = 0; t < 7; ++t) {
        for (std::uint8_t s = 0; s < link_slot_count; ++s) {
            const link_station& st = stations[s];
            const std::uint8_t f = st.flags;
            const bool racer = st.track == t && (f & station_flag::present) && !(f & station_flag::solo);
            // grid_marked lies outside 0..7, so a station that has been given a position no longer
            // matches the mark and can't be picked twice. This cabinet is marked on its own track
            // even without its present flag.
            if (racer || (s == 0 && own.track == t)) stations[s].grid_position = grid_marked;
        }
        for (int n = 8; n >= 1; --n) {
            int best = -1;
            for (std::uint8_t s = 0; s < link_slot_count; ++s) {
                const link_station& st = stations[s];
                if (st.grid_position != grid_marked || st.join_time <= 0) continue;
                // The strict comparison settles equal join times: the lower slot is picked first
                // and gets the higher position.
                if (best < 0 || st.join_time > stations[static_cast<std::size_t>(best)].join_time) best = s;
            }
            if (best < 0) break;
            stations[static_cast<std::size_t>(best)].grid_position = static_cast<std::uint8_t>(n - 1);
        }
    }
}

// Bytes 18 and 24 are the ones handle_link_object_event reads back. The index has to fit in 15
// bits, since the receiver masks the key with 0x7FFF.
void ostrel_link::send_object_event(std::uint16_t object_index, std::uint32_t argument) {
    std::array<std::uint8_t, 32> message{};
    store_le(message.data() + 16, link::node_number);
    store_le(message.data() + 18, static_cast<std::uint16_t>(object_index | car_state_field::world_object_bit));
    store_le(message.data() + 20, std::uint32_t{160});
    store_le(message.data() + 24, argument);
    link_.link_send(message, link::id_object_event, link_.group_address());
}

// ---- Station numbering ----------------------------------------------------

void ostrel_link::negotiate_link_station(int kind, std::uint32_t value) {
    // Kind 0 starts the negotiation over, kind 1 stores the number this cabinet asks for, and kind
    // 2 runs one step of it. Kind 2 has to be called again and again, as the pace is kept by
    // next_claim_time and not by a wait.
    station_claim& c = link_.claim;
    const std::int64_t t = now();
    if (kind == 0) {
        c.reset(t);
        return;
    }
    if (kind == 1) {
        c.requested_station_number.store(value);
        return;
    }
    if (kind != 2) return;
    // 0 means a step is due. The step stores its own time, and a later call more than 250 ms on
    // resets it to 0: after a step at 1000, a call at 1251 clears the time and the call after that
    // one runs the next step.
    if (c.next_claim_time == 0) {
        std::array<std::uint32_t, 2 * station_claim::slots> claims{};
        {
            // run_command writes these tables under the same mutex. They are copied here so that
            // choosing a number and sending the claim happen without holding it.
            std::lock_guard lock(c.claims_mutex);
            for (std::size_t s = 0; s < station_claim::slots; ++s) {
                // A heard time of 0 marks an empty entry. The second half of the table, slot + 8,
                // holds the number each station asks for and is forgotten along with its claim.
                if (c.claim_heard_ms[s] != 0 && t - c.claim_heard_ms[s] > claim_forget_ms) {
                    c.station_claims[s] = station_claim::none;
                    c.station_claims[s + 8] = station_claim::none;
                    c.claim_heard_ms[s] = 0;
                }
            }
            claims = c.station_claims;
        }
        // Starts at slot 1, so this cabinet's own claim in slot 0 never counts as a conflict.
        const auto claimed_by_other = [&](std::uint32_t number) {
            for (std::size_t s = 1; s < station_claim::slots; ++s)
                if (claims[s] == number) return true;
            return false;
        };
        enum class step { pick, confirm, announce } next = step::announce;
        const std::uint32_t claimed = c.claimed_station_number.load();
        if (claimed == station_claim::none) {
            next = c.candidate == station_claim::none ? step::pick : step::confirm;
        } else if (claimed_by_other(claimed)) {
            // Neither holder of a duplicate number has priority: a cabinet that hears its number
            // from another slot gives it up and picks again within the same step.
            c.claimed_station_number.store(station_claim::none);
            c.candidate = station_claim::none;
            next = step::pick;
        }
        if (next == step::pick) {
            // One bit for each number below 8 in either half of the table, so numbers merely asked
            // for are struck as well. Values 2 and 5 give 0x24; larger values, such as those of
            // empty entries, are skipped.
            std::uint16_t struck = 0;
            for (std::uint32_t v : claims)
                if (v < 8) struck = static_cast<std::uint16_t>(struck | (1u << v));
            c.candidate = c.draw_candidate(struck);
            // Set to the present time, so a number just picked passes the time test below and can
            // be claimed in this same step.
            c.candidate_time = t;
            next = step::confirm;
        }
        if (next == step::confirm && t >= c.candidate_time) {
            // The test is repeated for a candidate kept from an earlier step, since another
            // station may have claimed it since. Dropping it leaves no claim, and the next step
            // picks afresh.
            if (claimed_by_other(c.candidate)) {
                c.candidate = station_claim::none;
                c.candidate_time = 0;
            } else {
                c.claimed_station_number.store(c.candidate);
            }
        }
        // Sent at each step, even without a number and even when nothing changed, because a
        // receiver forgets a claim it has not heard for more than claim_forget_ms.
        send_link_command(link_command::station_claim, {{link_tag::slot, 0},
                                                        {link_tag::word, c.claimed_station_number.load()},
                                                        {link_tag::word, c.requested_station_number.load()}});
        c.next_claim_time = t;
    }
    if (t - c.next_claim_time > claim_interval_ms) c.next_claim_time = 0;
}

// ---- Race results ---------------------------------------------------------

void ostrel_link::extend_race_time(std::uint32_t flag) {
    // A flag of 0 means no extension was granted, and the race goes on as it was.
    if (flag == 0) return;
    game_timer& timer = race_globals.timer;
    // The start time stays and the duration is stretched to the time already raced plus 600000, so
    // ten minutes are left whatever was left before. Start 10000 and now 70000 give a duration of
    // 660000.
    timer.duration_ms = now() - timer.start_ms.load() + extension_ms;
    flow.extended_time = 1;
    const std::uint8_t count = std::min<std::uint8_t>(race_globals.race_car_count.load(), link_slot_count);
    for (std::uint8_t k = 0; k < count; ++k) {
        // The first race_car_count entries name the racing slots, as rebuild_participants packed
        // them; the entry's own index is not the slot.
        const auto slot = static_cast<std::size_t>(car_states[k].participant_slot);
        // 255 is neither 0 nor 1, so record_link_race_result leaves these cars out of its places
        // until they get another state.
        if (slot < link_slot_count) player_race_states[slot].finish_state = 255;
    }
    if (game_sound_enabled.load() != 0) queue_sound_command(&extension_sound, 1, 0);
    flow.race_ending = 0;
}

// Stores one car's finish and ranks all cars again. The timer is cut before the flag is looked at,
// so that happens even when the flag ends the race at once.
void ostrel_link::record_link_race_result(std::uint8_t slot, std::uint32_t time, std::uint32_t flag) {
    if (slot >= link_slot_count) return;
    player_race_state& player = player_race_states[slot];
    player.pending_finish_time = 0;
    // A player's finish leaves the others five seconds. Start 1000 and now 91000 give a duration
    // of 95000. The limit of 5001 keeps a later finisher from starting the five seconds over, as
    // no more than 5000 are left by then.
    if (car_states[slot].participant_kind == participant_player && flow.race_ending == 0 && remaining_ms() >= 5001)
        race_globals.timer.duration_ms = now() - race_globals.timer.start_ms.load() + last_seconds_ms;
    // A nonzero flag ends the race without storing the time or changing the places.
    if (flag != 0) {
        race_globals.game_mode = mode_race_end;
        return;
    }
    player.result_time = static_cast<std::int32_t>(time);
    player.finish_state = 1;

    std::array<std::size_t, link_slot_count> finished{};
    std::array<std::size_t, link_slot_count> racing{};
    std::size_t nf = 0;
    std::size_t nr = 0;
    const std::uint8_t count = std::min<std::uint8_t>(race_globals.race_car_count.load(), link_slot_count);
    for (std::uint8_t k = 0; k < count; ++k) {
        const auto s = static_cast<std::size_t>(car_states[k].participant_slot);
        if (s >= link_slot_count) continue;
        // Cars with any other finish state go into neither list and keep the place they had.
        if (player_race_states[s].finish_state == 1)
            finished[nf++] = s;
        else if (player_race_states[s].finish_state == 0)
            racing[nr++] = s;
    }
    // Times are compared unsigned, as they came over the link, although they are stored signed.
    // Equal times go to the lower slot, so the order does not depend on the sort.
    std::sort(finished.begin(), finished.begin() + static_cast<std::ptrdiff_t>(nf), [](std::size_t a, std::size_t b) {
        const auto ta = static_cast<std::uint32_t>(player_race_states[a].result_time);
        const auto tb = static_cast<std::uint32_t>(player_race_states[b].result_time);
        return ta != tb ? ta < tb : a < b;
    });
    // Places count from 0. Cars still racing follow the finished ones in participant order, not by
    // how far they have driven: slot 3 at 60500, slot 2 at 61000 and slot 0 still racing get
    // places 0, 1 and 2.
    std::int8_t place = 0;
    for (std::size_t i = 0; i < nf; ++i) player_race_states[finished[i]].race_position = place++;
    for (std::size_t i = 0; i < nr; ++i) player_race_states[racing[i]].race_position = place++;
}

// ---- Handlers -------------------------------------------------------------

std::int32_t ostrel_link::handle_link_command(link_frame_view frame) {
    // A parse error goes back to the link as it is. A command number outside the range is not an
    // error: it is ignored and 0 is returned.
    link_command_pairs p;
    if (const std::int32_t r = parse_link_command(frame, p); r != 0) return r;
    if (p.command < link_command::join || p.command > 273) return 0;
    run_command(p);
    return 0;
}

std::int32_t ostrel_link::handle_link_station_message(link_frame_view frame) {
    link_command_pairs p;
    if (const std::int32_t r = parse_link_command(frame, p); r != 0) return r;
    // Other commands arriving under this id are ignored, so they can't bypass the range test of
    // handle_link_command.
    if (p.command != link_command::station_claim && p.command != link_command::race_setup) return 0;
    run_command(p);
    return 0;
}

void ostrel_link::run_command(const link_command_pairs& p) {
    // Every handler names the sending slot in its first pair; without it
    // there is nothing to refresh.
    if (p.count == 0 || p.pairs[0].tag != link_tag::slot) return;
    // The shape is checked once here, and each case tests it before reading further pairs. Most
    // cases refresh the station first, so a message of the wrong shape still shows that its sender
    // is alive but changes nothing else. The mode is read once, so a case decides on a single
    // value.
    const auto slot = static_cast<std::uint8_t>(p.value(0));
    const bool fits = link_command_fits_shape(p);
    const std::uint16_t mode = game_mode();
    namespace c = link_command;
    switch (p.command) {
    case c::join:
        refresh(slot);
        if (!fits) return;
        set_station_state(slot, station_state::joining);
        if (mode != mode_track_select) return;
        // This cabinet does not answer its own join. The present bit is taken out of the reply
        // because run_join_reply sets it at the receiver.
        if (slot != 0)
            send_link_command(c::join_reply,
                              {{link_tag::slot, 0},
                               {link_tag::track, stations[0].track},
                               {link_tag::word, static_cast<std::uint32_t>(stations[0].flags & ~station_flag::present)},
                               {link_tag::word, 0}});
        // A join carries the same track and flags pairs as its reply, so one method takes both.
        run_join_reply(slot, p);
        return;
    case c::join_reply:
        refresh(slot);
        if (!fits) return;
        set_station_state(slot, station_state::joining);
        if (mode == mode_track_select) run_join_reply(slot, p);
        return;
    case c::choice_done:
        refresh(slot);
        if (fits) run_choice_done(slot, p);
        return;
    case c::car_chosen:
        refresh(slot);
        if (fits) run_car_chosen(slot, p);
        return;
    // Lines up the race countdown. The time left comes from the sender's status, which
    // publish_cabinet_status has already turned into this cabinet's clock, and not from the
    // command itself. It counts only for the same track and once the race is prepared.
    case c::countdown_sync: {
        refresh(slot);
        if (!fits) return;
        set_station_state(slot, station_state::set);
        if (race_globals.demo_race_active.load() != 0 || !in_race_mask(slot)) return;
        if (flow.link_join_state.load() < 2 || p.value(1) != static_cast<std::uint32_t>(race_globals.selected_track.load()))
            return;
        if (!mode_is(mode, {mode_car_select, mode_race_loading, mode_countdown})) return;
        race_globals.countdown_seconds = static_cast<std::int32_t>(p.value(2));
        // No longer than a command's 32-bit time left could set.
        const std::int64_t t =
            std::clamp<std::int64_t>(saturating_sub(reported_timer_end_[slot].load(), now()), 0, longest_time_left_ms);
        // Another station's countdown is taken over at any length, this cabinet's own just for the
        // last four seconds.
        if (t < 4000 || slot != 0) set_timer_from_now(t);
        return;
    }
    case c::timer_sync_reply: {
        refresh(slot);
        if (!fits) return;
        // A time left of 0 tells that the sender has finished choosing.
        set_station_state(slot, p.value(1) == 0 ? station_state::set : station_state::choosing);
        if (mode != mode_attract || flow.name_entry_active != 0) return;
        const std::int64_t remaining = remaining_ms();
        // The timer is only ever shortened: with 12000 ms left, a reply of 8000 is taken and one
        // of 15000 is ignored. In its last half second it is left to run out.
        if (remaining > static_cast<std::int64_t>(p.value(1)) && remaining >= 501) set_timer_from_now(p.value(1));
        return;
    }
    case c::roster:
        if (fits) run_roster(slot, p, false);
        return;
    case c::roster_with_car:
        if (fits) run_roster(slot, p, true);
        return;
    case c::time_extension:
        refresh(slot);
        if (!fits) return;
        set_station_state(slot, station_state::set);
        if (mode == mode_race) extend_race_time(p.value(3));
        return;
    case c::race_result:
        refresh(slot);
        if (!fits) return;
        set_station_state(slot, station_state::set);
        // The second pair names the car that finished, which need not be the sender's own, since a
        // cabinet can also drive drones.
        if (mode == mode_race) record_link_race_result(static_cast<std::uint8_t>(p.value(1)), p.value(2), p.value(3));
        return;
    case c::status:
        refresh(slot);
        // The reported state is used as it comes, so a reported gone takes the sender off the
        // heard mask even though its message was just received.
        if (fits) set_station_state(slot, p.value(1));
        return;
    case c::select_restart:
        refresh(slot);
        if (fits && (mode == mode_attract || mode == mode_track_select)) set_timer_from_now(select_restart_ms);
        return;
    case c::station_claim: {
        if (!fits) return;
        station_claim& claim = link_.claim;
        {
            // The two halves and the heard time change together under the lock, so
            // negotiate_link_station never copies a new claim with an old time and forgets it at
            // once.
            std::lock_guard lock(claim.claims_mutex);
            claim.station_claims[slot] = p.value(1);
            claim.station_claims[slot + 8u] = p.value(2);
            claim.claim_heard_ms[slot] = now();
        }
        // Just asking for a number marks the sender as set; a bare claim leaves its state alone.
        if (p.value(2) != station_claim::none) set_station_state(slot, station_state::set);
        return;
    }
    case c::race_setup:
        if (fits) run_race_setup(slot, p);
        return;
    default:
        return;  // 264, 269..273: no handling
    }
}

// Serves both a join and the reply to it, so each side ends up with the other's track and flags.
void ostrel_link::run_join_reply(std::uint8_t slot, const link_command_pairs& p) {
    link_station& st = stations[slot];
    st.track = static_cast<std::uint8_t>(p.value(1));
    // Taken from this cabinet's clock on arrival, so join times of different stations can be
    // compared in compute_start_positions. A repeated join moves the station to the end of the
    // order.
    st.join_time = now();
    const std::uint32_t flags = p.value(2);
    st.flags = static_cast<std::uint8_t>(flags | station_flag::present);
    if (flags & station_flag::ready) set_station_state(slot, station_state::choosing);
    // Comes after the ready test so that a solo station ends as set. Another cabinet racing solo
    // also loses its present bit, which keeps it off this cabinet's grid.
    if (st.flags & station_flag::solo) {
        set_station_state(slot, station_state::set);
        if (slot != 0) st.flags &= static_cast<std::uint8_t>(~station_flag::present);
    }
    compute_start_positions();
}

// Takes a station's final track choice and, once nobody is still joining, settles the timer and
// who races together. The state is set before the early returns, so a late message still moves its
// sender out of joining.
void ostrel_link::run_choice_done(std::uint8_t slot, const link_command_pairs& p) {
    link_station& st = stations[slot];
    set_station_state(slot, (st.flags & station_flag::solo) ? station_state::set : station_state::choosing);
    // Once the select rosters are being exchanged the choices are fixed, and a late one must not
    // change the race mask.
    if (flow.select_sync_state == 2 || flow.select_sync_state == 3 || game_mode() != mode_track_select) return;
    st.track = static_cast<std::uint8_t>(p.value(1));
    const std::uint32_t flags = p.value(2);
    st.flags = static_cast<std::uint8_t>(flags);
    if (flags & station_flag::solo) {
        if (slot == 0)
            clear_present_of_others();
        else
            st.flags &= static_cast<std::uint8_t>(~station_flag::present);
    }
    // Bits 6 and 5 are cleared and ready is set whatever the sender reported: 0xC2 becomes 0xA2.
    // Unlike a join reply, this adds no present bit, so the station counts as present only if its
    // message said so.
    st.flags = static_cast<std::uint8_t>((st.flags & ~0x60) | station_flag::ready);
    int joining = 0;
    int present = 0;
    for (const link_station& s : stations) {
        joining += s.state == station_state::joining;
        present += s.state == station_state::present;
    }
    const link_station& own = stations[0];
    // One station still joining holds everything back; the last one to choose gets past this line.
    // A solo player waits for nobody.
    if (joining != 0 && !(own.flags & station_flag::solo)) return;
    const std::int64_t remaining = remaining_ms();
    std::int64_t told = remaining;
    if (own.flags & station_flag::solo) {
        set_timer_from_now(0);
        // A solo choice ends the selection at once. Otherwise a shorter time from the sender
        // replaces this cabinet's and is passed on: 9000 left here and 6000 received give 6000 for
        // both.
        told = 0;
    } else if (p.value(3) < static_cast<std::uint32_t>(remaining)) {
        set_timer_from_now(p.value(3));
        told = p.value(3);
    }
    send_link_command(link_command::timer_sync_reply,
                      {{link_tag::slot, 0}, {link_tag::time_left, static_cast<std::uint32_t>(told)}});
    constexpr std::uint8_t present_ready = station_flag::present | station_flag::ready;
    // Builds the race from the present and ready stations on this cabinet's track. With slots 0
    // and 1 on track 2 and slot 3 on track 4, the mask is 3 and slot 3 loses its present bit.
    std::uint32_t mask = (own.flags & present_ready) == present_ready ? 1u : 0u;
    for (std::uint8_t s = 1; s < link_slot_count; ++s) {
        link_station& other = stations[s];
        if ((other.flags & present_ready) != present_ready) continue;
        if (other.track == own.track)
            mask |= bit(s);
        else
            other.flags &= static_cast<std::uint8_t>(~station_flag::present);
    }
    race_globals.race_station_mask = mask;
    // Stations that are present but have not begun to join don't stop the mask from being built,
    // yet they keep this at 0.
    flow.all_stations_ready = (joining == 0 && present == 0) ? 1 : 0;
}

// Stores a station's car choice and checks whether everybody racing has chosen. As with the track
// choice, the state changes even when the rest of the message comes too late to be used.
void ostrel_link::run_car_chosen(std::uint8_t slot, const link_command_pairs& p) {
    set_station_state(slot, station_state::set);
    if (flow.roster_sync_state == 2 || flow.roster_sync_state == 3) return;
    link_station& st = stations[slot];
    // A station that was not put in the race mask during track select can't enter now, so its
    // present bit goes too.
    if (!in_race_mask(slot)) {
        st.flags &= static_cast<std::uint8_t>(~station_flag::present);
        return;
    }
    if (game_mode() != mode_car_select) return;
    st.car = static_cast<std::uint8_t>(p.value(1));
    const std::uint32_t flags = p.value(2);
    st.flags = static_cast<std::uint8_t>(flags | station_flag::present | station_flag::car_chosen);
    st.option_a = static_cast<std::uint8_t>(p.value(3));
    st.option_b = static_cast<std::uint8_t>(p.value(4));
    // The sixth pair is optional; a message without it sets the option to 0 and does not keep an
    // old value.
    st.option_c = p.count >= 6 ? static_cast<std::uint8_t>(p.value(5)) : 0;
    if (flags & station_flag::solo) {
        if (slot == 0)
            clear_present_of_others();
        else
            st.flags &= static_cast<std::uint8_t>(~station_flag::present);
    }
    const link_station& own = stations[0];
    // An AND over all present stations on this track, so car_chosen survives only if each of them
    // has it. Own flags 0xB0 give 0x30, another's 0xA0 gives 0x20, and the result 0x20 lacks it.
    // Without a present bit of its own this cabinet starts from 0x7C and holds nobody up.
    std::uint8_t f = (own.flags & station_flag::present) ? (own.flags & 0x7C) : 0x7C;
    for (std::uint8_t s = 1; s < link_slot_count; ++s) {
        link_station& other = stations[s];
        if (!(other.flags & station_flag::present)) continue;
        if (other.track == own.track)
            f = static_cast<std::uint8_t>(f & other.flags & 0x7C);
        else
            other.flags &= static_cast<std::uint8_t>(~station_flag::present);
    }
    // Set once, so repeated messages don't push back the moment at which all were ready.
    if ((f & station_flag::car_chosen) && flow.all_ready_time == 0) flow.all_ready_time = now();
}

void ostrel_link::run_roster(std::uint8_t slot, const link_command_pairs& p, bool with_car) {
    // Both kinds of roster share this path, each with its own sync state. 0 and 3 ignore rosters,
    // 1 waits for the first one, and 2 has received one.
    std::uint8_t& sync = with_car ? flow.roster_sync_state : flow.select_sync_state;
    if (!with_car && game_mode() == mode_attract) set_station_state(slot, station_state::set);
    if (sync == 0 || sync == 3) return;
    station_roster_entry& entry = station_roster[slot];
    if (slot != 0 &&
        (p.value(1) != static_cast<std::uint32_t>(race_globals.selected_track.load()) || !in_race_mask(slot))) {
        // A station on another track or outside the race mask has its entry emptied. In the car
        // roster its claimed number is kept, since set_group_address may still need it.
        if (with_car) {
            entry.present_mask = 0;
            entry.race_mask = 0;
            entry.time = 0;
            entry.serial = 0;
        } else {
            entry = station_roster_entry{};
        }
        return;
    }
    // Advanced before the serials are compared, so a roster that is then turned away still ends
    // the wait for a first one.
    if (sync == 1) sync = 2;
    const std::uint32_t serial = p.value(3);
    // Only a roster of this cabinet's own serial is stored. With serial 5 here, a 6 raises
    // roster_newer_seen and stores nothing, and a 4 is ignored.
    if (serial > station_roster[0].serial) {
        flow.roster_newer_seen = 1;
        return;
    }
    if (serial < station_roster[0].serial) return;
    entry.present_mask = p.value(2);
    entry.race_mask = p.value(4);
    entry.time = now();
    entry.serial = serial;
    if (!with_car) {
        // The sixth pair differs between the two kinds: the claimed station number here, the car
        // in the roster with a car.
        entry.claimed_station_number = p.value(5);
        return;
    }
    // The roster repeats the whole car choice, so a station whose car_chosen message was lost
    // still ends up with its car, options and flags.
    link_station& st = stations[slot];
    st.car = static_cast<std::uint8_t>(p.value(5));
    st.flags = static_cast<std::uint8_t>(p.value(6) | station_flag::present | station_flag::car_chosen);
    st.option_a = static_cast<std::uint8_t>(p.value(7));
    st.option_b = static_cast<std::uint8_t>(p.value(8));
    st.option_c = static_cast<std::uint8_t>(p.value(9));
}

// Accepts one race set-up, and only from a station in the race mask, for the same track and while
// this cabinet's own set-up is built but not yet prepared. Later copies change nothing until
// race_setup_received is cleared.
void ostrel_link::run_race_setup(std::uint8_t slot, const link_command_pairs& p) {
    if (flow.race_setup_received != 0 || race_globals.demo_race_active.load() != 0 || !in_race_mask(slot)) return;
    if (flow.link_join_state.load() != 1) return;
    if (p.value(1) != static_cast<std::uint32_t>(race_globals.selected_track.load())) return;
    if (!mode_is(game_mode(), {mode_car_select, mode_race_loading, mode_countdown})) return;
    set_group_address();
    const std::uint32_t options = p.value(3);
    flow.race_option_flag = options & 1;
    for (std::uint8_t s = 0; s < link_slot_count; ++s) {
        // Four bits per slot, slot 0 lowest, in both words. Car sources of 0xFEDCBA98 give slot s
        // the source 8 + s, so each car is driven by its own cabinet.
        const auto source = static_cast<std::uint8_t>((p.value(4) >> (4 * s)) & 15);
        stations[s].car_source = source;
        stations[s].grid_position = static_cast<std::uint8_t>((p.value(5) >> (4 * s)) & 15);
        // The low byte of the options becomes the flags of a car with source 0. Bit 7, which
        // send_race_setup_when_due requires in what it sends, falls on the present flag.
        if (source == 0) stations[s].flags = static_cast<std::uint8_t>(options);
    }
    // Set last, when all sources and positions are in place.
    flow.race_setup_received = 1;
}

std::int32_t ostrel_link::handle_link_ack(link_frame_view frame) {
    const auto slot = message_field<std::uint16_t>(frame, link::ack_slot_at);
    const auto sequence = message_field<std::uint32_t>(frame, link::ack_sequence_at);
    // The heard bits cover the eight slots; another slot number is only
    // looked up in the resend table.
    if (slot < link_slot_count) refresh(static_cast<std::uint8_t>(slot));
    // The low four bits pick the table entry, and the next eight must be 0 for the number to
    // belong to the table: 0x1003 acknowledges entry 3, 0x1013 is ignored.
    if (sequence & 0xFF0) return 0;
    resend_entry& e = resend_table[sequence & 15];
    // 255 acknowledges for all stations at once; a lower slot clears just its own bit.
    if (slot == 255)
        e.pending_slots = 0;
    else if (slot < 32)
        e.pending_slots &= ~(1u << slot);
    // With nobody left to wait for, the entry is emptied and can be used again.
    if (e.pending_slots == 0) e = resend_entry{};
    return 0;
}

// Events for an index past the object table, or arriving before an object table is set, are
// dropped with 0, so the link does not see them as errors.
std::int32_t ostrel_link::handle_link_object_event(link_frame_view frame) {
    const auto key = message_field<std::uint16_t>(frame, 18);
    if ((key & car_state_field::world_object_bit) == 0 || objects_ == nullptr) return 0;
    const std::size_t index = key & 0x7FFF;
    if (index >= objects_->object_capacity()) return 0;
    objects_->fire_object_event(index, message_field<std::uint32_t>(frame, 24));
    return 0;
}

std::int32_t ostrel_link::handle_link_car_state(link_frame_view frame) {
    remote_car_record received;
    std::uint16_t key = 0;
    // The mirrored-track setting goes into the parser, so the values in the record already suit
    // the track as it is driven here.
    if (!read_car_state_message(frame, race_globals.mirrored_track.load() != 0, key, received)) return link_parse_refused;
    if (key & car_state_field::world_object_bit) {
        const std::size_t index = key & 0x7FFF;
        if (objects_ == nullptr || index >= objects_->object_capacity()) return 0;
        world_object_link_state state;
        state.position = received.position;
        state.velocity = received.velocity;
        // World objects travel in the car record, with some fields put to other use: angular
        // velocity carries the extra vector, damage and the control word the two values.
        state.extra = received.angular_velocity;
        state.value_a = static_cast<std::uint16_t>(received.damage);
        state.value_b = static_cast<std::uint16_t>(received.control_word);
        state.rotation = matrix_from_quaternion(received.orientation);
        objects_->apply_object_state(index, state);
        return 0;
    }
    // A car marked as a drone ignores states from the link.
    if (car_states[key].drone_flag != 0) return 0;
    copy_remote_car_fields(remote_cars[key], received);
    // The release store follows the copy and pairs with the acquire load in take_remote_cars, so a
    // reader that sees the flag also sees the fields.
    remote_cars[key].fresh.store(1, std::memory_order_release);
    return 0;
}

// ---- Simulation thread ----------------------------------------------------

void ostrel_link::publish_cabinet_status(const ostrel_status_exchange& status) {
    // Turns the status blocks into per-slot atomics that the main thread can read without a lock.
    // The reported values are stored even for a silent slot, while the two masks tell which slots
    // count.
    std::uint8_t track_select = 0;
    std::uint8_t fresh = 0;
    for (std::size_t s = 0; s < link_slot_count; ++s) {
        const ostrel_station_status& entry = status.stations[s];
        const std::uint8_t* block = entry.status.data();
        const auto mode = load_le<std::uint16_t>(block + status_block::game_mode_at);
        const auto slot_bit = static_cast<std::uint8_t>(bit(static_cast<std::uint8_t>(s)));
        // A countdown of 0 means the entry has expired. Its last mode is then ignored, so a
        // station that left during track select no longer holds joining open.
        if (entry.countdown_ms != 0) {
            fresh = static_cast<std::uint8_t>(fresh | slot_bit);
            if (mode == mode_track_select) track_select = static_cast<std::uint8_t>(track_select | slot_bit);
        }
        reported_mode_[s].store(mode);
        reported_seed_[s].store(load_le<std::uint32_t>(block + status_block::race_seed_at));
        reported_track_[s].store(block[status_block::track_at]);
        reported_flags_[s].store(block[status_block::flags_at]);
        // The end of the peer's timer moved to this cabinet's clock: start 100000, duration 30000
        // and offset 2000 give 128000. The countdown_sync command reads it.
        const auto start = load_le<std::int64_t>(block + status_block::timer_start_at);
        const auto duration = load_le<std::int64_t>(block + status_block::timer_duration_at);
        // A peer's words can be anything: the sum is held to the 64-bit range.
        reported_timer_end_[s].store(saturating_sub(saturating_add(start, duration), entry.clock_offset));
    }
    // Each mask is gathered in a local and stored once, so a reader never sees it half built.
    fresh_entries_.store(fresh);
    track_select_entries_.store(track_select);
}

// Meant to be called repeatedly; it sends the set-up once, from the cabinet that built it. The
// acquire load comes first, because the set-up words may be read only after the state has been
// seen as 1.
void ostrel_link::send_race_setup_when_due() {
    if (flow.link_join_state.load(std::memory_order_acquire) != 1) return;
    if ((flow.race_options & race_options_built) == 0 || race_globals.link_race_setup_flag.load() != 0) return;
    send_link_command(link_command::race_setup,
                      {{link_tag::slot, 0},
                       {link_tag::track, static_cast<std::uint32_t>(race_globals.selected_track.load())},
                       {link_tag::countdown, static_cast<std::uint32_t>(race_globals.countdown_seconds.load())},
                       {link_tag::word, flow.race_options},
                       {link_tag::car_sources, flow.race_car_sources},
                       {link_tag::grid_positions, flow.race_grid_positions}});
    // Stops the next call from sending again until the flag is cleared for another race.
    race_globals.link_race_setup_flag = 1;
}

// Copies newly arrived car states into the cars the simulation shows and prepares the turn toward
// their new orientation.
void ostrel_link::take_remote_cars(bool race_running) {
    if (!race_running) {
        // Between races, waiting records are thrown away and each car counts as not started, so
        // the next race does not begin by blending from an old orientation.
        for (remote_car_record& r : remote_cars) r.fresh.store(0);
        snapshot_started_.fill(false);
        return;
    }
    for (std::size_t i = 1; i < link_slot_count; ++i) {
        remote_car_record& r = remote_cars[i];
        car_state& car = car_states[i];
        // A skipped record stays fresh, so it is taken later if the car joins the race in the
        // meantime.
        if (r.fresh.load(std::memory_order_acquire) == 0 || car.joined == 0 || car.drone_flag != 0) continue;
        car.snapshot_time = r.time_stamp;
        car.snapshot_rate = r.rate;
        car.snapshot_position = r.position;
        car.snapshot_velocity = r.velocity;
        car.snapshot_accel = r.acceleration;
        car.snapshot_ang_vel = r.angular_velocity;
        car.snapshot_engine_torque = r.engine_torque;
        car.snapshot_tachometer = r.tachometer;
        car.snapshot_steer_angle = r.steer_angle;
        car.snapshot_wheel_spin = r.wheel_spin;
        car.view_compression = r.compression;
        car.snapshot_compression_neg = r.compression_neg;
        car.snapshot_compression_rate = r.compression_rate;
        car.control_word = r.control_word;
        car.snapshot_damage = r.damage;
        car.link_progress = {r.checkpoint, static_cast<std::uint8_t>(r.lap), static_cast<std::uint8_t>(r.lap_wrap)};
        // The first state of a race has nothing to blend from: the orientation is set directly,
        // with a zero delta and a single step.
        if (!snapshot_started_[i]) {
            car.snapshot_orientation = matrix_from_quaternion(r.orientation);
            car.view_orientation = car.snapshot_orientation;
            car.snapshot_quaternion = r.orientation;
            car.delta_quaternion = {};
            car.delta_steps = 1;
        } else {
            // Blend toward the new orientation over the next 30 steps.
            const quaternion target = nearer_quaternion(car.snapshot_quaternion, r.orientation);
            // Each component moves by a thirtieth of the way: from 0.70 to 0.76 is 0.002 per step.
            // The nearer form of the target is used because a quaternion and its negative are the
            // same rotation, and blending to the far one would turn the car the long way round.
            for (std::size_t k = 0; k < 4; ++k)
                car.delta_quaternion[k] = (target[k] - car.snapshot_quaternion[k]) / 30.0f;
            car.delta_steps = 30;
        }
        const remote_car_status status = unpack_remote_car_status(r.control_word);
        // Bits 0..3 hold the car type and bits 4..6 its setup, so a word ending in 0x35 is type 5
        // with setup 3.
        car.car_type = static_cast<std::int16_t>(r.control_word & 15);
        car.car_setup = static_cast<std::int16_t>((r.control_word >> 4) & 7);
        car.collisions_on = status.flag_a ? 1 : 0;
        car.respawning = status.flag_b ? 1 : 0;
        // Wheel 0's surface sits highest in the word.
        for (std::size_t w = 0; w < 4; ++w) car.surface_kind[w] = status.wheel[3 - w];
        // Cleared after the last field is copied, so the same record is not applied again on the
        // next call.
        r.fresh.store(0);
        snapshot_started_[i] = true;
    }
}

}  // namespace tvl
