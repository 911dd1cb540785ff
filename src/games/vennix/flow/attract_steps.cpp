/*
 * Puts the content of the attract steps on the screen: stills, movies and demo races.
 * change_attract_step does both the entry and the leave, and returns whether the step brought its
 * own music and which still it chose. start_stop_demo_race starts a race, advances a running one
 * by a frame or takes it down, with demo_running in attract_step_memory telling a start from a
 * frame. A load or frame that fails ends in skip_demo_race, which takes down what was built,
 * blocks another try until the next entry and ends the step's time.
 */
#include "games/vennix/flow/attract_steps.h"

#include <algorithm>
#include <exception>
#include <string>

#include <spdlog/spdlog.h>

#include "audio/vennix/vennix_sound_layer.h"
#include "base/vennix_settings.h"
#include "games/vennix/flow/attract_sequence.h"
#include "games/vennix/flow/front_end_helpers.h"
#include "games/vennix/flow/race_assets.h"
#include "games/vennix/flow/race_calls.h"
#include "games/vennix/flow/race_display_state.h"
#include "games/vennix/flow/race_flow_states.h"
#include "games/vennix/flow/race_frame.h"
#include "games/vennix/flow/race_load_services.h"
#include "games/vennix/flow/race_sounds.h"
#include "games/vennix/flow/screen_models.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/flow/world_fog.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/race/car_placement.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "runtime/camera_state.h"
#include "runtime/frame_helpers.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"
#include "runtime/screen/screen_element_list.h"

