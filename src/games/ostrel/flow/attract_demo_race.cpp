/*
 * Runs a race of drones as part of the attract sequence and keeps its failures from stopping the
 * program. The first call that asks for the race picks a track and camera slot, fills the link
 * stations and race globals, then loads, prepares and dresses the cars through a replaceable set
 * of step functions; that call and later ones each run one frame. Two flags in the attract state
 * steer this: prepared means a set-up was tried, loaded means there is a race to step. Prepared
 * without loaded marks a skipped race, which stays idle until the flags are cleared.
 */
#include "games/ostrel/flow/attract_demo_race.h"

#include <exception>
#include <span>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

#include "games/ostrel/cars/car_effects.h"
#include "games/ostrel/cars/car_models.h"
#include "games/ostrel/flow/ostrel_modes.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/flow/race_flow.h"
#include "games/ostrel/folders/folder_loading.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/race/race_bookkeeping.h"
#include "games/ostrel/race/race_lock.h"
#include "games/ostrel/race/race_participants.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/race/race_track.h"
#include "games/ostrel/race/race_view.h"
#include "games/ostrel/race/track_checkpoints.h"
#include "games/ostrel/sound/car_sounds.h"
#include "games/ostrel/sound/sound_output.h"
#include "runtime/car_state.h"
#include "runtime/game_clock.h"
#include "runtime/game_math.h"
#include "runtime/player_race_state.h"
#include "runtime/race_car_lists.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::int32_t demo_tracks = 7;
constexpr std::int16_t demo_view_slots = 8;
constexpr std::int64_t demo_tick_limit = 50'000'000;  // 500 s of 10-microsecond ticks
// Demo-race messages carry a group outside the formed groups (100..115), so
// every cabinet takes them.
constexpr std::uint32_t demo_group_offset = 200;
// The steps whose demo race runs without a picture over it keep their HUD.
constexpr std::int32_t demo_hud_steps[] = {21, 26};
// Slot 0 sits out (driven by its own cabinet, not present); slots 1..7 race
// as drones of this cabinet.
constexpr std::uint8_t demo_own_slot_source = 8;
constexpr std::uint8_t demo_drone_flags = 0x3B;
constexpr std::uint8_t demo_drone_source_here = 0;
constexpr std::uint8_t demo_music_kind_play = 2;
// The attract state counts tunes 0..6, and adding the first music number below gives 8..14. The
// attract mode code adds the same 8 by hand, so the two must change together.
constexpr std::uint8_t demo_attract_tunes = 7;
constexpr std::uint8_t demo_attract_music_first = 8;

bool demo_keeps_hud(std::int32_t step) {
    for (const std::int32_t s : demo_hud_steps)
        if (s == step) return true;
    return false;
}

// Grid places are one less than the slot, so slot 1 starts at 0 and slot 7 at 6. The own station
// gets no track or grid place, as it does not race.
void fill_demo_stations(ostrel_link& link, std::int32_t track) {
    link_station& own = link.stations[0];
    own.flags = 0;
    own.car_source = demo_own_slot_source;
    for (std::size_t slot = 1; slot < link_slot_count; ++slot) {
        link_station& s = link.stations[slot];
        s.track = static_cast<std::uint8_t>(track);
        s.grid_position = static_cast<std::uint8_t>(slot - 1);
        s.flags = demo_drone_flags;
        s.car_source = demo_drone_source_here;
    }
}

// Each cabinet gets a group of its own: station 3 goes into group 203.
void set_demo_group(ostrel_flow& flow) {
    if (flow.link == nullptr) return;
    const std::uint32_t claimed = flow.services->claimed_station_number();
    flow.link->stations.set_group_for_station(claimed, claimed + demo_group_offset);
}

// Walks the cars in car_states order and goes through participant_slot to reach the per-slot data,
// since the two orders need not agree. Cars with a slot out of range or not driven here are passed
// over.
void dress_demo_cars(ostrel_flow& flow) {
    const std::uint8_t count = race_globals.race_car_count.load();
    for (std::uint8_t k = 0; k < count && k < race_cars_used; ++k) {
        const std::int16_t slot = car_states[k].participant_slot;
        if (slot < 0 || static_cast<std::size_t>(slot) >= race_cars_used) continue;
        const auto s = static_cast<std::size_t>(slot);
        if (ostrel_race.driven_here[s] == 0) continue;
        // The flag makes the damage models a one-time job per slot, while the effects below are
        // updated on every call.
        if (ostrel_race.damage_models_applied[s] == 0) {
            apply_car_damage_models(slot, player_race_states[s].car_type, 1);
            ostrel_race.damage_models_applied[s] = 1;
        }
        ostrel_update_car_effects(slot, flow.now_ms);
    }
}

