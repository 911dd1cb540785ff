/*
 * Takes a race from its loading screen to the first racing frame. Preparation has two ways in:
 * poll_race_loads, once the folders are in and the logo has stood long enough, and run_preparing,
 * which loads the race data itself. Both go on through prepare_race to open_countdown.
 * run_countdown is then called again and again until it enters the start mode, where
 * run_race_start sets the race clock and enters racing. The steps hand their state on through the
 * race globals, the mode timer and `ostrel_race`, which end_race_flow_session puts back to its
 * defaults.
 */
#include <algorithm>
#include <span>

#include <spdlog/spdlog.h>

#include "games/ostrel/cars/car_effects.h"
#include "games/ostrel/cars/car_models.h"
#include "games/ostrel/flow/flow_modes.h"
#include "games/ostrel/flow/fog_modes.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/flow/race_flow.h"
#include "games/ostrel/flow/track_folders.h"
#include "games/ostrel/folders/asset_services.h"
#include "games/ostrel/folders/folder_loading.h"
#include "games/ostrel/hud/cd_player_hud.h"
#include "games/ostrel/hud/race_hud.h"
#include "games/ostrel/hud/race_hud_state.h"
#include "games/ostrel/link/link_commands.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/race/car_reset.h"
#include "games/ostrel/race/race_bookkeeping.h"
#include "games/ostrel/race/race_lock.h"
#include "games/ostrel/race/race_participants.h"
#include "games/ostrel/race/race_players.h"
#include "games/ostrel/race/race_route.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/race/race_setup.h"
#include "games/ostrel/race/race_track.h"
#include "games/ostrel/race/race_view.h"
#include "games/ostrel/race/track_checkpoints.h"
#include "games/ostrel/screens/logo_screen.h"
#include "games/ostrel/sound/car_sounds.h"
#include "games/ostrel/sound/sound_output.h"
#include "runtime/car_state.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/drones/drone_path_state.h"
#include "runtime/fog_state.h"
#include "runtime/frame_helpers.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/road/road_block.h"
#include "runtime/running_game_settings.h"
#include "runtime/screen_areas.h"
#include "runtime/screen/countdown_display.h"
#include "runtime/steering_filter.h"
#include "runtime/wheel_forces.h"

