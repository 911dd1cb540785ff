/*
 * Holds a cabinet before a race until the stations agree on who takes part, then moves it on to
 * loading. Each pass of run_race_start_state copies the link records into the race-start memory,
 * follows the other stations, works out the mask of racing slots and judges readiness, all against
 * one state timer. When the wait ends, apply_race_set must accept the master's race set before the
 * state changes and the files are requested. Slots are this cabinet's own view, with itself as
 * slot 0; station numbers mean the same on all cabinets, and two tables in the memory convert
 * between them.
 */
#include "games/vennix/flow/race_start_state.h"

#include <algorithm>
#include <string>
#include <vector>

#include "assets/object_tree.h"
#include "assets/upload/async_asset_loader.h"
#include "audio/vennix/vennix_sound_layer.h"
#include "base/data_folder_names.h"
#include "games/vennix/flow/car_model_sets.h"
#include "games/vennix/flow/front_end_helpers.h"
#include "games/vennix/flow/front_end_services.h"
#include "games/vennix/flow/race_assets.h"
#include "games/vennix/flow/race_load_services.h"
#include "games/vennix/flow/screen_feed.h"
#include "games/vennix/flow/screen_models.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/players/player_data.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/race/track_progress.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::int64_t watch_restart_ms = 10000;
constexpr std::int64_t watch_low_ms = 5000;
constexpr std::int64_t abort_window_ms = 10000;
constexpr std::int64_t ready_wait_ms = 500;
constexpr std::int64_t stray_recheck_ms = 1000;
constexpr std::int64_t lamp_step_ms = 50;
constexpr std::int64_t load_timer_ms = 35000;
constexpr std::int32_t no_countdown = 100;
constexpr std::int32_t full_link_cue = 0x101E;
constexpr std::int32_t race_load_cue = 0x100F;
constexpr std::uint64_t blink_lamp = 0x200;
constexpr std::uint64_t radio_lamps = 0x2E0;
constexpr std::uint64_t race_lamps = 0x3E0 | (std::uint64_t{1} << 32);
constexpr std::array<std::uint64_t, 8> lamp_chase{0x20, 0x40, 0x80, 0x100, 0x100, 0x80, 0x40, 0x20};
constexpr std::uint32_t all_slots = 0xFF;
constexpr std::int32_t start_pictures = 1;

bool in_selection(std::uint16_t state) { return state == 4 || state == 6 || state == 16; }
bool late_join_state(std::uint16_t state) {
    return state == 7 || state == 8 || state == 12 || state == 13 || state == 14;
}
bool has(std::uint16_t flags, std::uint16_t bit) { return (flags & bit) != 0; }

// The link records' fields copied into the race start's view of the stations.
void take_link_fields(vennix_flow& flow) {
    race_start_memory& rs = flow.state.race_start;
    auto& records = flow.link->station_records();
    // The copy gives the later steps of a pass one set of values, whatever the link writes
    // meanwhile; the loop stops at the shorter of the two lists.
    for (std::size_t s = 0; s < rs.stations.size() && s < records.size(); ++s) {
        const vennix_station_status& r = records[s];
        race_start_station& st = rs.stations[s];
        st.joined = static_cast<std::int32_t>(r.present.load());
        st.game_state = r.game_state.load();
        st.flags = r.flags.load();
        st.status_word = r.status_word.load();
        st.track = r.chosen_track.load();
        st.car_type = r.chosen_car.load();
        st.car_colour = r.paint.load();
        st.clock_offset = r.clock_offset;
    }
    // The cabinet itself is reached without delay.
    race_start_station& own = rs.stations[0];
    const std::uint8_t own_number = rs.slot_station_number[0] & 7;
    // 1 stands for not measured, and apply_race_set waits on such a latency, so the own entry has
    // to become 0 or a master would never start.
    if (own.latency_ms[own_number] == 1) own.latency_ms[own_number] = 0;
    // State and track come from the game's globals, replacing what was just copied from the own
    // record.
    own.game_state = race_globals.game_mode.load();
    own.track = static_cast<std::int8_t>(race_globals.selected_track.load());
    // What this cabinet has skipped of its wait (abort presses add to it).
    own.skip_ms = static_cast<std::int8_t>(std::min<std::uint8_t>(race_globals.timer.skip_ms.load(), 127));
}

