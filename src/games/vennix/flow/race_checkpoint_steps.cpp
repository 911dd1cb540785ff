/*
 * Turns the cars' track progress into passed checkpoints, lap ends and finish times. Two cursors
 * walk one marker table: run_vennix_checkpoints moves next_marker for the player's car and handles
 * times, records and cues, while update_vennix_race_cars moves lap_trigger_index for the human
 * cars and extends the race timer. The table is built by run_vennix_checkpoints on its first
 * racing frame, and until then the car step finds no markers and does nothing. A finish_ms of 0
 * means "not finished" throughout, so stored finish times are at least 1.
 */
#include <algorithm>

#include <spdlog/spdlog.h>

#include "base/style_presets.h"
#include "games/vennix/flow/race_flow_states.h"
#include "games/vennix/flow/race_progress.h"
#include "games/vennix/flow/race_sounds.h"
#include "games/vennix/flow/screen_models.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/players/player_data.h"
#include "games/vennix/race/delayed_contact.h"
#include "games/vennix/race/race_start_values.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

bool racing_now(const vennix_flow& flow) { return current_state(flow) == state_word(vennix_state::racing); }

unsigned checkpoint_track(const vennix_flow&) {
    return static_cast<unsigned>(std::clamp<std::int32_t>(race_globals.selected_track.load(), 0, 7));
}

// Bit 0 alone does not count as linked: a ready mask of 1 gives false, 5 gives true.
bool linked(const vennix_flow& flow) { return (flow.state.race.ready_mask & ~1u) != 0; }

// The guest is a real player record, so a non-null current player is not enough to count as signed
// in.
bool signed_in(const vennix_flow& flow) {
    return flow.players != nullptr && flow.players->players.current != nullptr &&
           flow.players->players.current != &flow.players->players.guest;
}

std::int64_t race_elapsed_ms(const vennix_flow& flow) { return flow.now_ms - race_globals.timer.start_ms.load(); }

std::int64_t crossing_of(const vennix_flow& flow, const race_car_facts& car, float marker) {
    return crossing_time(race_elapsed_ms(flow), car.progress, car.previous_progress, car.sample_dt_ms, marker);
}

// The layout holds a span over the local rows and a lambda capturing by reference, so it must be
// used up before this function returns.
void build_markers(vennix_flow& flow) {
    vennix_race_memory& race = flow.state.race;
    const race_checkpoints& cps = race.checkpoints;
    std::array<marker_checkpoint, max_track_checkpoints> rows{};
    // The count is clamped to the size of rows, so a negative or oversized count cannot index past
    // either array.
    const auto n = static_cast<std::size_t>(std::clamp<std::int16_t>(cps.count, 0, max_track_checkpoints));
    for (std::size_t i = 0; i < n; ++i) rows[i] = {cps.entries[i].first_lap_bonus_ms, cps.entries[i].later_lap_bonus_ms};
    marker_layout layout;
    layout.checkpoints = std::span<const marker_checkpoint>(rows.data(), n);
    layout.loop_start = static_cast<std::uint32_t>(std::max<std::int16_t>(cps.loop_start, 0));
    layout.lap_line = static_cast<std::uint32_t>(std::max<std::int16_t>(cps.lap_line, 0));
    // An explorer race ignores the track's lap setting and gets markers for the largest lap count.
    layout.laps = race.explorer ? max_race_laps : flow.race->track_laps(race_globals.selected_track.load());
    layout.lap_length = flow.race->lap_length();
    layout.start_offset = flow.race->start_offset();
    if (flow.race->has_progress_function())
        layout.progress_of = [&](std::uint32_t i) { return flow.race->point_progress(cps.entries[i].position); };
    build_progress_markers(race.markers, layout);
}

// Without a signed-in player a null pointer takes the place of the best lap word, so a guest's lap
// has no stored best to update.
void record_lap(vennix_flow& flow, std::int64_t t) {
    vennix_race_memory& race = flow.state.race;
    const lap_record_outcome out =
        record_lap_time(race.laps, static_cast<std::int32_t>(t), signed_in(flow) ? &race.best_lap_word : nullptr,
                        checkpoint_track(flow), race.result[0] == 255);
    if (out.improved) play_race_cue(flow, 4115, 0);
}