// A missing asset store or link counts as a failed load, so the caller skips the race instead of
// reaching load_race_data without them.
bool load_demo_race_data(ostrel_flow& flow, std::int32_t track, bool hud) {
    if (flow.assets == nullptr || flow.link == nullptr) return false;
    return load_race_data(flow, track, hud);
}

// The one place a demo race is dropped, whatever failed (its data, its
// preparation, a frame of it): a damaged track costs the attract its demo
// race, never the program. Logged once; what the set-up built is let go;
// the race is not tried again until the next attract screen; the attract
// moves on to its next step (the name entry over a race keeps its own
// timer and screen).
void skip_demo_race(ostrel_flow& flow, std::string_view reason, const demo_race_steps& steps) {
    attract_state& a = flow.state.attract;
    const std::int16_t track = race_globals.selected_track.load();
    spdlog::error("Ostrel: the demo race on track {:d} is skipped: {}", track, reason);
    // This pair of values stops the retry: run_attract_demo_race sees a set-up already tried and
    // no race to step, and returns false.
    a.demo_race_prepared = 1;
    a.demo_race_loaded = 0;
    a.last_skip = {track, std::string(reason), flow.now_ms};
    // This runs inside the handler of the first failure, often on a half-built race, so a second
    // exception from the clean-up is logged here and goes no further.
    try {
        steps.end(flow);
    } catch (const std::exception& e) {
        spdlog::error("Ostrel: the skipped demo race did not end cleanly: {}", e.what());
    } catch (...) {
        spdlog::error("Ostrel: the skipped demo race did not end cleanly");
    }
    race_globals.demo_race_active = 0;
    if (current_ostrel_mode() == ostrel_mode::attract && flow.state.name_entry.active == 0) set_mode_timer(flow, 0);
}

// Runs one of the demo race's steps; false (the race skipped) when it throws.
template <class step>
bool run_demo_step(ostrel_flow& flow, const demo_race_steps& steps, step&& body) {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        skip_demo_race(flow, e.what(), steps);
    } catch (...) {
        skip_demo_race(flow, "an unknown failure", steps);
    }
    return false;
}

void set_demo_race_up(ostrel_flow& flow, bool with_sound, std::int32_t requested, const demo_race_steps& steps) {
    attract_state& a = flow.state.attract;
    // Set before any work, so that a failed load is not started again on the next frame.
    a.demo_race_prepared = 1;
    a.demo_race_loaded = 0;
    race_globals.demo_race_active = 1;

    std::int32_t track = requested;
    if (requested < 0 || requested >= demo_tracks) {
        // The first turn starts at random. A draw of 0..6 less 1 gives -1..5, and next_demo_track
        // adds the 1 back, so a draw of 0 leads to track 0.
        if (a.last_demo_track == demo_track_unset)
            a.last_demo_track = static_cast<std::int16_t>(random_below(demo_tracks) - 1);
        track = next_demo_track(requested, a.last_demo_track);
        // Only a track chosen in turn is remembered; one named by the caller leaves the rotation
        // where it was.
        a.last_demo_track = static_cast<std::int16_t>(track);
    }
    race_globals.selected_track = static_cast<std::int16_t>(track);

    // Must come before build_race_car_lists below, which builds the car lists from these stations.
    if (flow.link != nullptr) fill_demo_stations(flow.link->stations, track);
    const std::int16_t view = next_demo_view_slot(ostrel_flags.local_player_slot.load());
    ostrel_flags.local_player_slot = view;
    race_globals.viewed_car = view;
    ostrel_choices.auto_transmission = 1;
    ostrel_view.auto_transmission = 1;
    race_globals.solo_race = 1;
    if (flow.link != nullptr) flow.link->stations.flow.race_option_flag = 1;
    set_demo_group(flow);
    advance_demo_race_ticks(game_time());

    {
        // The simulation thread may still step the last demo race's cars.
        const auto lock = lock_race_cars();
        ostrel_track.demo_start_checkpoint = -1;
        if (with_sound) update_sound_rates(0);
    }
    race_globals.demo_sound_enabled = with_sound ? a.music_setting : std::uint8_t{0};

    start_race_bookkeeping(flow.now_ms);
    if (flow.link != nullptr)
        build_race_car_lists(std::span<const link_station, link_slot_count>(flow.link->stations.stations));
    // Clears node indices left by an earlier race before the new one is loaded.
    for (std::size_t slot = 0; slot < race_cars_used; ++slot) player_race_states[slot].scene_node = -1;
    ostrel_race.paths_mirrored = 0;

    const bool hud = demo_keeps_hud(a.step);
    bool loaded = false;
    // A load can fail in two ways: by throwing, which run_demo_step has already turned into a
    // skip, or by returning false, which is not an exception and is therefore carried out in
    // loaded and skipped below.
    const bool set_up = run_demo_step(flow, steps, [&] {
        loaded = steps.load(flow, track, hud);
        if (!loaded) return;
        steps.prepare(flow, hud);
        steps.dress_cars(flow);
    });
    if (!set_up) return;
    if (!loaded) {
        skip_demo_race(flow, "its data folders did not load", steps);
        return;
    }
    ostrel_checkpoints.lap_start_ms = flow.now_ms;
    // Set last, so a frame is stepped only after load, prepare and dress_cars have all gone
    // through.
    a.demo_race_loaded = 1;
}