// What the pass changed of this cabinet's own station goes out in its record.
void publish_own_fields(vennix_flow& flow) {
    const race_start_station& own = flow.state.race_start.stations[0];
    vennix_station_status& record = flow.link->own_record();
    record.flags = own.flags;
    record.status_word = static_cast<std::uint16_t>(own.status_word);
}

// Pushes the wheel back towards the middle, with the steering rate as damping. Position 800 at
// rest gives -50, then -50/127, about -0.39; the clamp at 80 limits the force to about 0.63. A
// mirrored track turns the sign round.
void centre_wheel(vennix_flow& flow) {
    const float shifted = static_cast<float>(-static_cast<std::int32_t>(flow.inputs.steering_position) >> 4);
    float f = std::clamp(shifted - flow.inputs.steering_rate / 2048.0f, -80.0f, 80.0f);
    f = std::clamp(f / 127.0f, -1.0f, 1.0f);
    if (race_globals.mirrored_track.load() != 0) f = -f;
    flow.services->set_wheel_force(f);
}

void run_lamp_chase(vennix_flow& flow) {
    race_start_memory& rs = flow.state.race_start;
    if (flow.inputs.is_held(vennix_control::radio)) flow.services->set_lamp_bits(radio_lamps, false);
    // A next time of 0 means the chase has not run yet, so its first step is taken at once.
    if (rs.lamp_next_ms != 0 && flow.now_ms < rs.lamp_next_ms) return;
    // The old lamp goes off before the new one goes on; where the table repeats a lamp, the
    // reverse order would leave it dark.
    flow.services->set_lamp_bits(lamp_chase[static_cast<std::size_t>(rs.lamp_step)], false);
    rs.lamp_step = (rs.lamp_step + 1) & 7;
    flow.services->set_lamp_bits(lamp_chase[static_cast<std::size_t>(rs.lamp_step)], true);
    rs.lamp_next_ms = flow.now_ms + lamp_step_ms;
}

// Keeps the wait open for stations that are still on their way, and shares the skipped time among
// those waiting for the same track.
void watch_stations(vennix_flow& flow) {
    race_start_memory& rs = flow.state.race_start;
    const std::int16_t track = race_globals.selected_track.load();
    std::int32_t largest_skip = std::max<std::int32_t>(rs.stations[0].skip_ms, 0);
    bool committed = false;
    std::uint16_t sum = 0;
    for (std::size_t s = 1; s < 8; ++s) {
        const race_start_station& st = rs.stations[s];
        if (st.joined == 0) {
            // With -1 kept for an absent station, its return counts as a change of state and
            // restarts the timer.
            rs.previous_state[s] = -1;
            continue;
        }
        sum = static_cast<std::uint16_t>(sum + st.selection_counter);
        const auto state = static_cast<std::int16_t>(st.game_state);
        if (state == 4 || state == 6) {
            // The timer is topped up to 10 s whenever it drops below 5 s, so it can't run out
            // while a station stays in state 4 or 6. A station in state 16 restarts it just once,
            // on arrival.
            if (state != rs.previous_state[s] || state_time_left(flow) < watch_low_ms) set_state_timer(flow, watch_restart_ms);
            if (st.track == track && has(st.flags, start_flag::committed)) committed = true;
        } else if (state == 16 && st.track == track) {
            if (rs.previous_state[s] != 16) set_state_timer(flow, watch_restart_ms);
            largest_skip = std::max<std::int32_t>(largest_skip, st.skip_ms);
        }
        rs.previous_state[s] = state;
    }
    rs.previous_state[0] = -1;
    // The largest skip among the waiting stations is adopted, so an abort press on one cabinet
    // shortens the wait on the others. It is left alone while a committed station on this track is
    // still in state 4 or 6.
    if (!committed) race_globals.timer.skip_ms = static_cast<std::uint8_t>(std::clamp(largest_skip, 0, 255));
    // A growing sum means that somebody is still making choices; a falling one, as when a station
    // leaves, restarts nothing.
    if (sum > rs.last_selection_sum) set_state_timer(flow, watch_restart_ms);
    rs.last_selection_sum = sum;
}

