/*
 * Takes a race from its end back to attract in three modes. run_finished quiets the car and raises
 * the game-over screen, run_game_over holds it until the timer or the abort button ends it, and
 * run_back_to_attract cleans up and picks the attract step. The race time is placed in the
 * high-score table only in that last mode, and only for a finished, non-demo race that was not
 * extended.
 */
#include <array>
#include <span>

#include <spdlog/spdlog.h>

#include "games/ostrel/flow/attract_schedule.h"
#include "games/ostrel/flow/flow_modes.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/sound/sound_output.h"
#include "runtime/frame_helpers.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::int64_t game_over_ms = 4000;
constexpr std::uint64_t game_over_lamp = 0x100;
constexpr std::uint64_t attract_lamps = 0x3E0 | (std::uint64_t{1} << 32);
// Race times the table takes from a race: a finish under ten minutes (the
// file keeps nothing under a minute).
constexpr std::uint32_t placed_time_min_ms = fastest_high_score_ms;
// The upper bound is inclusive, so a time of exactly slowest_high_score_ms is refused.
constexpr std::uint32_t placed_time_max_ms = slowest_high_score_ms - 1;
constexpr std::size_t name_entry_places = 10;

bool local_player_finished() { return player_race_states[0].finish_state == 1; }

// A finished race's time placed in its track's table: a top-ten place starts
// the name entry; a lower place is stored at once under the five-letter
// default name. Returns whether the name entry starts.
bool place_race_time(ostrel_flow& flow) {
    const auto time = static_cast<std::uint32_t>(player_race_states[0].result_time);
    const std::int16_t track = race_globals.selected_track.load();
    // A time of 0 counts as no result, and the track must be a valid table index before the table
    // is read.
    if (time == 0 || track < 0 || static_cast<std::size_t>(track) >= high_score_tables) return false;
    high_score_book& book = *flow.scores;
    const std::size_t position = high_score_position(book.table[static_cast<std::size_t>(track)], time);
    if (time < placed_time_min_ms || time > placed_time_max_ms) {
        spdlog::info("Ostrel: race time {:d} ms on track {:d} is outside the high-score tables' {:d}..{:d} ms", time,
                     track, placed_time_min_ms, placed_time_max_ms);
        return false;
    }
    if (position < high_score_entries)
        spdlog::info("Ostrel: race time {:d} ms on track {:d} places {:d} in its high-score table{}", time, track,
                     position + 1, position < name_entry_places ? ": name entry" : "");
    else
        spdlog::info("Ostrel: race time {:d} ms on track {:d} is slower than its high-score table", time, track);
    // Kept for both outcomes below; a time outside the limits has already returned and leaves the
    // previous race's values standing.
    book.last_position = static_cast<std::int16_t>(position);
    book.last_track = track;
    book.last_race_time = time;
    book.last_race_mirrored = race_globals.mirrored_track.load();
    // Positions count from 0: position 9 is tenth place and starts the name entry, while position
    // 10 is stored at once if the table reaches that far.
    if (position < name_entry_places) {
        flow.state.name_entry.first_frame = 1;
        flow.state.name_entry.active = 1;
        flow.state.attract.step = attract_step_name_entry;
        flow.services->sound().queue_word(0x8042);
        return true;
    }
    if (position < high_score_entries) {
        std::array<char, high_score_name_size> name{};
        std::copy(five_letter_high_score_name.begin(), five_letter_high_score_name.end(), name.begin());
        insert_high_score(book, flow.score_session, name, time, track, book.last_race_mirrored,
                          static_cast<std::int8_t>(player_race_states[0].car_type));
    }
    return false;
}

}  // namespace

void run_finished(ostrel_flow& flow) {
    flow_state& s = flow.state;
    s.attract.music_on = s.attract.music_setting;
    // A finished player skips this branch. For that player run_back_to_attract stops the tune, and
    // queues the same word only when no name entry starts.
    if (!local_player_finished()) {
        flow.services->sound().stop_tune();
        flow.services->sound().queue_word(0x805C);
        s.sound_timers.music_restart_ms = flow.now_ms;
        s.sound_timers.game_over_sound_ms = 0;
    }
    flow.parts->stop_race_engine_sounds(flow);
    flow.services->set_wheel_force(0.0f);
    flow.services->sound().queue_word(0x8022);
    flow.parts->game_over_screen(flow, true);
    enter_mode(flow, ostrel_mode::game_over, game_over_ms);
}

void run_game_over(ostrel_flow& flow) {
    if (race_globals.timer.expired(flow.now_ms) || flow.inputs.was_pressed(flow_control::abort)) {
        // release_race_scene does nothing unless this flag is 1, and clears it again, so it has to
        // be set first.
        flow.state.scene_release_pending = 1;
        flow.parts->release_race_scene(flow);
        setup_camera_projection();
        enter_mode(flow, ostrel_mode::back_to_attract);
        flow.services->clear_lamps(game_over_lamp);
    } else {
        flow.services->set_lamps(game_over_lamp, game_over_lamp);
    }
}

void run_back_to_attract(ostrel_flow& flow) {
    flow_state& s = flow.state;
    flow.services->reset_link_state();
    // Cleared before place_race_time runs, which sets it again when a name entry starts.
    s.name_entry.active = 0;
    // The abort that ended the race is spent.
    ostrel_flags.race_aborted = 0;
    enter_mode(flow, ostrel_mode::attract);
    if (race_globals.demo_race_active.load() == 0) {
        // Must come before place_race_time, which replaces this step with the name entry's for a
        // top-ten time; the other way round the name entry's step would be lost.
        s.attract.step = post_race_attract_step(race_globals.selected_track.load());
        set_mode_timer(flow, 0);
        if (local_player_finished() && !flow.services->race_extended()) {
            flow.services->sound().stop_tune();
            if (!place_race_time(flow)) {
                flow.services->sound().queue_word(0x805C);
                s.sound_timers.music_restart_ms = flow.now_ms;
            }
        }
    }
    flow.services->clear_lamps(attract_lamps);
    flow.services->leds_off();
}

}  // namespace tvl