void end_attract_demo_race(ostrel_flow& flow, bool with_sound, const demo_race_steps& steps) {
    attract_state& a = flow.state.attract;
    // Cleared before the clean-up, so the next on call sets up a fresh race even when steps.end
    // throws.
    a.demo_race_prepared = 0;
    a.demo_race_loaded = 0;
    try {
        steps.end(flow);
    } catch (const std::exception& e) {
        spdlog::error("Ostrel: the demo race did not end cleanly: {}", e.what());
    }
    race_globals.demo_race_active = 0;
    if (!with_sound) return;
    ostrel_sound_output& sound = flow.services->sound();
    // The tune stop is a game sound: nothing while game sound is off.
    sound.stop_tune();
    // A pending restart timer will start the music itself, so the tune is left alone then.
    // Otherwise it moves on and wraps: after tune 6 comes 0, sent as music 8.
    if (a.music_on != 0 && flow.state.sound_timers.music_restart_ms == 0) {
        a.tune = static_cast<std::uint8_t>((a.tune + 1) % demo_attract_tunes);
        sound.music(demo_music_kind_play, static_cast<std::uint8_t>(a.tune + demo_attract_music_first));
    }
}

}  // namespace

// Built on the first call and kept for the whole run, so the reference stays valid as the default
// argument of run_attract_demo_race.
const demo_race_steps& race_flow_demo_steps() {
    static const demo_race_steps steps{
        load_demo_race_data,
        [](ostrel_flow& flow, bool hud) {
            prepare_race(flow, hud);
            update_race_view(0, 0, flow.now_ms);
        },
        dress_demo_cars,
        [](ostrel_flow& flow) { update_race(flow); },
        [](ostrel_flow& flow) { end_demo_race(flow); },
    };
    return steps;
}

std::int32_t next_demo_track(std::int32_t requested, std::int32_t last) {
    if (requested >= 0 && requested < demo_tracks) return requested;
    const std::int32_t next = last + 1;
    return next >= demo_tracks || next < 0 ? 0 : next;
}

std::int16_t next_demo_view_slot(std::int16_t current) {
    // Adding 8 keeps a negative remainder in range: -3 gives (-3 + 8 + 1) % 8 = 6. Slot 7 wraps to
    // 0, which sits out, and so becomes 1.
    const auto next = static_cast<std::int16_t>(((current % demo_view_slots) + demo_view_slots + 1) % demo_view_slots);
    return next == 0 ? 1 : next;
}

void advance_demo_race_ticks(game_clock& clock) {
    if (clock.advance_ticks_10us() > demo_tick_limit) clock.restart_ticks_10us();
}

bool run_attract_demo_race(ostrel_flow& flow, bool on, bool with_sound, std::int32_t track,
                           const demo_race_steps& steps) {
    attract_state& a = flow.state.attract;
    if (!on) {
        end_attract_demo_race(flow, with_sound, steps);
        return true;
    }
    if (a.demo_race_prepared == 0) set_demo_race_up(flow, with_sound, track, steps);
    // Read after the set-up, which leaves it at 0 on failure; a good set-up goes straight on to
    // its first frame.
    if (a.demo_race_loaded == 0) return false;
    return run_demo_step(flow, steps, [&] { steps.tick(flow); });
}

// Resets the flags and nothing else: unlike an off call it does not run steps.end, touch
// demo_race_active or change the tune.
void forget_attract_demo_race(ostrel_flow& flow) {
    flow.state.attract.demo_race_prepared = 0;
    flow.state.attract.demo_race_loaded = 0;
}

}  // namespace tvl