void count_stations(race_start_memory& rs) {
    rs.idle = rs.selecting = rs.idle_or_selecting = rs.choosing_track = 0;
    // A solo cabinet leaves all four counts at 0, so nobody else can hold up its start.
    if (has(rs.stations[0].flags, start_flag::solo)) return;
    const std::int16_t track = race_globals.selected_track.load();
    for (std::size_t s = 1; s < 8; ++s) {
        const race_start_station& st = rs.stations[s];
        if (st.joined == 0) continue;
        const std::uint16_t state = st.game_state;
        const bool free = (st.flags & (start_flag::solo | start_flag::ready)) == 0;
        const bool idle = state == 0 || state == 10 || state == 11;
        if (idle) ++rs.idle;
        if ((state == 4 || state == 15) && free) ++rs.selecting;
        if (idle || state == 15 || (state == 4 && free)) ++rs.idle_or_selecting;
        if (state == 6 && st.track == track) {
            ++rs.choosing_track;
            if (has(st.flags, start_flag::committed)) --rs.choosing_track;
        }
    }
    // Stations still selecting count as choosing too. One free station in state 4 and one
    // uncommitted in state 6 on this track give selecting 1 and choosing_track 2.
    rs.choosing_track += rs.selecting;
}

// What the race-start screen shows of the stations: how many still choose
// this race's track, whether one apart from it still chooses (its banner and
// the countdown wait), and how many idle machines could join.
void publish_start_counters(const race_start_memory& rs) {
    screen_feed.choosing_count = rs.choosing_track;
    screen_feed.waiting = rs.others_choosing ? 1 : 0;
    screen_feed.available_count = rs.idle;
}

void check_readiness(vennix_flow& flow) {
    race_start_memory& rs = flow.state.race_start;
    rs.timer_expired = state_time_left(flow) <= 0;
    std::int32_t stray = 0;
    bool blocked = false;
    const race_start_station& own = rs.stations[0];
    for (std::size_t s = 1; s < 8; ++s) {
        const race_start_station& st = rs.stations[s];
        if (st.joined != 0 || st.track == own.track || has(st.flags, start_flag::solo)) continue;
        ++stray;
        if (st.game_state == 6 && !has(st.flags, start_flag::committed)) blocked = true;
    }
    rs.others_choosing = blocked;
    if (blocked || rs.choosing_track != 0) {
        // No real count equals -1, so the first pass after the hold restarts the stable time.
        rs.stray_count = -1;
        rs.all_ready = false;
        return;
    }
    // A new stamp, on a changed count or once a second, puts the verdict off until the clock has
    // moved on by at least 1 ms. Until then all_ready keeps its last value.
    if (flow.now_ms - rs.last_check_ms > stray_recheck_ms || stray != rs.stray_count) {
        rs.stray_count = stray;
        rs.last_check_ms = flow.now_ms;
        rs.stable_since_ms = flow.now_ms;
    }
    if (flow.now_ms - rs.stable_since_ms < 1) return;
    compute_race_mask(rs, race_globals.solo_race.load() != 0);
    const std::uint32_t mask = race_globals.race_station_mask.load();
    bool ready = true;
    for (std::size_t s = 0; s < 8; ++s) {
        const race_start_station& st = rs.stations[s];
        const bool racing = (mask >> s) & 1u;
        const bool waiting = st.joined != 0 && st.game_state == 4;
        // A joined station in state 4 must be ready too, even though it may not be in the mask
        // yet.
        if ((racing || waiting) && !has(st.flags, start_flag::ready)) ready = false;
    }
    rs.all_ready = ready;
}

// The station-number set of the slots of a mask.
std::uint8_t station_set_of(const race_start_memory& rs, std::uint32_t mask) {
    std::uint8_t set = 0;
    for (std::size_t s = 0; s < 8; ++s)
        if ((mask >> s) & 1u) set = static_cast<std::uint8_t>(set | (1u << (rs.slot_station_number[s] & 7)));
    return set;
}