namespace tvl {

namespace {

// The logo screen stays up at least this long while a race loads.
constexpr double least_race_load_ms = 2700.0;
constexpr std::int64_t countdown_wait_ms = 10000;
constexpr std::int64_t counting_ms = 3999;
constexpr std::int32_t countdown_first = 3;
constexpr std::uint8_t join_prepared = 2;
constexpr std::uint8_t join_counting = 3;
constexpr std::uint16_t sound_race_ready = 0x8048;
constexpr std::uint16_t sound_start = 0x8095;
constexpr std::uint16_t sound_engine_kind0 = 0x8033;
constexpr std::uint16_t sound_engine_kind1 = 0x8035;
constexpr std::uint8_t music_kind_play = 2;
constexpr std::uint8_t race_tunes = 7;
constexpr std::int64_t explorer_time_ms = 1'000'000'000;
constexpr std::int64_t open_time_ms = 999'000;
// The view lamps: bit 5 lit in view 1, 6 in view 2, 7 in view 3.
constexpr std::uint64_t view_lamp_first = 5;
constexpr std::uint8_t car_source_here = 0;

bool in_demo_race() { return race_globals.demo_race_active.load() != 0; }

// The first game's countdown sounds: 3, 2, 1 as 0x8092 to 0x8094.
class ostrel_countdown_cues final : public countdown_cues {
public:
    void digit_shown(std::int32_t state) override {
        if (sound == nullptr) return;
        const auto word = static_cast<std::uint16_t>(sound_start - state);
        sound->queue_word(word);
    }
    // Not owned. run_countdown sets it on each call and end_race_flow_session clears it, because
    // the cue object is static and outlives the flow whose sound it uses.
    ostrel_sound_output* sound = nullptr;
};

ostrel_countdown_cues& countdown_cues_of_game() {
    static ostrel_countdown_cues cues;
    return cues;
}

// A solo race without drones is an explorer race when the settings ask.
void decide_explorer_race() {
    const bool explorer = race_globals.solo_race.load() != 0 && race_globals.drones_on.load() == 0 &&
                          ostrel_race_switches.explorer_mode;
    // Written in both cases, so the answer of the race before does not linger.
    race_globals.explorer_race = explorer ? 1 : 0;
}

// Steps 5 and 6 of the preparation: the countdown wait begins.
void open_countdown(ostrel_flow& flow) {
    set_mode_timer(flow, countdown_wait_ms);
    update_sound_rates(0);
    ostrel_race.countdown_start_ms = flow.now_ms;
    // Release order makes the writes before this store visible to a thread that reads the state
    // with acquire.
    if (flow.link != nullptr) flow.link->stations.flow.link_join_state.store(join_prepared, std::memory_order_release);
    enter_mode(flow, ostrel_mode::countdown);
    // Both marks are cleared so that run_countdown first asks the group again and then starts its
    // count anew.
    ostrel_race.all_in_countdown = 0;
    ostrel_race.counting = 0;
    decide_explorer_race();
}

// Every cabinet of the group counts down, or no longer reports.
bool group_in_countdown(const ostrel_flow& flow) {
    if (flow.link == nullptr) return true;
    const ostrel_link& link = flow.link->stations;
    const std::uint32_t mask = race_globals.race_station_mask.load();
    const std::uint8_t fresh = link.fresh_entries();
    for (std::size_t slot = 1; slot < link_slot_count; ++slot) {
        const std::uint32_t bit = 1u << slot;
        // A member that has stopped reporting is passed over, so a cabinet that drops out cannot
        // hold the others in the wait. With mask 0b0111 and fresh 0b0011, slot 1 is asked and slot
        // 2 is not. Slot 0 is this cabinet and needs no asking.
        if ((mask & bit) == 0 || (fresh & bit) == 0) continue;
        if (link.reported_mode(slot) != mode_word(ostrel_mode::countdown)) return false;
    }
    return true;
}

// The race defaults of every slot's car and player record, and the set-up of
// the cars that join (main thread, game mutex held).
void set_up_race_cars(ostrel_flow& flow, std::int32_t track_number) {
    const bool demo = in_demo_race();
    const std::int16_t viewed = race_globals.viewed_car.load();
    const std::int16_t count = ostrel_track.checkpoint_count;
    std::int16_t start = 0;
    // The remainder keeps the start on the track: checkpoint 9 of 8 becomes 1. The test of `count`
    // comes first because a remainder by zero is undefined. Any other race starts at checkpoint 0.
    if (demo && ostrel_track.demo_start_checkpoint >= 0 && count > 0)
        start = static_cast<std::int16_t>(ostrel_track.demo_start_checkpoint % count);
    for (std::size_t slot = 0; slot < race_cars_used; ++slot) {
        car_state& car = car_states[slot];
        player_race_state& player = player_race_states[slot];
        car.damage = 0;
        car.car_status = -1;
        car.time_scale = 1.0f;
        // Neutral pace: the drone pacing moves only the drones' factor.
        car.time_factor = 1.0f;
        car.engine_sound_active = 0;
        player.finish_state = 0;
        player.race_distance = 1.0f;
        player.race_position = static_cast<std::int8_t>(ostrel_players[slot].grid_position);
        player.pending_finish_time = 0;
        player.reset_requested = 0;
        player.path_index = 0;
        player.path_along = 0.0f;
        player.path_lateral = 0.0f;
        player.lap_wrap = 0;
        player.lap_change_time = 0;
        ostrel_track.marks[slot] = {};
        ostrel_race.driven_here[slot] = 0;
        // The resets above run for empty slots too, so none keeps the last race's marks or stays
        // flagged as driven here; the set-up below is for joined cars.
        if (car.joined == 0) continue;

        const std::uint8_t choice = ostrel_players[slot].car_choice;
        if (car.participant_kind == participant_drone && car.drone_flag != 0) {
            car.car_variant = 1;
            car.car_type = choice;
            car.transmission_mode = 1;
            ostrel_race.driven_here[slot] = 1;
        }
        if (static_cast<std::int16_t>(slot) == viewed && car.participant_kind == participant_player) {
            // The variant repeats every four choices: choice 6 has type 6 and variant 2.
            car.car_variant = static_cast<std::int16_t>(choice % 4);
            car.car_type = choice;
            // Choices 1, 6 and 8 share engine kind 0 and the rest have kind 1. A demo race sets
            // the kind as well but queues no engine sound.
            ostrel_race.engine_sound_kind = choice == 1 || choice == 6 || choice == 8 ? 0 : 1;
            ostrel_race.driven_here[slot] = 1;
            if (!demo) {
                const std::uint16_t words[3] = {
                    ostrel_race.engine_sound_kind == 0 ? sound_engine_kind0 : sound_engine_kind1, 250, 100};
                flow.services->sound().queue(words);
            }
        }
        car.player_slot = static_cast<std::int16_t>(slot);
        car.checkpoint = start;
        car.next_checkpoint = next_checkpoint_of(ostrel_track, start);
        car.lap = 0;
        if (slot != 0 && car.drone_flag == 0) take_grid_defaults(car);
    }
    (void)track_number;
}

}  // namespace

// The gear the player's car is asked for: the lowest held gear button with
// held gears, else reverse while held, else the manager's current gear.
void take_requested_gear(const ostrel_flow& flow) {
    const frame_inputs& in = flow.inputs;
    // Stays 0 when the gears are of the held kind and no gear button is down.
    std::uint8_t gear = 0;
    if (in.held_gears) {
        for (std::uint32_t g = flow_control::gear1; g <= flow_control::gear4; ++g) {
            if (in.is_held(g)) {
                // The control's own number is stored as the gear, so renumbering gear1 to gear4 in
                // flow_control would change the gears asked for. The search runs upwards, so with
                // two buttons down the lower one wins.
                gear = static_cast<std::uint8_t>(g);
                break;
            }
        }
    } else {
        gear = in.is_held(flow_control::gear_reverse) ? 255 : in.current_gear;
    }
    race_globals.requested_gear = gear;
}

// Returns true while the caller has to wait. False has two meanings: there was no logo screen to
// wait for, or the race has just been prepared here and the mode is already the countdown. The
// caller must look at the mode to tell them apart.
bool poll_race_loads(ostrel_flow& flow) {
    ostrel_front_end_memory& m = flow.state.front_end;
    if (m.race_request != 0) {
        const auto rows = flow.assets->take_folders(m.race_request);
        // No rows yet means the folders are still loading; the request is kept and asked for again
        // on the next call.
        if (!rows) return true;
        m.race_request = 0;
        // The loaded paths are unmirrored again, so prepare_race may mirror them once more.
        ostrel_race.paths_mirrored = 0;
        // The first folder is the HUD; the car folders follow it.
        if (rows->size() > 1) store_loaded_rows(std::span<const std::int32_t>(*rows).subspan(1));
    }
    const logo_screen_state& logo = flow.screens.logo;
    if (!logo.up()) return false;
    const bool cut_short = flow.inputs.was_pressed(flow_control::abort);
    // Abort skips the rest of the minimum time but not the loading, which has returned earlier if
    // it is unfinished. A logo put up at 5000 ms stays until 7700 ms.
    if (!cut_short && flow.services->session_ms() - logo.start_ms < least_race_load_ms) return true;

    hide_logo_screen(flow);
    const std::int32_t track = race_globals.selected_track.load();
    // track_folder_path also sets `mirrored_track`, which prepare_race reads for the steering, the
    // paths and the track map, so this has to come first.
    load_track_world(flow, track, track_folder_path(track));
    resolve_car_models(true);
    set_up_track_checkpoints();
    flow.services->set_current_gear(1);
    prepare_race(flow, true);
    open_countdown(flow);
    return false;
}

void run_preparing(ostrel_flow& flow) {
    // The mode is tested after the poll because the poll may have prepared the race and opened the
    // countdown itself; going on would do both a second time.
    if (poll_race_loads(flow) || current_ostrel_mode() != ostrel_mode::preparing) return;
    start_race_bookkeeping(flow.now_ms);
    if (flow.link != nullptr) build_race_car_lists();
    for (std::size_t slot = 0; slot < race_cars_used; ++slot) player_race_states[slot].scene_node = -1;
    ostrel_race.paths_mirrored = 0;
    if (load_race_data(flow, race_globals.selected_track.load(), true)) {
        if (!in_demo_race()) hide_logo_screen(flow);
        prepare_race(flow, true);
    } else {
        spdlog::error("Ostrel: the race's data folders did not load");
    }
    // Runs after a failed load too, so the mode moves on to the countdown instead of trying the
    // load again on every call.
    open_countdown(flow);
}

namespace {
// An attract race keeps its HUD off the screen.
void hide_race_hud_rows(const screen_element_group& group) {
    for (screen_element* e = group.get(); e != nullptr; e = e->next.get()) {
        e->hidden = 1;
        e->sync_instance();
    }
}
}  // namespace

// The order of the steps matters. The explorer decision comes before the lap count, the lap count
// and difficulty before the time budget, the reset of the car records before the cars are placed,
// and the placing, which may mirror the drone paths, before the path distances are built. With
// `hud` false no HUD is opened, and one that is already up is kept either way.
void prepare_race(ostrel_flow& flow, bool hud) {
    const bool demo = in_demo_race();
    const std::int32_t track = race_globals.selected_track.load();
    // Kept within 0 to 7 because it indexes the per-track tables; calls that take the track itself
    // get the unclamped number.
    const std::size_t track_index = static_cast<std::size_t>(std::clamp(track, 0, 7));
    ostrel_race_flow& race = ostrel_race;
    // There are seven tunes for eight tracks, so track 7 shares tune 0 with track 0.
    music_track = static_cast<std::uint8_t>(track_index % race_tunes);
    race.next_music_track = 255;
    if (!demo) {
        // The tune stop, as every game sound, only while game sound is on.
        flow.services->sound().stop_tune();
        flow.services->sound().queue_word(sound_race_ready);
    }

    setup_camera_projection();
    wheel_force = 0.0f;
    wheel_force = reset_steering_filters(driving, 1, race_globals.mirrored_track.load() != 0);

    // The checkpoints and the time the race can earn.
    ostrel_checkpoint_race& checkpoints = ostrel_checkpoints;
    checkpoints.race_lap = 0;
    checkpoints.race_checkpoint = 1;
    checkpoints.closing = 0;
    checkpoints.lap_counter_visible = 0;
    ostrel_race_times = {};
    // The lap count needs to know now what the countdown's opening decides.
    decide_explorer_race();
    const bool explorer = race_globals.explorer_race.load() != 0;
    ostrel_track.lap_count =
        race_lap_count(track, running_game_settings.track_laps[0][track_index].load(), explorer);
    // The race's difficulty is the lowest of its players' (the car lists
    // found it): the budget needs it before the cars are set up.
    const std::int32_t difficulty = ostrel_race_options.lowest_level[track_index];
    ostrel_race_times.budget_ms = scale_checkpoint_times(ostrel_track, checkpoints, difficulty);

    const road_block* road = road_blocks().active();
    build_race_route(ostrel_track, road);
    ostrel_track.advance_checkpoint = advance_checkpoint_after_reset;

    {
        // The inner block holds the lock just for the reset of the car and player records and
        // gives it up before the cars are placed.
        const auto lock = lock_race_cars();
        set_up_race_cars(flow, track);
    }

    // Drone paths, the cars on the grid with their parts, and the camera.
    last_lap_marker_flag = 0;
    race.damage_models_applied = {};
    // Mirroring the same paths twice would turn them back, so it is asked for once per load:
    // `paths_mirrored` is set after the placing and cleared where new paths are loaded.
    const bool mirror = race_globals.mirrored_track.load() != 0 && race.paths_mirrored == 0;
    ostrel_flags.race_time_expired = 0;
    race.crash_reset_delay_ms = 3500;
    race.crashes = {};
    race.leader_sound_ms = 0;
    race.leader_sound_done = 0;
    place_race_cars(mirror, flow.now_ms);
    if (mirror) race.paths_mirrored = 1;
    // Comes after the placing so that the distances are taken from the paths as they will be
    // driven, mirrored or not.
    build_path_distances(ostrel_track, road, drone_path(0));
    spdlog::debug("Ostrel: {} on track {:d}{}, {:d} laps of {:.0f}", demo ? "demo race" : "race", track,
                  race_globals.mirrored_track.load() != 0 ? " mirrored" : "", ostrel_track.lap_count, ostrel_lap_length);

    for (std::int16_t slot = 0; slot < static_cast<std::int16_t>(race_cars_used); ++slot) set_engine_volumes(slot);
    recentre_drive_force(driving);

    // A new race: no high-score entry is this race's yet.
    if (!demo && flow.scores != nullptr) {
        high_score_book& book = *flow.scores;
        for (auto& flags : book.new_flags) flags.fill(0);
        book.last_position = -1;
        book.last_track = -1;
    }

    // The track map's transform places the start checkpoint's lap flag; the
    // flag is drawn on 14-pixel steps of the HUD scale.
    const track_map_place map = place_track_map_picture(track, race_globals.mirrored_track.load() != 0, 1);
    ostrel_track_map_frame = {map.scale[0], map.scale[1], map.origin[0], map.origin[1], hud_area.scale_x,
                              hud_area.scale_y};

    // The group is tested again after opening, since there may still be none to hide.
    if (hud && !race_hud_group()) {
        open_race_hud(flow);
        if (demo && race_hud_group()) hide_race_hud_rows(race_hud_group());
    }
    ostrel_hud.car_markers_enabled = ostrel_race_options.station_extra;

    // The lap counter of the first lap, and the lap flag on the start checkpoint.
    const std::int32_t extra = track == 3 ? 1 : 0;
    // Track 3 counts one lap fewer than it has. With 2 laps it leaves 1, so the counter stays
    // hidden and `laps_left` is 1; another track with 2 laps shows the counter and starts at 2. A
    // demo race shows it whatever the count.
    checkpoints.lap_counter_visible = ostrel_track.lap_count - extra > 1 || demo ? 1 : 0;
    checkpoints.laps_left = static_cast<std::uint8_t>(std::clamp(ostrel_track.lap_count - extra, 0, 255));
    if (ostrel_track.checkpoint_count > 0) place_start_marker(ostrel_track, checkpoints);
    publish_race_hud_values();

    fog.fade_mode = fog_mode_race;
    fog.fade_level = 0.0f;
    fog.fade_white = true;
}

// One step of the countdown, in three phases: waiting for the group, counting down, and the change
// to the start mode. The car effects and controls at the end run in all of them, so the cars
// already respond to the player while standing on the grid.
void run_countdown(ostrel_flow& flow) {
    ostrel_countdown_cues& cues = countdown_cues_of_game();
    cues.sound = &flow.services->sound();
    set_countdown_cues(&cues);

    take_requested_gear(flow);
    update_race_view(flow.inputs.pressed, flow.inputs.held, flow.now_ms);
    publish_race_sound_facts();
    bool waiting = false;
    // Once seen, the full group is not asked again. A member that moves on to the start mode a
    // moment earlier would otherwise stop the count here.
    if (ostrel_race.all_in_countdown == 0) {
        if (group_in_countdown(flow)) {
            ostrel_race.all_in_countdown = 1;
        } else {
            // Moving the start along with the clock keeps the timer from running out during the
            // wait.
            race_globals.timer.start_ms = flow.now_ms;
            waiting = true;
        }
    }
    if (!waiting) {
        const std::uint8_t view = view_mode;
        for (std::uint64_t v = 1; v <= 3; ++v) {
            // View 2 gives bit 6. A view outside 1 to 3 matches none, and all three lamps are
            // cleared.
            const std::uint64_t lamp = std::uint64_t{1} << (view_lamp_first + v - 1);
            if (view == v)
                flow.services->light_lamps(lamp);
            else
                flow.services->clear_lamps(lamp);
        }
        if (race_globals.countdown_seconds.load() < 1 || race_globals.timer.expired(flow.now_ms)) {
            race_globals.countdown_seconds = 0;
            show_countdown(false);
            enter_mode(flow, ostrel_mode::start);
        } else {
            auto* join = flow.link != nullptr ? &flow.link->stations.flow.link_join_state : nullptr;
            if (ostrel_race.counting == 0) {
                race_globals.countdown_seconds = countdown_first;
                // 3999 rather than 4000 makes the whole seconds begin at 3: 3999 / 1000 is 3, 2999
                // gives 2, 1999 gives 1 and 999 gives 0. Each digit stands for about a second, and
                // the 0 ends the countdown on the next call with just under a second left on the
                // timer.
                set_mode_timer(flow, counting_ms);
                ostrel_race.counting = 1;
                if (join != nullptr) join->store(join_counting, std::memory_order_release);
            }
            // When neither holds, this function writes just the first 3 and the final 0; the
            // seconds between must come from the leader's command.
            const bool leading = race_globals.solo_race.load() != 0 || (race_globals.race_station_mask.load() & 1u) != 0;
            if (leading) {
                // Time left can be negative, and the cast to unsigned would turn that into a huge
                // count.
                const auto seconds = static_cast<std::uint32_t>(std::max<std::int64_t>(0, mode_time_left(flow) / 1000));
                // The group takes the seconds from the command; this cabinet
                // counts by them itself, link or not.
                race_globals.countdown_seconds = static_cast<std::int32_t>(seconds);
                if (flow.link != nullptr)
                    flow.link->stations.send_link_command(
                        link_command::countdown_sync,
                        {{link_tag::slot, 0},
                         {link_tag::track, static_cast<std::uint32_t>(race_globals.selected_track.load())},
                         {link_tag::countdown, seconds}});
            }
            const std::int32_t seconds = race_globals.countdown_seconds.load();
            // A count of 0 takes the digit off the screen.
            if (seconds <= 3) show_countdown(seconds > 0);
        }
    }

    for (std::size_t slot = 0; slot < race_cars_used; ++slot) {
        if (ostrel_race.driven_here[slot] == 0) continue;
        // Done once per race for each car driven here; prepare_race clears the marks.
        if (ostrel_race.damage_models_applied[slot] == 0) {
            apply_car_damage_models(static_cast<std::int32_t>(slot), player_race_states[slot].car_type, 1);
            ostrel_race.damage_models_applied[slot] = 1;
        }
        ostrel_update_car_effects(static_cast<std::int32_t>(slot), flow.now_ms);
    }
    update_race_controls(flow);
}

// Runs once per race, since it enters racing itself. The timer still holds the countdown's values
// when it begins, and the new start is worked out from them.
void run_race_start(ostrel_flow& flow) {
    game_timer& timer = race_globals.timer;
    const std::size_t track = static_cast<std::size_t>(std::clamp<std::int16_t>(race_globals.selected_track.load(), 0, 7));
    if (race_globals.explorer_race.load() == 0) {
        // The countdown leaves when under a second remains, so its end less 1000 ms is the moment
        // the count reached 0. Counting from time 0 ends at 3999, and the race clock starts at
        // 2999 whichever frame noticed it. The end must be read before the three fields are
        // overwritten.
        const std::int64_t end = timer.start_ms.load() + timer.duration_ms.load() - timer.skip_ms.load();
        const std::int32_t difficulty = ostrel_race_options.lowest_level[track];
        // The clamp keeps the difficulty inside the table of starting times.
        timer.duration_ms = ostrel_checkpoints.initial_ms[static_cast<std::size_t>(std::clamp(difficulty, 0, 7))];
        timer.start_ms = end - 1000;
        timer.skip_ms = 0;
    } else {
        // An explorer race gets a time that does not run out in practice, about eleven and a half
        // days. If the switch has gone off since the race was decided, it gets 999 seconds.
        timer.set(ostrel_race_switches.explorer_mode ? explorer_time_ms : open_time_ms, flow.now_ms);
    }
    flow.services->sound().queue_word(sound_start);
    send_reset_sound_commands();
    ostrel_checkpoints.lap_start_ms = flow.now_ms;
    ostrel_checkpoints.split_digits = {};
    enter_mode(flow, ostrel_mode::racing);
    // prepare_race chose this tune from the track number.
    flow.services->sound().music(music_kind_play, music_track);
    build_cd_player_hud(flow);
}

void end_race_flow_session() {
    // The digit goes while the element list still lives; the next session
    // starts with no countdown sound played.
    show_countdown(false);
    set_countdown_cues(nullptr);
    countdown_cues_of_game().sound = nullptr;
    // Drops the countdown marks, the cars driven here and the other per-race state in one go, so a
    // new field needs a fitting default value.
    ostrel_race = ostrel_race_flow{};
}

}  // namespace tvl
