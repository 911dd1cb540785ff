#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/fmt/fmt.h>

#include "audio/vennix/music_stream.h"
#include "games/vennix/flow/race_codes.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "games/vennix/flow/race_display_state.h"
#include "games/vennix/flow/race_rig.h"
#include "games/vennix/flow/screen_models.h"
#include "games/vennix/flow/track_checkpoints.h"
#include "games/vennix/flow/world_fog.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/race/race_start_values.h"
#include "render/log_capture.h"
#include "runtime/race_globals.h"
#include "games/vennix/world/race_dob_services.h"

namespace tvl::test {
namespace {

bool any_active_call_of(vennix_sound_layer& layer, std::uint32_t cue) {
    for (sound_call* call : layer.calls.active_calls())
        if (call->cue_id == cue) return true;
    return false;
}

TEST(race_countdown, a_start_more_than_three_seconds_away_shows_no_digit) {
    race_rig r;
    r.enter(vennix_state::countdown, 35000);
    r.race_frame();
    EXPECT_TRUE(r.race.countdowns.empty());
    EXPECT_EQ(r.memory().countdown, 4);
    EXPECT_EQ(state_time_left(r.flow), 4000);
    // The timer is set only from the first remaining time.
    r.race_frame(100);
    EXPECT_EQ(r.memory().countdown, 3);
    EXPECT_EQ(r.race.countdowns, std::vector<std::int32_t>{1});
    EXPECT_EQ(state_time_left(r.flow), 3900);
    EXPECT_EQ(r.state(), state_word(vennix_state::countdown));
    r.race_frame(3900);
    EXPECT_EQ(r.race.countdowns.back(), 0);
    EXPECT_EQ(r.memory().countdown, 0);
    EXPECT_EQ(r.state(), state_word(vennix_state::start));
}

// A cabinet racing alone leads its own race: without a lead slot it would
// never get a start time and count down for ever.
TEST(race_countdown, a_solo_race_without_a_lead_slot_starts_on_its_own_clock) {
    race_rig r;
    r.fe().solo = true;
    ASSERT_EQ(r.memory().lead_slot, -1);
    r.enter(vennix_state::countdown, 35000);
    r.race_frame();
    EXPECT_EQ(r.memory().lead_slot, 0);
    EXPECT_EQ(r.memory().ready_mask, 1u);
    EXPECT_NE(r.link->own_record().race_start_ticks.load(), 0);
    r.race_frame(4000);
    EXPECT_EQ(r.state(), state_word(vennix_state::start));
}

TEST(race_countdown, a_linked_station_that_is_not_ready_holds_the_start_until_ten_seconds_remain) {
    race_rig r;
    r.enter(vennix_state::countdown, 35000);
    r.memory().ready_mask = 0b11;
    r.link->station_records()[1].present = 3000;
    r.link->station_records()[1].game_state = 12;
    r.race_frame();
    EXPECT_FALSE(r.memory().ready_latch);
    EXPECT_EQ(r.link->own_record().race_start_ticks.load(), 0);
    r.race_frame(25000);  // under 10000 ms left
    EXPECT_TRUE(r.memory().ready_latch);
    EXPECT_EQ(r.memory().ready_mask, 1u);
    EXPECT_NE(r.link->own_record().race_start_ticks.load(), 0);
}

// The countdown waits for the stations the race start put in this race:
// a solo race does not wait on a station the last race latched, and a
// two-cabinet race counts as linked.
TEST(race_countdown, a_solo_and_a_two_cabinet_race_leave_the_countdown_promptly) {
    struct row {
        const char* name;
        std::uint32_t station_mask;
        std::uint32_t last_ready_mask;
        std::uint16_t other_state;
        bool linked;
    };
    const row rows[] = {
        {"solo after a linked race", 0b1, 0b11, 0, false},
        {"two cabinets", 0b11, 0b1, 14, true},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        race_rig r;
        race_globals.race_station_mask = c.station_mask;
        r.memory().ready_mask = c.last_ready_mask;
        r.link->station_records()[1].present = 3000;
        r.link->station_records()[1].game_state = c.other_state;
        r.enter(vennix_state::loading, 35000);
        r.race_frame();
        ASSERT_EQ(r.state(), state_word(vennix_state::countdown));
        std::int64_t waited = 0;
        while (r.state() == state_word(vennix_state::countdown) && waited < 40000) {
            r.race_frame(100);
            waited += 100;
        }
        race_globals.race_station_mask = 0;
        EXPECT_NE(r.state(), state_word(vennix_state::countdown));
        EXPECT_LE(waited, 5000);
        EXPECT_EQ(r.memory().ready_mask, c.station_mask);
        // A handling code counts only when no other station races.
        r.type_code(race_codes.direct_handling[0]);
        EXPECT_EQ(r.race.handlings.empty(), c.linked);
    }
}

TEST(race_start, a_late_start_loses_its_delay_and_one_second) {
    struct row {
        bool solo_without_drones;
        std::int64_t limit;
    };
    for (const row& c : {row{false, 60000}, row{true, 999000}}) {
        race_rig r;
        setup_track_checkpoints(r.memory().checkpoints, 0, {});
        r.fe().solo = c.solo_without_drones;
        r.link->own_record().flags = c.solo_without_drones ? 0 : station_flag::drones;
        r.race.bug_fix = true;
        r.flow.state.race_start.slot_station_number = {3, 0, 1, 2, 4, 5, 6, 7};
        race_globals.game_mode = state_word(vennix_state::start);
        // 200 ms past the countdown's end at the frame's clock.
        race_globals.timer.set(0, r.services.now + 16 - 200);
        r.race_frame();
        EXPECT_EQ(r.state(), state_word(vennix_state::racing));
        // What the simulation thread reads of the start: its time, which the
        // clutch ramp counts from, and the slots' station numbers.
        EXPECT_EQ(vennix_flags.race_start_ms.load(), r.memory().race_start_ms);
        EXPECT_EQ(vennix_flags.engine_start_ms.load(), r.memory().race_start_ms);
        EXPECT_EQ(vennix_flags.slot_station_number[0].load(), 3);
        EXPECT_EQ(vennix_flags.slot_station_number[3].load(), 2);
        EXPECT_EQ(state_time_left(r.flow), c.limit - 200 - 1000);
        EXPECT_EQ(r.race.count("parameter_defaults"), 1u);
        // A race against the clock is a timed race: its coins add time.
        EXPECT_EQ(race_coins.timed, !c.solo_without_drones);
        EXPECT_EQ(race_coins.clock.limit_ms, c.limit);
        race_coins = {};
    }
}

// The first start after the program started gives every linked station
// 4 s more before it counts as gone; later starts leave the time-outs be.
TEST(race_start, only_the_first_start_lengthens_the_linked_stations_time_outs) {
    vennix_race_started = false;
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first);
        race_rig r;
        setup_track_checkpoints(r.memory().checkpoints, 0, {});
        auto& stations = r.link->station_records();
        stations[2].present = 3000;
        stations[5].present = 1;
        stations[6].present = 0;
        race_globals.game_mode = state_word(vennix_state::start);
        race_globals.timer.set(0, r.services.now);
        r.race_frame();
        ASSERT_EQ(r.state(), state_word(vennix_state::racing));
        EXPECT_EQ(stations[2].present.load(), first ? 7000u : 3000u);
        EXPECT_EQ(stations[5].present.load(), first ? 4001u : 1u);
        EXPECT_EQ(stations[6].present.load(), 0u) << "a station that is not there stays away";
        EXPECT_TRUE(vennix_race_started.load());
    }
    vennix_race_started = false;
}