// Turns a set that came from another cabinet into this cabinet's slots; station_set_of goes the
// other way. With slot 0 as station 3 and slot 1 as station 0, mask 3 gives set 9, and set 9 gives
// mask 3 again.
std::uint32_t mask_of_set(const race_start_memory& rs, std::uint8_t set) {
    std::uint32_t mask = 0;
    for (std::size_t n = 0; n < 8; ++n)
        if ((set >> n) & 1u) mask |= 1u << (rs.station_slot_of[n] & 7);
    return mask;
}

}  // namespace

void compute_race_mask(race_start_memory& rs, bool solo_race) {
    // The stored mask is the starting point: a joined station that meets neither test below keeps
    // the bit it had.
    std::uint32_t mask = race_globals.race_station_mask.load();
    const race_start_station& own = rs.stations[0];
    if (has(own.flags, start_flag::solo)) {
        mask = 1;
    } else {
        for (std::size_t s = 0; s < 8; ++s) {
            const race_start_station& st = rs.stations[s];
            const std::uint32_t bit = 1u << s;
            if (st.joined == 0 || (s > 0 && has(st.flags, start_flag::solo))) {
                mask &= ~bit;
            } else if (s == 0 || ((in_selection(st.game_state) || (st.late_join != 0 && late_join_state(st.game_state))) &&
                                  st.track == own.track)) {
                mask |= bit;
            }
        }
    }
    mask &= all_slots;
    if (mask == 0) {
        // With nobody left the cabinet races alone and is its own master.
        mask = 1;
        rs.race_master_slot = 0;
    } else if (!solo_race) {
        // The table is in order of station number, so the first racing slot found is the lowest
        // number. Cabinets with the same race set therefore name the same master, though its slot
        // differs between them.
        for (std::uint8_t slot : rs.station_slot_of) {
            if ((mask >> (slot & 7)) & 1u) {
                rs.race_master_slot = slot & 7;
                break;
            }
        }
    }
    race_globals.race_station_mask = mask;
}

// Packs the grid into two halves of eight nibbles, one for each station number. The low half holds
// a car source, with 8 added for a racing station; the high half holds the grid position. With
// numbers equal to slots, mask 3 and no shared grid, the low half starts 8, 9 and slot 1 takes
// position 0, slot 0 position 1.
std::uint64_t build_grid_word(const race_start_memory& rs, std::uint32_t mask, bool shared_grid) {
    std::vector<std::size_t> racing;
    std::vector<std::size_t> others;
    for (std::size_t s = 0; s < 8; ++s) ((mask >> s) & 1u ? racing : others).push_back(s);
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    const auto put = [&](std::uint64_t& word, std::size_t slot, std::uint64_t nibble) {
        const unsigned at = 4u * (rs.slot_station_number[slot] & 7u);
        word = (word & ~(std::uint64_t{0xF} << at)) | ((nibble & 0xF) << at);
    };
    for (std::size_t s : racing) put(low, s, (rs.slot_station_number[s] & 7u) + 8u);
    for (std::size_t k = 0; k < others.size(); ++k) {
        const std::size_t s = others[k];
        // The slots that do not race are dealt out to the racing ones in turn: with 0 and 1
        // racing, slot 2 follows 0, slot 3 follows 1 and slot 4 follows 0. The empty test prevents
        // a remainder by zero.
        const std::size_t followed = racing.empty() ? s : racing[k % racing.size()];
        put(low, s, shared_grid ? (rs.slot_station_number[followed] & 7u) : (rs.slot_station_number[s] & 7u));
    }
    // Within a list the last slot takes its first position, the rest follow
    // in ascending order.
    const auto place = [&](const std::vector<std::size_t>& list, std::uint64_t first) {
        if (list.empty()) return;
        put(high, list.back(), first);
        for (std::size_t k = 0; k + 1 < list.size(); ++k) put(high, list[k], first + 1 + k);
    };
    if (shared_grid) {
        // The slots that do not race take the first positions and the racing ones come behind:
        // with two racing, positions 0 to 5, then 6 and 7.
        place(others, 0);
        place(racing, others.size());
    } else {
        place(racing, 0);
    }
    return (high << 32) | low;
}