namespace tvl {

namespace {

// 0x3E0 is bits 5 to 9, so a step change clears those and bit 32, while the end of a demo race
// clears bits 8 and 32.
constexpr std::uint64_t step_lamps = 0x3E0 | (std::uint64_t{1} << 32);
constexpr std::uint64_t demo_stop_lamps = 0x100 | (std::uint64_t{1} << 32);
constexpr std::uint64_t hud_lamp = std::uint64_t{1} << 32;
constexpr std::int32_t demo_volume_level = 8;
constexpr std::int64_t tick_wrap = 50'000'000;
constexpr std::int32_t screen_step = screen_mode::attract_step;
constexpr std::int32_t loop_movie_14 = 5;
constexpr std::int32_t loop_movie_34 = 19;
constexpr std::int32_t loop_movie_15 = 21;
constexpr std::int32_t music_14 = 28;
constexpr std::int32_t music_34 = 29;
constexpr std::size_t languages = 6;
constexpr std::int32_t no_step = 255;
constexpr float attract_camera_z = 0.0078125f;
constexpr int attract_volume_mode = -2;

// Which still of the stills movie a step shows. Steps 3 and 5-9, 38 by
// edition (Kestine first); 10-12 by text language; the plain steps take the
// four candidates of the language's row in turn (byte 1 carries the
// free-game times); step 39 one of four at random.
constexpr std::array<std::int32_t, 2> step3_still{19, 44};
constexpr std::array<std::array<std::int32_t, 7>, 2> logo_stills{{{24, 25, 26, 27, 28, 29, 30}, {46, 47, 48, 49, 51, 52, 53}}};
constexpr std::array<std::array<std::int32_t, languages>, 3> language_stills{{
    {31, 32, 33, 34, 35, 36}, {37, 38, 39, 40, 41, 42}, {54, 55, 56, 57, 58, 59}}};
constexpr std::array<std::array<std::int32_t, 4>, languages> plain_stills_kestine{{
    {0, 23, 1, 2}, {3, 4, 5, 6}, {7, 9, 8, 11}, {12, 10, 13, 15}, {16, 14, 17, 18}, {21, 20, 22, 1}}};
constexpr std::array<std::array<std::int32_t, 4>, languages> plain_stills_other{{
    {43, 50, 1, 2}, {3, 4, 5, 6}, {7, 9, 8, 11}, {12, 10, 13, 15}, {16, 14, 17, 18}, {21, 45, 22, 1}}};
constexpr std::array<std::int32_t, 4> step39_movies{21, 22, 23, 26};

bool is_demo_track_step(std::int32_t step) { return demo_track_of_step(step) >= 0; }

// The demo's drones are set up by the race's own code, as a race's cars are;
// each racing car gets its body variant once (the frame's car step releases
// them and runs their effects).
void start_demo_cars(vennix_flow& flow) {
    vennix_race_calls& race = *flow.race;
    race.set_up_race_cars(flow);
    // The set-up's last step: in the attract, a race with its music flag
    // plays its track's music.
    if (race_globals.game_mode.load() == 0 && flow.state.attract_steps.music_on)
        start_race_track_music(flow, race_globals.selected_track.load());
    auto& variant_set = flow.state.race.body_variant_set;
    variant_set = {};
    for (std::int32_t car = 0; car < static_cast<std::int32_t>(variant_set.size()); ++car) {
        const race_car_facts facts = race.car(car);
        if (!facts.in_race) continue;
        race.set_car_body_variant(car, facts.body_variant);
        variant_set[static_cast<std::size_t>(car)] = true;
    }
}

void lamps_off(vennix_flow& flow) {
    flow.services->set_lamp_bits(step_lamps, false);
    flow.services->leds_off();
}

std::size_t language_of(vennix_flow& flow) { return std::min<std::size_t>(flow.front->text_language(), languages - 1); }
bool kestine(vennix_flow& flow) { return flow.front->edition() == kestine_edition; }

void show_still(vennix_flow& flow, std::int32_t still) {
    flow.front->play_movie(front_movie::attract, attract_stills_movie, false);
    flow.front->set_movie_frame(front_movie::attract, still);
}

void play_looping(vennix_flow& flow, std::int32_t movie) {
    load_screen_models(flow, screen_step);
    flow.front->play_movie(front_movie::attract, movie, true);
}

// The attract plays at the attract volume: entering a step switches the
// levels to the attract mode unless they are there already.
void set_attract_volume_mode(vennix_flow& flow) {
    const float game = flow.front->game_volume();
    const float attract = flow.front->attract_volume();
    const auto lock = flow.services->lock_game();
    vennix_sound_layer* layer = flow.services->sound_layer();
    // Levels are sent only when the mode is not yet -2, so going from step to step does not send
    // them again. Both volumes are read before the lock is taken, which keeps the locked part to
    // the sound layer.
    if (layer == nullptr || layer->music.volume_mode == attract_volume_mode) return;
    layer->music.send_volume_levels(attract_mode_levels, game, attract);
}

bool sounds_allowed(vennix_flow& flow) { return race_globals.demo_sound_enabled.load() != 0 && flow.services->sound_layer() != nullptr; }

// A demo race on the next track; on success its HISCORE overlay and volume.
void enter_demo_race(vennix_flow& flow, bool sounds, std::int32_t track) {
    attract_step_memory& m = flow.state.attract_steps;
    // When this returns false, skip_demo_race has already dealt with the failure or the start was
    // refused, so the level and the overlay stay as they were.
    if (start_stop_demo_race(flow, true, sounds, track)) {
        m.volume_level = demo_volume_level;
        switch_overlay_model_set(flow, overlay_high_scores);
    }
}

void reset_grid_table() {
    for (link_grid_entry& e : vennix_race_setup.link_grid_table) {
        e.grid_position = 0;
        e.car_source = car_source_nobody;
    }
}

}  // namespace

// The one place a demo race that cannot start (or go on) ends: one log line
// naming the track, the file when one is at fault and the reason; what the
// race had built is taken down and the step ends, so the attract goes on
// with its next step. No new try until a step is entered again.
void skip_demo_race(vennix_flow& flow, std::int32_t track, const std::filesystem::path& file, std::string_view reason) {
    attract_step_memory& m = flow.state.attract_steps;
    if (file.empty())
        spdlog::error("Vennix: the demo race on track {} is skipped: {}", track + 1, reason);
    else
        spdlog::error("Vennix: the demo race on track {} is skipped: {}: {}", track + 1, file.string(), reason);
    m.skipped_demo = {track, file, std::string(reason)};
    // demo_running is set before loading begins, so a race that fails half way through its load is
    // taken down here as well.
    if (m.demo_running) {
        try {
            start_stop_demo_race(flow, false, m.sounds_on, -1);
        } catch (const std::exception& e) {
            spdlog::error("Vennix: taking the skipped demo race down failed: {}", e.what());
        }
    }
    // These are set by hand because a teardown that threw may have stopped before it reached them.
    // demo_failed makes further start calls during this step return false at once, and the timer
    // of 0 ends the step at the next check.
    m.demo_running = false;
    m.demo_prepared = false;
    m.demo_failed = true;
    race_globals.demo_race_active = 0;
    race_globals.cars_ready = 0;
    set_state_timer(flow, 0);
}

std::int32_t demo_track_of_step(std::int32_t step) {
    // The position in demo_track_steps is the track number; -1 stands for a step that is not in
    // the table.
    const auto* found = std::find(demo_track_steps.begin(), demo_track_steps.end(), step);
    return found == demo_track_steps.end() ? -1 : static_cast<std::int32_t>(found - demo_track_steps.begin());
}

std::int32_t next_attract_track_step(vennix_flow& flow, std::int32_t step) {
    const std::span<const std::uint8_t> seq = attract_sequence_of(flow);
    attract_memory& a = flow.state.attract;
    // Every sequence holds a step that is always taken; the bound only keeps
    // a refusing setting from spinning.
    for (std::size_t tries = 0; tries <= 2 * seq.size(); ++tries) {
        // A step outside the table goes to the first track, tracks 0 to 5 go to the one after, and
        // from track 6 the normal order resumes one place on, which is the only case that moves
        // a.index. With the 54 entries of order A the loop gives up after 109 tries.
        const std::int32_t track = demo_track_of_step(step);
        if (track >= 0 && track < 6) {
            step = demo_track_steps[static_cast<std::size_t>(track + 1)];
        } else if (track == 6) {
            a.index = static_cast<std::int16_t>(a.index + 1);
            if (a.index < 0 || static_cast<std::size_t>(a.index) >= seq.size()) a.index = 0;
            step = seq[static_cast<std::size_t>(a.index)];
        } else {
            step = demo_track_steps[0];
        }
        if (accept_attract_step(flow, step)) return step;
    }
    return step;
}

bool accept_attract_step(vennix_flow& flow, std::int32_t step) {
    // Step 10 is the only one that can be refused, when the team percentage is 0. For a demo track
    // step the call also records the track, so it is more than a question.
    if (step == 10) return flow.front->team_percentage() != 0;
    const std::int32_t track = demo_track_of_step(step);
    if (track >= 0) flow.state.attract_steps.demo_track = static_cast<std::int16_t>(track);
    return true;
}

attract_step_entry change_attract_step(vennix_flow& flow, std::int32_t step, bool enter) {
    attract_step_memory& m = flow.state.attract_steps;
    vennix_front_end_services& front = *flow.front;
    lamps_off(flow);
    attract_step_entry entry;
    if (!enter) {
        if (step == 4) {
            // The sounds and track arguments have no effect on a stop; the teardown goes by
            // sounds_on as kept from the start.
            start_stop_demo_race(flow, false, false, -1);
        } else if (step == 13 || step == 21 || step == 33) {
            start_stop_demo_race(flow, false, true, -1);
        } else if (is_demo_track_step(step)) {
            // demo_prepared is put back after the stop, whatever the teardown did to it, because
            // the next demo track step reads it to decide whether to load.
            const bool prepared = m.demo_prepared;
            start_stop_demo_race(flow, false, m.sounds_on, -1);
            m.demo_prepared = prepared;
        } else if (step == join_step) {
            front.set_movie_loop(front_movie::attract, false);
        }
        return {false, -1};
    }
    // This has to come before the entries below, since a start is refused while demo_failed is
    // set. Each entry thus gets a new try.
    m.demo_failed = false;
    set_attract_volume_mode(flow);
    const std::size_t language = language_of(flow);
    const std::size_t edition = kestine(flow) ? 0 : 1;
    if (step == 3) {
        load_screen_models(flow, screen_step);
        show_still(flow, step3_still[edition]);
    } else if (step == 4) {
        enter_demo_race(flow, false, -1);
    } else if ((step >= 5 && step <= 9) || step == 38) {
        // Steps 5 to 9 use columns 0 to 4 and step 38 uses column 5: step 7 on the Kestine edition
        // shows still 26, step 38 on another edition still 52.
        show_still(flow, logo_stills[edition][step == 38 ? 5 : static_cast<std::size_t>(step - 5)]);
    } else if (step >= 10 && step <= 12) {
        load_screen_models(flow, screen_step);
        show_still(flow, language_stills[static_cast<std::size_t>(step - 10)][language]);
    } else if (step == 13 || step == 21 || step == 33) {
        // These three steps are tested before is_demo_track_step, so they take the next track in
        // turn, with sound, even if the table lists one of them. When the race fails to start,
        // own_music stays false and change_step in attract_sequence.cpp switches the music
        // instead.
        enter_demo_race(flow, true, -1);
        // Its track's music is the step's own.
        entry.own_music = m.demo_running && m.music_on;
    } else if (step == 14 || step == 34) {
        play_looping(flow, step == 14 ? loop_movie_14 : loop_movie_34);
        if (sounds_allowed(flow)) {
            // The layer is fetched again under the lock, since sounds_allowed looked at it without
            // one.
            const auto lock = flow.services->lock_game();
            if (vennix_sound_layer* layer = flow.services->sound_layer())
                layer->music.select_music_track(step == 14 ? music_14 : music_34, false);
            entry.own_music = true;
        }
    } else if (step == 15) {
        play_looping(flow, loop_movie_15);
    } else if (is_demo_track_step(step)) {
        m.demo_track = static_cast<std::int16_t>(demo_track_of_step(step));
        // A prepared race is used once, without loading. Otherwise the old race is unloaded before
        // the new one starts, silently, on the step's own track.
        if (m.demo_prepared) {
            m.demo_prepared = false;
        } else {
            flow.state.race.unload_pending = true;
            vennix_unload_race(flow);
            enter_demo_race(flow, false, m.demo_track);
        }
        m.volume_level = demo_volume_level;
    } else if (step == 35 || step == 37) {
        // Nothing to show.
    } else if (step == join_step) {
        front.set_movie_loop(front_movie::attract, true);
        load_screen_models(flow, screen_mode::selection);
    } else if (step == 39) {
        load_screen_models(flow, screen_step);
        front.play_movie(front_movie::attract,
                         step39_movies[flow.services->random15() % step39_movies.size()], false);
    } else {
        const auto& rows = kestine(flow) ? plain_stills_kestine : plain_stills_other;
        // On other editions language 0 shows 43, 50, 1 and 2 in turn, and the & 3 brings turn 4
        // back to 0. The still is returned as entry.clip, which run_step compares with its
        // free-time table, so byte 1 of each row must agree with that table.
        const std::int32_t still = rows[language][static_cast<std::size_t>(m.movie_turn & 3)];
        m.movie_turn = (m.movie_turn + 1) & 3;
        show_still(flow, still);
        entry.clip = still;
    }
    return entry;
}

bool start_stop_demo_race(vennix_flow& flow, bool start, bool sounds, std::int32_t track) {
    attract_step_memory& m = flow.state.attract_steps;
    vennix_race_load_services* race = flow.race_loads;
    if (!start) {
        // A second stop does nothing, so a step whose race was already skipped can still be left
        // in the usual way.
        if (!m.demo_running) return true;
        m.demo_running = false;
        m.music_on = false;
        if (m.sounds_on) {
            const auto lock = flow.services->lock_game();
            reset_sound_calls();
        }
        if (m.sounds_on) request_cue(flow, -1);
        set_race_hud_models(flow, false);
        flow.race->reset_effect_timers();
        // The cars stop stepping and their effects let their objects go
        // before the next step's scene replaces the race's.
        flow.race->unload_race_scene();
        // The attract's screens look from the origin again.
        setup_camera_projection();
        camera.reset();
        camera.rows[3] = {0.0f, 0.0f, attract_camera_z, 1.0f};
        flow.services->set_lamp_bits(demo_stop_lamps, false);
        flow.services->leds_off();
        reset_vennix_race_state(flow);
        reset_grid_table();
        if (race != nullptr) race->set_link_group(0xFF);
        race_globals.demo_race_active = 0;
        // The demo watched a drone; the next race is the player's own car's.
        race_globals.viewed_car = 0;
        return true;
    }
    if (m.demo_running) {
        // An exception in a frame ends the demo race but not the attract. selected_track still
        // names its track, and the empty path makes the log line give the reason alone.
        try {
            vennix_race_frame(flow);
        } catch (const std::exception& e) {
            skip_demo_race(flow, race_globals.selected_track.load(), {}, e.what());
            return false;
        }
        return true;
    }
    if (m.demo_failed || race == nullptr) return false;

    if (track < 0 || track > 6) {
        // -2 means that no track has been drawn yet. A random 20 gives 20 % 7 - 1 = 5, so the
        // first track is 6, and the one after wraps from 7 to 0. A valid track passed in by the
        // caller leaves this turn untouched.
        if (m.last_demo_track == -2) m.last_demo_track = static_cast<std::int16_t>(flow.services->random15() % 7 - 1);
        track = m.last_demo_track + 1;
        if (track > 6) track = 0;
        m.last_demo_track = static_cast<std::int16_t>(track);
    }
    m.demo_running = true;
    race_globals.demo_race_active = 1;
    race_globals.selected_track = static_cast<std::int16_t>(track);
    race_globals.race_station_mask = 0;
    race_start_memory& rs = flow.state.race_start;
    rs.stations[0].flags = start_flag::drones;
    flow.link->own_record().flags = start_flag::drones;
    auto& grid = vennix_race_setup.link_grid_table;
    grid[0].car_source = car_source_own_cabinet;
    grid[0].grid_position = 7;
    for (std::size_t s = 1; s < grid.size(); ++s) {
        // Entry 0 has taken position 7, and the others fill up from the front: entry 1 gets
        // position 0, entry 2 position 1.
        grid[s].grid_position = static_cast<std::uint8_t>(s - 1);
        grid[s].car_source = 0;
    }
    // Each demo race draws its own start point on the road.
    vennix_driver.demo_start_index = -1;
    // Goes from 1 up to 7 and then back to 1, so successive demo races watch different cars, and
    // car 0, the one a player's race views, is passed over.
    m.viewed_car = static_cast<std::int16_t>(m.viewed_car >= 7 || m.viewed_car < 1 ? 1 : m.viewed_car + 1);
    race_globals.viewed_car = m.viewed_car;
    race_globals.solo_race = 1;
    race->set_link_group(0xFF);
    if (game_time().advance_ticks_10us() > tick_wrap) game_time().restart_ticks_10us();
    // The result is kept because the stop resets the sound calls only for a race that had sounds.
    m.sounds_on = sounds && sounds_allowed(flow);
    m.music_on = m.sounds_on;

    try {
        // Movie slots are released before the race's data is loaded; cars can be set up only after
        // paths and models are there. The first frame runs inside the try as well, so a failure in
        // it is handled like a failed load.
        release_movie_players(flow);
        race->load_track_paths();
        if (!load_race_assets(flow, track, false)) {
            skip_demo_race(flow, track, {}, "its model sets could not be loaded");
            return false;
        }
        start_demo_cars(flow);
        // The demo race runs in black fog over its track.
        request_world_fog(fog_track_fade, demo_race_fog_level);
        vennix_race_frame(flow);
    } catch (const race_file_error& e) {
        // This handler comes first because it can pass on the file at fault; other exceptions
        // reach the log with their text alone.
        skip_demo_race(flow, track, e.file(), e.what());
        return false;
    } catch (const std::exception& e) {
        skip_demo_race(flow, track, {}, e.what());
        return false;
    }
    return true;
}

void set_race_hud_models(vennix_flow& flow, bool show) {
    screen_model_state& models = flow.state.models;
    if (show) {
        if (models.overlay_set != overlay_hud) switch_overlay_model_set(flow, overlay_hud);
        return;
    }
    // The race screens' element group leaves the screen with the HUD.
    race_display_state& display = race_display;
    // The element is taken off the screen before the handle is dropped, because the removal needs
    // the handle.
    if (display.map_group) remove_screen_element(display.map_group);
    display.map_group.reset();
    display.results_overlay_shown = 0;
    flow.services->set_lamp_bits(hud_lamp, false);
    flow.services->leds_off();
    models.overlay_set = 0;
}

void release_movie_players(vennix_flow& flow) {
    race_start_memory& rs = flow.state.race_start;
    if (!rs.movie_release_pending) return;
    rs.movie_release_pending = false;
    vennix_front_end_services& front = *flow.front;
    for (front_movie slot : {front_movie::loading, front_movie::attract}) {
        if (!front.has_movie(slot)) continue;
        // Looping is switched off before the stop, and begin_scene follows once both slots have
        // been dealt with.
        front.set_movie_loop(slot, false);
        front.stop_movie(slot);
    }
    front.begin_scene();
    flow.state.models.overlay_set = 0;
}

}  // namespace tvl