// The radio button in a race sends the playing music's level again at the
// channel's share (255, 160, 0 of 255), its fade applied; the race's start
// plays the track's own music ("track1" for track 0, which the radio scales).
TEST(race_radio, each_press_sends_the_music_level_again_at_the_channels_share) {
    const std::uint8_t full = music_track_row(2).level;
    race_rig r;
    setup_track_checkpoints(r.memory().checkpoints, 0, {});
    vennix_sound_calls& calls = vennix_sound_call_state();
    calls.music.level = 1.0f;
    race_globals.game_mode = state_word(vennix_state::start);
    race_globals.timer.set(0, r.services.now);
    r.race_frame();
    ASSERT_EQ(r.state(), state_word(vennix_state::racing));
    ASSERT_EQ(r.sound.music.starts.size(), 1u);
    EXPECT_EQ(r.sound.music.starts[0].track, 2);
    ASSERT_EQ(r.sound.music.starts[0].level, full);

    struct row {
        float fade;
        std::int32_t channel;
        std::uint8_t level;
    };
    const row presses[] = {
        {1.0f, 1, static_cast<std::uint8_t>(full * 160 / 255)},
        {1.0f, 2, 0},
        {1.0f, 0, full},
        {0.5f, 1, static_cast<std::uint8_t>(full * 160 / 255 / 2)},
    };
    for (const row& p : presses) {
        calls.music.level = p.fade;
        r.sound.music.volumes.clear();
        r.race_frame(16, control(vennix_control::radio));
        r.release(control(vennix_control::radio));
        EXPECT_EQ(r.memory().radio_channel, p.channel);
        EXPECT_EQ(r.sound.music.volumes, std::vector<std::uint8_t>{p.level}) << "channel " << p.channel;
    }
    calls.music.level = 1.0f;
}