void pass_finish(vennix_flow& flow, std::int64_t t) {
    vennix_race_memory& race = flow.state.race;
    // A finish time already set ends the call here, so the results, the lap record and the cue
    // happen once per race.
    if (race.finish_ms[0] != 0) return;
    // A crossing at 0 ms or earlier is stored as 1, because 0 would read as not finished.
    race.finish_ms[0] = std::max<std::int64_t>(t, 1);
    spdlog::info("Vennix: the player finished the race in {:.2f} s", static_cast<double>(race.finish_ms[0]) / 1000.0);
    // The link record carries the time shifted left by three bits: 83456 ms is sent as 667648.
    flow.link->own_record().finish_words[0] = static_cast<std::uint32_t>(race.finish_ms[0] << 3);
    show_results_overlay(flow);
    // The finish marker never reaches pass_lap_end, so the last lap has to be recorded here.
    record_lap(flow, t);
    // A race whose records are invalid, through a handling or most modifiers, can neither win a
    // free game nor reload the player's bests.
    if (flow.players != nullptr && race.result[0] != 255 && !race.records_invalid) {
        std::int32_t humans = 0;
        for (std::int32_t s = 0; s < 8; ++s) humans += flow.race->car(s).in_race && flow.race->car(s).human ? 1 : 0;
        race.free_game = flow.players->current_team_percentage() != 0 &&
                         flow.players->team_result_qualifies(checkpoint_track(flow), humans >= 2 ? 1 : 0,
                                                             static_cast<std::int32_t>(t), race.markers.laps, true);
        if (signed_in(flow))
            flow.state.player_bests =
                flow.players->load_player_track_bests(checkpoint_track(flow), linked(flow), 0.0);
    }
    flow.race->show_split_time(flow, t);
    play_race_cue(flow, race.explorer ? 4096 : -10, 16);
}

// The marker's lap counts from 0. In a three-lap race the end of lap 0 gives r = 3, two remaining
// laps and laps_left true; the end of lap 1 gives r = 2, one remaining lap and laps_left false,
// unless it is a demo race.
void pass_lap_end(vennix_flow& flow, const progress_marker& m, std::int64_t t) {
    vennix_race_memory& race = flow.state.race;
    const std::int32_t r = static_cast<std::int32_t>(race.markers.laps) - m.lap;
    race.markers.remaining_laps = static_cast<std::int16_t>(r == 0 ? race.checkpoints.fourth : r - 1);
    race.markers.laps_left = race.markers.remaining_laps >= 2 || race_globals.demo_race_active.load() != 0;
    race.markers.lap_line = lap_line_on_map(race.checkpoints, race_globals.selected_track.load(), vennix_race_hud);
    record_lap(flow, t);
    flow.race->show_split_time(flow, t);
    play_race_cue(flow, lap_end_cue(r, race.explorer), 16);
}

// Every frame: the delayed contact value of each car that races or waits
// on the grid and has not finished.
void update_delayed_contacts(vennix_flow& flow) {
    for (std::int32_t s = 0; s < 8; ++s) {
        const race_car_facts car = flow.race->car(s);
        const auto slot = static_cast<std::size_t>(s);
        if (!car.in_race || !(car.racing || car.waiting) || flow.state.race.finish_ms[slot] != 0) continue;
        update_delayed_contact(delayed_contacts[slot], flow.now_ms, race_lane_width);
    }
}

}  // namespace

void update_vennix_race_progress(vennix_flow& flow) {
    // The cars' progress itself is refreshed by the car facts the steps
    // below read (their track progress counts laps once per frame).
    update_delayed_contacts(flow);
    // The delayed contacts above run in every state; the wrong-way check runs only while racing or
    // counting down, and otherwise its flag keeps its last value.
    const std::uint16_t state = current_state(flow);
    if (state != state_word(vennix_state::racing) && state != state_word(vennix_state::countdown)) return;
    const vennix_race_calls::heading_sample heading = flow.race->player_heading();
    update_wrong_way(flow.state.race.wrong_way, heading.here, heading.ahead, heading.driving_normally,
                     flow.race->car(0).progress);
}