namespace {

// Steps taken once per race: the race set and grid agreed with the master,
// the start timed, the grid table and the clocks set. False to wait.
bool apply_race_set(vennix_flow& flow) {
    race_start_memory& rs = flow.state.race_start;
    race_start_station& own = rs.stations[0];
    // Worked out again because the solo choice can be made after the pass's first computation.
    compute_race_mask(rs, race_globals.solo_race.load() != 0);
    std::uint32_t mask = race_globals.race_station_mask.load();
    const std::size_t master = rs.race_master_slot & 7u;
    if (flow.race_loads != nullptr) flow.race_loads->set_link_group(rs.stations[master].group_digit);
    race_globals.countdown_seconds = no_countdown;
    own.status_word = 0;
    const std::uint8_t set = station_set_of(rs, mask);
    // The master's part, done only when the set differs from the one announced last. A flag
    // outside the own bits survives only if all the racing stations have it, except `committed`,
    // which is always set.
    if (master == 0 && own.race_set != set) {
        std::uint16_t combined = static_cast<std::uint16_t>(own.flags & ~std::uint16_t{1});
        std::size_t racing = 0;
        for (std::size_t s = 1; s < 8; ++s) {
            if (((mask >> s) & 1u) == 0) continue;
            combined &= rs.stations[s].flags;
            ++racing;
        }
        racing += mask & 1u;
        own.flags = static_cast<std::uint16_t>((own.flags & start_flag::own_bits) | combined | start_flag::committed);
        race_globals.solo_race = racing == 1 ? 1 : 0;
        own.grid_word = build_grid_word(rs, mask, has(own.flags, start_flag::drones));
        own.race_set = set;
        own.master_number = rs.slot_station_number[0];
    }

    // The master's announcement.
    const race_start_station& m = rs.stations[master];
    // Waits until the master has announced a set, and until the number it gives leads back to the
    // master's slot.
    if (m.race_set == 0 || m.master_number >= 8 || rs.station_slot_of[m.master_number] != master) return false;
    // Where the two views differ the master's set wins. A cabinet that is not in it does not
    // start, and tries again on the next pass.
    if (m.race_set != set) {
        mask = mask_of_set(rs, m.race_set);
        race_globals.race_station_mask = mask;
        if ((mask & 1u) == 0) return false;
    }
    own.race_set = m.race_set;
    own.flags = static_cast<std::uint16_t>((own.flags & start_flag::own_bits) | (m.flags & ~start_flag::own_bits));
    own.grid_word = m.grid_word;

    // Start timing.
    const std::uint8_t own_number = rs.slot_station_number[0] & 7;
    if (master == 0) {
        std::int32_t largest = 0;
        for (std::size_t s = 0; s < 8; ++s) {
            if (((mask >> s) & 1u) == 0) continue;
            const std::int16_t latency = own.latency_ms[rs.slot_station_number[s] & 7];
            // One unmeasured latency among the racing stations holds the start, since the largest
            // would not be known.
            if (latency == 1) return false;
            const std::uint16_t state = rs.stations[s].game_state;
            if (s != 0 && (state == 6 || state == 7) && rs.stations[s].race_set != own.race_set) return false;
            largest = std::max<std::int32_t>(largest, latency);
        }
        rs.start_timing_master = true;
        // The time left is cut to twice the largest latency, 80 ms for 40 ms, and never
        // lengthened.
        if (2 * largest < state_time_left(flow)) set_state_timer(flow, 2 * largest);
    } else {
        rs.start_timing_master = false;
    }
    if (m.game_state == 6 || m.game_state == 7) {
        // The time until the master's start, on the master's clock; each skip takes off 1000 ms.
        // Start 20000 with two skips is 18000; at local 15000 with offset 1000 and no slack, 2000
        // ms remain. The cabinet goes ahead once no more than its latency to the master is left.
        const std::int64_t wait = std::max<std::int64_t>(
            0, m.start_time - 1000 * m.skip_ms - (flow.now_ms + m.clock_offset) + m.start_slack);
        if (wait > m.latency_ms[own_number]) return false;
    }

    // The grid.
    const bool drones = has(own.flags, start_flag::drones);
    for (std::size_t n = 0; n < 8; ++n) {
        const std::size_t slot = rs.station_slot_of[n] & 7u;
        // Undoes build_grid_word. A nibble of 11 is 8 + 3, station 3 driving from its own cabinet;
        // a plain 3 is a drone tied to station 3's slot, or nobody when the race has no drones.
        const auto c = static_cast<std::uint8_t>((m.grid_word >> (4 * n)) & 0xF);
        const auto g = static_cast<std::uint8_t>((m.grid_word >> (32 + 4 * n)) & 0xF);
        link_grid_entry& entry = vennix_race_setup.link_grid_table[slot];
        entry.grid_position = g;
        const std::uint8_t followed = rs.station_slot_of[c & 7] & 7u;
        entry.car_source = (c & 8) ? static_cast<std::uint8_t>(followed + car_source_own_cabinet)
                                   : (drones ? followed : car_source_nobody);
    }

    // The clocks.
    const std::int16_t latency = m.latency_ms[own_number] == 1 ? 0 : m.latency_ms[own_number];
    // Puts the game clock on the master's time, counted from its clock base. Milliseconds times
    // 100 are ticks of 10 us: 20 + 5000 + 300 - 1000 gives 4320 ms, or 432000 ticks.
    game_time().rebase_ticks_10us((latency + flow.now_ms + m.clock_offset - m.clock_base) * 100);
    // From here on the set stays as agreed: neither the readiness check nor this function runs
    // again during the visit.
    rs.race_load_started = true;
    return true;
}

void leave_to_loading(vennix_flow& flow) {
    race_start_memory& rs = flow.state.race_start;
    stop_keypad_tone(flow);
    const std::uint32_t mask = race_globals.race_station_mask.load();
    if (mask == all_slots) play_cue(flow, full_link_cue);
    flow.services->set_lamp_bits(race_lamps, false);
    flow.services->leds_off();
    rs.linked_race_flag = mask != 1;
    flow.services->set_wheel_force(0.0f);
    enter_state(flow, vennix_state::loading);
    rs.movie_release_pending = true;
    // The next pass in the start state then counts as a new visit and clears what this one left.
    rs.in_state = false;
}

void stop_front_end_music(vennix_flow& flow) {
    const auto lock = flow.services->lock_game();
    if (vennix_sound_layer* layer = flow.services->sound_layer())
        if (layer->music.music_playing()) layer->music.stop_music();
}

void request_race_load(vennix_flow& flow) {
    race_start_memory& rs = flow.state.race_start;
    set_state_timer(flow, load_timer_ms);
    // A time above 0 marks the request as made and keeps the caller from making another.
    rs.race_load_started_ms = flow.race_loads->session_ms();
    stop_front_end_music(flow);
    handle_keypad_sign_in(flow);
    flow.race_loads->load_track_paths();
    const std::int16_t track = race_globals.selected_track.load();
    load_race_track_files(flow, track);
    if (race_globals.demo_race_active.load() == 0) play_cue(flow, race_load_cue);

    object_tree& tree = scene_tree();
    tree.begin_draw_list_collection();
    std::vector<std::string> folders{"HUD"};
    flow.state.models.overlay_set = overlay_hud;
    flow.state.models.picture_set = start_pictures;
    resolve_message_pictures(flow, start_pictures);
    tree.draw_lists().collecting = 0;
    choose_car_model_sets(flow, [&](const std::string& name) {
        folders.push_back(name);
        // The size after the push is the folder's place counted from 1. HUD holds 1, so the first
        // set added here gets 2; reordering the list afterwards would break these indices.
        return static_cast<std::int32_t>(folders.size());
    });
    folders.push_back(track_data_name(track + 1));
    folders.push_back(reflect_set_name(track + 1));
    rs.race_asset_request = flow.race_loads->request_assets(std::move(folders), asset_request_flag::full_load);
}

}  // namespace