TEST(race_radio, the_countdowns_radio_sends_the_level_too) {
    race_rig r;
    vennix_sound_call_state().music.level = 1.0f;
    r.enter(vennix_state::countdown, 35000);
    r.sound.layer.music.select_music_track(2, false);
    r.race_frame(16, control(vennix_control::radio));
    EXPECT_EQ(r.memory().radio_channel, 1);
    EXPECT_EQ(r.sound.music.volumes, std::vector<std::uint8_t>{static_cast<std::uint8_t>(music_track_row(2).level * 160 / 255)});
}

TEST(race_clock, time_up_waits_for_rolling_cars_and_a_bonus_cancels_the_alarm) {
    race_rig r;
    clear_race_end_flags();
    r.enter(vennix_state::racing, 100);
    r.race.cars[0].speed = 10.0f;
    r.race_frame();
    EXPECT_EQ(vennix_flags.race_time_expired.load(), 0);
    r.race_frame(200);
    EXPECT_TRUE(r.memory().race_over);
    EXPECT_EQ(vennix_flags.race_time_expired.load(), 1);  // the cars stop driving
    EXPECT_TRUE(any_active_call_of(r.sound.layer, 28));
    r.race_frame();
    EXPECT_EQ(r.state(), state_word(vennix_state::racing));  // still rolling
    // A time bonus while the car still rolls.
    race_globals.timer.duration_ms = race_globals.timer.duration_ms.load() + 10000;
    r.race_frame();
    EXPECT_FALSE(r.memory().race_over);
    EXPECT_FALSE(any_active_call_of(r.sound.layer, 28));
    // Time up again, and the car stops: the race ends.
    r.race_frame(10000);
    r.race.cars[0].speed = 2.0f;
    r.race_frame();
    EXPECT_EQ(r.link->own_record().end_flag.load(), 1);
    EXPECT_EQ(r.state(), state_word(vennix_state::finished));
}

// The race display draws the results in place of the HUD by its own flag:
// the end of a race must raise that flag, and the race's unload lower it.
TEST(race_end_results, a_race_ended_on_time_shows_the_results_overlay_until_it_is_unloaded) {
    race_rig r;
    clear_race_end_flags();
    race_display.results_overlay_shown = 0;
    r.enter(vennix_state::racing, 100);
    r.race.cars[0].speed = 0.0f;
    r.race_frame();
    r.race_frame(200);
    for (int i = 0; i < 4 && r.state() != state_word(vennix_state::results); ++i) r.race_frame();
    ASSERT_EQ(r.state(), state_word(vennix_state::results));
    EXPECT_EQ(race_display.results_overlay_shown, 1);
    EXPECT_EQ(r.flow.state.models.overlay_set, overlay_hud);
    // The results stay up for their time, then the race is torn down.
    r.race_frame(1000);
    EXPECT_EQ(r.state(), state_word(vennix_state::results));
    EXPECT_EQ(race_display.results_overlay_shown, 1);
    for (int i = 0; i < 20 && r.state() != state_word(vennix_state::attract); ++i) r.race_frame(500);
    ASSERT_EQ(r.state(), state_word(vennix_state::attract));
    EXPECT_EQ(race_display.results_overlay_shown, 0);
}