void run_vennix_checkpoints(vennix_flow& flow) {
    if (!racing_now(flow)) return;
    vennix_race_memory& race = flow.state.race;
    marker_table& markers = race.markers;
    // A count of 0 stands for "not built yet", so clearing the table is enough to have it rebuilt
    // for the next race.
    if (markers.count == 0) build_markers(flow);
    const race_car_facts player = flow.race->car(0);
    // One long frame can carry the car over several markers, so the loop takes them in order, each
    // with its own crossing time. The link flag is tested again on each pass because a step may
    // change it.
    while (markers.next_marker < markers.count && player.progress > markers.markers[markers.next_marker].progress &&
           !race.ended_by_link) {
        const progress_marker m = markers.markers[markers.next_marker];
        const bool finish = m.bonus == marker_finish;
        // With unlimited time the markers pass without their steps; the
        // finish waits until the modifier is off.
        if (race.modifiers.unlimited_time) {
            if (finish) break;
            ++markers.next_marker;
            continue;
        }
        const std::int64_t t = crossing_of(flow, player, m.progress);
        if (finish) {
            pass_finish(flow, t);
        } else {
            if (m.flags & marker_lap_end) {
                pass_lap_end(flow, m, t);
            } else {
                flow.race->show_split_time(flow, t);
                play_race_cue(flow, 4096, 16);
            }
            // Counted over the whole race (every lap's checkpoints), as the
            // markers are: what a player or a scripted run reads of a race.
            spdlog::info("Vennix: checkpoint {} of {} passed at {:.2f} s (lap {})", markers.next_marker + 1,
                         markers.count - 1, static_cast<double>(t) / 1000.0, m.lap + 1);
            if (flow.race->style_flag(checkpoint_ding)) play_race_cue(flow, 20, 0);
        }
        // Moved on only after the log line, which prints next_marker + 1 as the checkpoint's
        // number and leaves the finish out of the total.
        ++markers.next_marker;
    }
    if (!markers.finish_approach && markers.count > 0 && player.progress > markers.pre_finish) {
        if (!race.ended_by_link) flow.race->queue_finish_approach();
        // Set even when the link ended the race, so the approach is considered once and not queued
        // later.
        markers.finish_approach = true;
    }
}

void update_vennix_race_cars(vennix_flow& flow) {
    if (!racing_now(flow)) return;
    vennix_race_memory& race = flow.state.race;
    marker_table& markers = race.markers;
    for (std::int32_t s = 0; s < 8; ++s) {
        const race_car_facts car = flow.race->car(s);
        if (!car.in_race) continue;
        if (car.human) {
            // All human cars share this index, so a marker pays its bonus once, to whichever car
            // is found past it first. If cars 0 and 3 pass marker 4 in the same frame, car 0 takes
            // it and car 3 is then compared with marker 5.
            const std::uint32_t idx = markers.lap_trigger_index;
            if (idx >= markers.count || !(car.progress > markers.markers[idx].progress)) continue;
            const progress_marker& m = markers.markers[idx];
            if (idx == 0) {
                flow.race->fire_lap_triggers(1);
                if (markers.laps == 1) flow.race->queue_final_lap();
            } else if (m.flags & marker_lap_end) {
                // The trigger number is the lap about to begin, counted from 1: the end of lap 0
                // fires 2. With three laps the end of lap 1 gives 3, which equals the lap count
                // and queues the final lap.
                const std::int32_t n = m.lap + 2;
                flow.race->fire_lap_triggers(n);
                if (static_cast<std::uint32_t>(n) == markers.laps) flow.race->queue_final_lap();
            }
            // The finish marker's bonus is a marker value and not a time, so it must not reach the
            // timer. Other bonuses are in seconds: 30 adds 30000 ms.
            if (m.bonus != marker_finish && !race.modifiers.unlimited_time) {
                race_globals.timer.duration_ms = race_globals.timer.duration_ms.load() + m.bonus * 1000;
                // The player's own car gets its cue from run_vennix_checkpoints, so only the other
                // human cars sound here.
                if (s != 0) play_race_cue(flow, 20, 0);
            }
            markers.lap_trigger_index = idx + 1;
        } else if (race.finish_ms[static_cast<std::size_t>(s)] == 0 && markers.count > 0 &&
                   car.progress > markers.finish && !race.ended_by_link) {
            // Cars that are not human skip the markers and are timed against the finish progress
            // alone, with the same minimum of 1.
            race.finish_ms[static_cast<std::size_t>(s)] = std::max<std::int64_t>(crossing_of(flow, car, markers.finish), 1);
        }
    }
}

}  // namespace tvl