void run_race_start_state(vennix_flow& flow) {
    // Without the front end (its sign-in and view buttons) the state waits.
    if (flow.front == nullptr) return;
    race_start_memory& rs = flow.state.race_start;
    if (!rs.in_state) {
        // A new race: its set is agreed and its load requested afresh.
        rs.in_state = true;
        rs.race_load_started = false;
        rs.race_load_started_ms = -1.0;
        rs.all_ready = false;
        rs.others_choosing = false;
        rs.stray_count = -1;
        // Clearing the set makes a master announce again, even when the same stations race a
        // second time.
        rs.stations[0].race_set = 0;
    }
    take_link_fields(flow);
    race_start_station& own = rs.stations[0];
    const vennix_frame_inputs& in = flow.inputs;

    flow.front->advance_movie(front_movie::loading);
    centre_wheel(flow);
    run_lamp_chase(flow);
    flow.front->set_lamps(blink_lamp, blink_lamp);
    handle_keypad_sign_in(flow);
    if (race_globals.selected_track.load() < 0) {
        // With no track chosen the last one is used, or track 0 if none is remembered.
        const std::int16_t remembered = flow.state.selection.last_track;
        race_globals.selected_track = remembered > 0 ? remembered : 0;
    }
    if (flow.players != nullptr)
        flow.state.player_bests = flow.players->load_player_track_bests(
            static_cast<unsigned>(race_globals.selected_track.load()), !has(own.flags, start_flag::solo), 0.0);

    if (!has(own.flags, start_flag::solo)) watch_stations(flow);
    // The order matters: the counts come before the readiness check, which reads choosing_track,
    // and the screen's counters follow both.
    compute_race_mask(rs, race_globals.solo_race.load() != 0);
    count_stations(rs);
    if (!rs.race_load_started) check_readiness(flow);
    publish_start_counters(rs);

    // An abort press shortens the wait by one skip, but just in its last 10 s and while no station
    // is choosing.
    if (rs.choosing_track == 0 && state_time_left(flow) < abort_window_ms && in.was_pressed(vennix_control::abort))
        race_globals.timer.skip_ms = static_cast<std::uint8_t>(race_globals.timer.skip_ms.load() + 1);
    handle_view_buttons(flow, in);
    // Abort with reverse held leaves the linked race: the solo flag lets the cabinet pass the wait
    // below in this same pass, unless in trial mode.
    if (in.is_held(vennix_control::gear_reverse) && in.was_pressed(vennix_control::abort)) {
        own.flags |= start_flag::solo;
        race_globals.race_station_mask = 1;
    }
    // Once all are ready and nobody could still join, the rest of the wait is cut to 500 ms; the
    // last test keeps it from being extended.
    if (rs.all_ready && rs.idle == 0 && rs.selecting == 0 && rs.idle_or_selecting == 0 && rs.choosing_track == 0 &&
        state_time_left(flow) > ready_wait_ms)
        set_state_timer(flow, ready_wait_ms);

    const bool trial = vennix_race_setup.trial_mode;
    if (!(has(own.flags, start_flag::solo) && !trial)) {
        // Outside trial mode an expired timer is not enough: a station still selecting or choosing
        // holds the race back.
        const bool waiting = state_time_left(flow) >= 1 || (!trial && (rs.selecting != 0 || rs.choosing_track != 0));
        if (waiting) {
            // Each way out of the pass publishes first, so the other stations see this cabinet's
            // flags while it waits too.
            publish_own_fields(flow);
            return;
        }
    }
    if (!rs.race_load_started && !apply_race_set(flow)) {
        publish_own_fields(flow);
        return;
    }
    publish_own_fields(flow);
    leave_to_loading(flow);
    // Without the load services the state is still left, but nothing is requested.
    if (rs.race_load_started_ms <= 0.0 && flow.race_loads != nullptr) request_race_load(flow);
}

}  // namespace tvl