TEST(race_checkpoints, markers_laps_bonuses_and_the_finish_follow_the_players_progress) {
    progress_rig r;
    r.enter(vennix_state::racing, 60000);
    r.race.laps = 3;
    r.race_frame();
    ASSERT_EQ(r.memory().markers.count, 15u);
    const std::int64_t duration = race_globals.timer.duration_ms.load();
    r.drive_to(1500.0f);  // the first marker (1000)
    EXPECT_EQ(r.memory().markers.next_marker, 1u);
    EXPECT_EQ(r.race.splits.size(), 1u);
    // Track 0's first row gives 10 s.
    EXPECT_EQ(race_globals.timer.duration_ms.load(), duration + 10000);
    r.drive_to(5200.0f);  // up to the lap line (5000)
    EXPECT_EQ(r.memory().laps.laps, 1u);
    EXPECT_EQ(r.memory().markers.remaining_laps, 2);
    for (float p = 6000.0f; p <= 15000.0f; p += 1000.0f) r.drive_to(p + 10.0f);
    EXPECT_EQ(r.memory().laps.laps, 3u);
    EXPECT_NE(r.memory().finish_ms[0], 0);
    EXPECT_EQ(r.memory().result[0], 1);
    EXPECT_EQ(r.memory().place[0], 0);
    EXPECT_LE(state_time_left(r.flow), 5000);
    EXPECT_TRUE(r.memory().race_ended);
    EXPECT_TRUE(r.memory().end_music_chosen);
}

// The log says each checkpoint the player passes, counted over the race's
// laps, and the finish; a race that runs out of time says how far it got.
TEST(race_checkpoints, the_log_says_each_checkpoint_passed_and_how_the_race_ended) {
    const std::regex passed_line(R"(Vennix: checkpoint (\d+) of (\d+) passed at (\d+\.\d\d) s \(lap (\d+)\))");
    {
        log_capture log;
        progress_rig r;
        r.enter(vennix_state::racing, 60000);
        r.race.laps = 2;
        r.race_frame();
        ASSERT_EQ(r.memory().markers.count, 10u);
        for (float p = 1000.0f; p <= 10000.0f; p += 1000.0f) r.drive_to(p + 10.0f);
        std::vector<std::array<int, 3>> passed;  // number, of, lap
        double last_s = -1.0;
        for (const std::string& line : log.lines()) {
            std::smatch m;
            if (!std::regex_match(line, m, passed_line)) continue;
            passed.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[4])});
            const double at = std::stod(m[3]);
            EXPECT_GT(at, last_s) << line;
            last_s = at;
        }
        // Track 0's five rows: four checkpoints and the lap line on lap 1,
        // four more on lap 2, then the finish.
        const std::vector<std::array<int, 3>> expected{{1, 9, 1}, {2, 9, 1}, {3, 9, 1}, {4, 9, 1}, {5, 9, 1},
                                                       {6, 9, 2}, {7, 9, 2}, {8, 9, 2}, {9, 9, 2}};
        EXPECT_EQ(passed, expected);
        const double finish_s = static_cast<double>(r.memory().finish_ms[0]) / 1000.0;
        ASSERT_GT(finish_s, last_s);
        EXPECT_TRUE(log.contains(fmt::format("Vennix: the player finished the race in {:.2f} s", finish_s)));
        EXPECT_FALSE(log.contains_prefix("Vennix: the race's time ran out"));
    }
    {
        log_capture log;
        progress_rig r;
        r.enter(vennix_state::racing, 60000);
        r.race.laps = 2;
        r.race_frame();
        r.drive_to(1010.0f);
        r.memory().race_start_ms = r.flow.now_ms;
        r.race.cars[0].speed = 10.0f;
        r.race_frame(120000);
        ASSERT_TRUE(r.memory().race_over);
        EXPECT_TRUE(log.contains("Vennix: the race's time ran out after 120.00 s, 1 of 9 checkpoints passed"))
            << (log.lines().empty() ? std::string() : log.lines().back());
        EXPECT_FALSE(log.contains_prefix("Vennix: the player finished"));
    }
}

// The world's lap triggers follow the human cars over the shared markers:
// the first marker starts lap 1, each lap line the next lap, the final lap's
// list once; the finish approach is queued once, even after falling back.
TEST(race_checkpoints, lap_triggers_and_the_finish_approach_fire_once_each) {
    struct row {
        std::uint8_t laps;
        std::vector<std::int32_t> lap_triggers;
    };
    for (const row& c : {row{3, {1, 2, 3, 4}}, row{1, {1, 2}}}) {
        SCOPED_TRACE(c.laps);
        progress_rig r;
        r.enter(vennix_state::racing, 60000);
        r.race.laps = c.laps;
        r.race_frame();
        const float pre_finish = r.memory().markers.pre_finish;
        const float finish = r.memory().markers.finish;
        ASSERT_LT(pre_finish, finish);
        for (float p = 500.0f; p < pre_finish; p += 500.0f) r.drive_to(p);
        EXPECT_EQ(r.race.count("finish_approach"), 0u);
        r.drive_to(pre_finish + 10.0f);
        r.drive_to(pre_finish - 300.0f);  // spun back behind it
        r.drive_to(pre_finish + 10.0f);
        EXPECT_EQ(r.race.count("finish_approach"), 1u);
        r.drive_to(finish + 10.0f);
        EXPECT_EQ(r.race.lap_triggers, c.lap_triggers);
        EXPECT_EQ(r.race.count("final_lap"), 1u);
        EXPECT_EQ(r.race.count("finish_approach"), 1u);
    }
}

// The track map trades its lap-line flag for the laps left while two or
// more laps remain after a lap line.
TEST(race_checkpoints, the_lap_target_shows_the_laps_left_while_two_or_more_remain) {
    progress_rig r;
    r.enter(vennix_state::racing, 60000);
    r.race.laps = 3;
    r.race_frame();
    EXPECT_FALSE(r.memory().markers.laps_left);
    r.drive_to(5200.0f);  // lap 1 done: 2 to go
    EXPECT_TRUE(r.memory().markers.laps_left);
    for (float p = 6000.0f; p <= 10000.0f; p += 1000.0f) r.drive_to(p + 10.0f);
    EXPECT_EQ(r.memory().laps.laps, 2u);  // 1 to go: the flag shows again
    EXPECT_FALSE(r.memory().markers.laps_left);
}

// Each lap line moves the lap target to the lap-line checkpoint's place on
// the track map (less half the flag's picture); a track without that
// checkpoint keeps the set-up's place.
TEST(race_checkpoints, each_lap_line_puts_the_lap_target_at_the_lap_line_checkpoint) {
    progress_rig r;
    r.enter(vennix_state::racing, 60000);
    r.race.laps = 3;
    vennix_race_hud.map_scale = {0.5f, 0.25f};
    vennix_race_hud.map_origin = {10.0f, 20.0f};
    vennix_race_hud.lap_flag = {7.0f, 9.0f};
    r.race_frame();  // the markers are laid out by now
    race_checkpoints& cps = r.memory().checkpoints;
    cps.entries[static_cast<std::size_t>(cps.lap_line)].position = {400.0f, 5.0f, 800.0f};
    r.drive_to(5200.0f);
    ASSERT_EQ(r.memory().laps.laps, 1u);
    EXPECT_FLOAT_EQ(r.memory().markers.lap_line[0], 196.0f);
    EXPECT_FLOAT_EQ(r.memory().markers.lap_line[1], 206.0f);

    cps.count = cps.lap_line;  // the lap line's checkpoint is gone
    for (float p = 6000.0f; p <= 10000.0f; p += 1000.0f) r.drive_to(p + 10.0f);
    ASSERT_EQ(r.memory().laps.laps, 2u);
    EXPECT_FLOAT_EQ(r.memory().markers.lap_line[0], 7.0f);
    EXPECT_FLOAT_EQ(r.memory().markers.lap_line[1], 9.0f);
    vennix_race_hud = {};
}

TEST(race_checkpoints, unlimited_time_passes_markers_without_bonus_or_split) {
    progress_rig r;
    r.enter(vennix_state::racing, 60000);
    r.race_frame();
    r.memory().modifiers.unlimited_time = true;
    r.drive_to(2500.0f);
    EXPECT_TRUE(r.race.splits.empty());
    EXPECT_EQ(r.memory().markers.next_marker, 2u);
    EXPECT_EQ(state_time_left(r.flow), 60000);  // held
    r.memory().modifiers.unlimited_time = false;
    r.drive_to(3500.0f);
    EXPECT_EQ(r.race.splits.size(), 1u);
    EXPECT_EQ(r.memory().markers.next_marker, 3u);
}

// The race set-up asks for the track's fog along the lap: from the
// countdown's first frame the frame's fog step applies the track's curve at
// the player's progress.
TEST(race_flow, the_race_set_up_puts_the_tracks_fog_curve_on_the_scene) {
    race_rig r;
    vennix_fog = world_fog_state{};
    fog = fog_state{};
    race_globals.selected_track = 0;
    r.enter(vennix_state::loading, 35000);
    r.race_frame();
    ASSERT_EQ(r.state(), state_word(vennix_state::countdown));
    EXPECT_EQ(vennix_fog.request, fog_track_curve);
    r.race_frame();
    EXPECT_EQ(vennix_fog.applied, fog_track_curve);
    fog_state expected;
    set_fog_table(track_fog_at(0, vennix_fog.progress), expected);
    EXPECT_TRUE(fog.enabled);
    EXPECT_EQ(fog.packed_colour, expected.packed_colour);
    EXPECT_EQ(fog.table, expected.table);
    vennix_fog = world_fog_state{};
    fog = fog_state{};
}

TEST(race_flow, a_failed_race_load_goes_back_to_the_attract_sequence) {
    race_rig r;
    r.race.assets_load = false;
    r.enter(vennix_state::loading, 35000);
    r.race_frame();
    EXPECT_EQ(r.state(), state_word(vennix_state::attract));
    EXPECT_EQ(r.race.count("set_up_cars"), 0u);
    EXPECT_FALSE(r.memory().unload_pending);
}

TEST(race_flow, a_signed_in_players_race_updates_players_and_scores) {
    progress_rig r;
    player_record& record = r.players->create_player_record();
    record.set_name("ROSA");
    record.set_number(make_player_number("5551234"));
    const auto track = static_cast<unsigned>(std::clamp<std::int32_t>(race_globals.selected_track.load(), 0, 7));
    record.set_wins(track, 70000);  // a damaged count shows as the most a station carries
    r.players->players.current = &record;
    r.players->save_player_profiles();
    run_whole_race(r);
    EXPECT_EQ(r.link->own_record().wins.load(), 65535) << "the other cabinets see the player's wins on the track";
    const std::string summary = r.folder.summarize_saved_files();
    EXPECT_NE(summary.find("player ROSA races 1"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("scores 0"), std::string::npos) << summary;
    EXPECT_EQ(r.folder.check_saved_files(1), "");
    // The finished race's ghost: its finish time and one lap.
    const auto phantom = std::find_if(r.race.calls.begin(), r.race.calls.end(),
                                      [](const std::string& c) { return c.rfind("phantom ", 0) == 0; });
    ASSERT_NE(phantom, r.race.calls.end());
    EXPECT_NE(*phantom, "phantom 0 1");
    EXPECT_EQ(phantom->substr(phantom->size() - 2), " 1");
}

TEST(race_flow, a_guests_race_changes_no_file) {
    progress_rig r;
    r.players->save_player_profiles();
    const auto players_before = r.folder.read("players.rwm");
    const auto scores_before = r.folder.read("scores.rwm");
    r.link->own_record().wins = 9;  // the last signed-in player's
    run_whole_race(r);
    EXPECT_EQ(r.link->own_record().wins.load(), 0) << "a guest has no wins";
    EXPECT_EQ(r.folder.read("players.rwm"), players_before);
    EXPECT_EQ(r.folder.read("scores.rwm"), scores_before);
}

// A finish under the track's free-game time earns a free game: with the
// free-game continue setting on, the attract the results return to starts
// the next game by itself. The track's time comes from one earlier result
// (its threshold is that result less 1 ms); the whole race takes seconds.
TEST(race_flow, a_finish_under_the_free_game_time_starts_the_next_game_by_itself) {
    struct row {
        std::int32_t earlier_result_ms;  // one lap
        bool continue_on;
        bool starts;
    };
    for (const row& c : {row{600000, true, true}, row{1000, true, false}, row{600000, false, false}}) {
        SCOPED_TRACE(fmt::format("earlier result {} ms, continue {}", c.earlier_result_ms, c.continue_on));
        progress_rig r;
        r.settings.free_game_continue = c.continue_on;
        r.players->set_free_game_ghost(true);
        r.players->record_team_result(0, 0, c.earlier_result_ms, 1, true);
        run_whole_race(r);
        ASSERT_EQ(r.state(), state_word(vennix_state::attract));
        // The fixture's own check: the finish beat the time or not.
        ASSERT_EQ(r.memory().free_game, c.earlier_result_ms == 600000);
        for (int i = 0; i < 10 && r.state() == state_word(vennix_state::attract); ++i) r.frame(100);
        EXPECT_EQ(r.state() == 4, c.starts) << "state " << r.state();
    }
}

}  // namespace
}  // namespace tvl::test

namespace tvl::test {
namespace {

TEST(race_end, a_linked_stations_end_flag_ends_the_race_here) {
    race_rig r;
    r.enter(vennix_state::racing, 60000);
    r.memory().ready_mask = 0b11;
    r.link->station_records()[1].present = 3000;
    r.link->station_records()[1].end_flag = 1;
    r.race_frame();
    EXPECT_EQ(r.state(), state_word(vennix_state::finished));
    EXPECT_TRUE(r.memory().race_ended);
    EXPECT_TRUE(r.memory().ended_by_link);
    EXPECT_LE(state_time_left(r.flow), 5000);
    // A station that left (time-out 0) does not count.
    race_rig quiet;
    quiet.enter(vennix_state::racing, 60000);
    quiet.memory().ready_mask = 0b11;
    quiet.link->station_records()[1].end_flag = 1;
    quiet.race_frame();
    EXPECT_EQ(quiet.state(), state_word(vennix_state::racing));
}

TEST(race_end, the_same_finish_value_twice_does_not_reorder) {
    race_rig r;
    r.enter(vennix_state::racing, 60000);
    clear_race_end_flags();
    update_race_order(r.flow, 3, 50000, false);
    update_race_order(r.flow, 1, 40000, false);
    EXPECT_EQ(r.memory().place[1], 0);
    EXPECT_EQ(r.memory().place[3], 1);
    // The simulation thread sees who finished.
    EXPECT_EQ(vennix_flags.player_finished[3].load(), 1);
    EXPECT_EQ(vennix_flags.player_finished[1].load(), 1);
    EXPECT_EQ(vennix_flags.player_finished[2].load(), 0);
    r.memory().place[3] = 7;  // a second report of the same value changes nothing
    update_race_order(r.flow, 3, 50000, false);
    EXPECT_EQ(r.memory().place[3], 7);
    // Outside states 8 and 10 nothing is recorded.
    r.enter(vennix_state::countdown, 1000);
    update_race_order(r.flow, 5, 30000, false);
    EXPECT_EQ(r.memory().result[5], 0);
}

// A new race's link bookkeeping: this station's start, end and finish
// words cleared, the finish times gone and the slots in station order.
TEST(race_reset, a_race_reset_clears_this_stations_race_words_and_the_slot_order) {
    race_rig r;
    vennix_station_status& own = r.link->own_record();
    own.race_start_ticks = 123456;
    own.end_flag = 1;
    for (auto& w : own.finish_words) w = 0x1234;
    r.memory().finish_ms = {5000, 0, 7000};
    r.link->slots.station_of_slot[0] = 3;
    r.link->slots.slot_of_station[3] = 0;
    r.flow.now_ms = 98765;
    reset_vennix_race_state(r.flow);
    EXPECT_EQ(own.race_start_ticks.load(), 0);
    EXPECT_EQ(own.end_flag.load(), 0);
    for (const auto& w : own.finish_words) EXPECT_EQ(w.load(), vennix_station_status::empty_finish);
    EXPECT_EQ(own.last_heard_ms, 98765);
    for (const std::int64_t f : r.memory().finish_ms) EXPECT_EQ(f, 0);
    for (std::uint8_t i = 0; i < link_station_count; ++i) {
        EXPECT_EQ(r.link->slots.station_of_slot[i].load(), i);
        EXPECT_EQ(r.link->slots.slot_of_station[i].load(), i);
    }
}

TEST(race_unload, nothing_happens_unless_the_unload_flag_is_set) {
    race_rig r;
    race_globals.mirrored_track = 1;
    r.memory().new_best_lap = true;
    vennix_unload_race(r.flow);
    EXPECT_EQ(race_globals.mirrored_track.load(), 1);
    EXPECT_TRUE(r.memory().new_best_lap);
    r.memory().unload_pending = true;
    vennix_unload_race(r.flow);
    EXPECT_EQ(race_globals.mirrored_track.load(), 0);
    EXPECT_FALSE(r.memory().new_best_lap);
    EXPECT_FALSE(r.memory().unload_pending);
}

TEST(race_view, view_times_add_up_per_view) {
    race_rig r;
    r.services.now = 10000;
    r.flow.now_ms = 10000;
    set_view_mode(r.flow, 2);
    r.flow.now_ms = 13000;
    set_view_mode(r.flow, 5);  // not timed
    r.flow.now_ms = 20000;
    set_view_mode(r.flow, 2);
    r.flow.now_ms = 21500;
    set_view_mode(r.flow, 1);
    EXPECT_EQ(r.memory().view_totals_ms[1], 4500);
    EXPECT_EQ(r.memory().view_totals_ms[0], 0);
    EXPECT_EQ(r.memory().view_mode, 1);
}

// A race starts in the last view the player's own races were in: not the
// crash view a race ended in (its view buttons do nothing until a reset),
// nor a camera of the attract's demo race.
// A new profile with the number, signed in.
player_record& sign_in_new_player(race_rig& r, std::string_view number) {
    player_record& p = r.players->create_player_record();
    p.set_number(make_player_number(number));
    r.players->players.current = &p;
    return p;
}

TEST(race_view, the_camera_use_class_is_the_view_of_one_to_three_used_most) {
    struct row {
        const char* what;
        std::array<std::int64_t, 4> totals;
        std::uint8_t camera_class;
    };
    const std::vector<row> rows = {
        {"no time in any view", {0, 0, 0, 0}, 2},
        {"mostly the bumper view", {40000, 1000, 9000, 0}, 0},
        {"mostly the cockpit view", {1000, 30000, 29999, 0}, 1},
        {"a tie with the chase view keeps it", {20000, 5000, 20000, 0}, 2},
        {"a tie of views 1 and 2 takes view 2", {7000, 7000, 100, 0}, 1},
        {"view 4's time is not a class", {100, 200, 300, 90000}, 2},
    };
    for (const row& c : rows) EXPECT_EQ(camera_use_class(c.totals), c.camera_class) << c.what;
}

TEST(race_view, a_race_starts_in_the_view_the_player_used_most_on_the_track_last_time) {
    // The track's preference word, not the view the last race ended in: a
    // crash view or a demo camera left behind never starts a race.
    struct row {
        const char* what;
        bool signed_in;
        std::uint32_t stored_class;
        std::uint8_t left_behind;
        std::uint8_t start_view;
    };
    const std::vector<row> rows = {
        {"the guest, after a race in the bumper view", false, 0, 1, 3},
        {"the guest, after a crash", false, 0, 5, 3},
        {"a player who used the bumper view", true, 0, 5, 1},
        {"a player who used the cockpit view", true, 1, 9, 2},
        {"a player who used the chase view", true, 2, 1, 3},
        {"a stored class above 2 is capped", true, 3, 10, 3},
    };
    for (const row& c : rows) {
        race_rig r;
        race_globals.selected_track = 4;
        if (c.signed_in) {
            player_record& p = sign_in_new_player(r, "5551234");
            p.set_track_settings(4, {c.stored_class << 27});
            p.set_track_settings(3, {2u << 27});
        }
        set_view_mode(r.flow, c.left_behind);
        EXPECT_EQ(race_start_view(r.flow), c.start_view) << c.what;
    }
}

TEST(race_view, the_race_tag_carries_the_view_used_most_into_the_next_race_on_the_track) {
    race_rig r;
    race_globals.selected_track = 2;
    player_record& p = sign_in_new_player(r, "5550001");
    EXPECT_EQ(race_start_view(r.flow), 3) << "a new record starts in the chase view";
    r.flow.now_ms = 1000;
    set_view_mode(r.flow, 3);
    r.flow.now_ms = 6000;
    set_view_mode(r.flow, 2);
    r.flow.now_ms = 30000;
    set_view_mode(r.flow, 5);
    EXPECT_EQ(race_tag_of(r.flow).camera_class(), 1u);
    p.set_track_settings(2, race_tag_of(r.flow));
    EXPECT_EQ(race_start_view(r.flow), 2);
}

}  // namespace
}  // namespace tvl::test
