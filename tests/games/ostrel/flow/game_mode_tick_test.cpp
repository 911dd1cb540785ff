// The first game's frame on a clock the test moves, with recording services
// and parts: the tick's order, the attract schedule over 40 minutes, the
// radio shortcut, the start of a game and the end of a race.
#include "games/ostrel/flow/game_mode_tick.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "games/ostrel/flow/attract_schedule.h"
#include "games/ostrel/flow/flow_rig.h"
#include "games/ostrel/screens/attract_steps.h"

namespace tvl {
namespace {

using test::flow_rig;
using test::recorded_sound;
using events = std::vector<std::string>;

constexpr std::uint64_t bit(std::uint32_t control) { return std::uint64_t{1} << control; }

long count_of(const events& list, const std::string& what) { return std::count(list.begin(), list.end(), what); }

// The tune is set to 3 to show where it ends up: the second word of the 'm' call is 8 above it, 11
// here and 10 for tune 2 in the race end test.
TEST(game_mode_tick, the_first_frame_wakes_the_sound_board_and_marks_the_cabinet_present_once) {
    flow_rig rig;
    rig.flow.state.attract.tune = 3;
    rig.tick();
    EXPECT_EQ(rig.services.recorder.calls,
              (std::vector<recorded_sound>{{'c', {21}}, {'q', {0x8001}}, {'m', {2, 11}}}));
    EXPECT_EQ(count_of(rig.services.events, "present"), 1);
    rig.clear_events();
    rig.tick();
    EXPECT_TRUE(rig.services.recorder.calls.empty());
    EXPECT_EQ(count_of(rig.services.events, "present"), 0);
}

TEST(game_mode_tick, the_link_is_drained_every_frame_and_its_status_sent_each_second) {
    flow_rig rig;
    std::vector<std::int64_t> status_times;
    for (int frame = 0; frame < 200; ++frame) {
        rig.services.events.clear();
        // 58 frames of 17 ms are 986 ms, 59 are 1003 ms, so the status goes out on each 59th
        // frame. 200 frames cover 3400 ms and the sends fall at 1003, 2006 and 3009 ms after the
        // start.
        rig.tick(17);
        EXPECT_EQ(count_of(rig.services.events, "dispatch"), 1);
        if (count_of(rig.services.events, "status") == 1) status_times.push_back(rig.services.clock_ms);
    }
    ASSERT_EQ(status_times.size(), 3u);  // 3.4 s of frames
    EXPECT_EQ(status_times[0], 100'000 + 17 * 59);  // the first frame more than 1000 ms after the start
    for (std::size_t i = 1; i < status_times.size(); ++i) EXPECT_EQ(status_times[i] - status_times[i - 1], 17 * 59);
    // With the link off even the drain is left out.
    rig.services.link_on = false;
    rig.services.events.clear();
    rig.tick();
    EXPECT_EQ(count_of(rig.services.events, "dispatch"), 0);
}

TEST(game_mode_tick, an_unknown_mode_throws_after_the_link_work) {
    for (const std::uint16_t mode : {1, 2, 3, 5, 7, 15, 0xFFFF}) {
        flow_rig rig;
        // This frame uses up the work done once at the start, so the events compared below come
        // from the throwing frame alone. The 1001 ms step that follows makes the status due in it.
        rig.tick();
        rig.clear_events();
        race_globals.game_mode = mode;
        try {
            rig.tick(1001);
            ADD_FAILURE() << "mode " << mode << " did not throw";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid game mode");
        }
        EXPECT_EQ(rig.services.events, (events{"dispatch", "status"})) << mode;
        // The common tail did not run.
        EXPECT_EQ(count_of(rig.parts.events, "effects"), 0);
    }
}

TEST(game_mode_tick, each_mode_goes_to_its_own_work_then_the_common_tail) {
    // Modes 0, 9, 10 and 11 are not in the table; the attract and race end tests cover them.
    const std::map<std::uint16_t, std::string> modes = {{4, "mode 4"},  {6, "mode 6"},  {12, "mode 12"},
                                                        {14, "mode 14"}, {13, "mode 13"}, {8, "mode 8"}};
    for (const auto& [mode, work] : modes) {
        flow_rig rig;
        race_globals.game_mode = mode;
        rig.tick();
        EXPECT_EQ(rig.parts.events, (events{work, "effects"}));
    }
}

TEST(game_mode_tick, nothing_happens_in_attract_until_the_cabinet_has_a_station_number) {
    flow_rig rig;
    // 255 stands for no station number yet. The centring force works all the same: position 640
    // gives a negative force, which pulls left.
    rig.services.claimed = 255;
    rig.services.inputs.steering_position = 640;  // to the right: pulled back left
    rig.run_for(30'000);
    EXPECT_TRUE(rig.parts.shown.empty());
    EXPECT_FLOAT_EQ(rig.services.wheel_force, -20.0f / 127.0f);
    rig.services.claimed = 2;
    rig.tick();
    ASSERT_EQ(rig.parts.shown.size(), 1u);
    // The timer of step 20 runs on while the cabinet waits. Its 8 s are long gone after 30 s, so
    // the first step to be shown is already the next one.
    EXPECT_EQ(rig.parts.shown[0].step, 21);  // the session starts at 20, long over
}

TEST(game_mode_tick, forty_minutes_of_attract) {
    flow_rig rig;
    // The clock, the last status time and the step timer move together, because the timer and the
    // status interval are measured against this clock. Starting at 0 also matters for step 20,
    // whose chance of being left out depends on the session time.
    rig.services.clock_ms = 0;  // a session clock from its start
    rig.flow.state.last_link_status_ms = 0;
    race_globals.timer.set(8000, 0);
    rig.run_for(40 * 60 * 1000, 20);

    const auto& shown = rig.parts.shown;
    ASSERT_GT(shown.size(), 100u);
    // These steps are missing from cycles 1 to 4 and shown in cycle 5. Cycle 0 is not checked for
    // them, as the session starts at step 20 and most of them lie before it.
    const std::set<std::int32_t> left_out = {6, 7, 16, 17, 22};
    std::map<std::uint8_t, std::set<std::int32_t>> steps_of_cycle;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        steps_of_cycle[shown[i].cycle].insert(shown[i].step);
        if (i == 0) continue;
        const auto& before = shown[i - 1];
        // 27 -> 1 counts a cycle; nothing else does.
        if (before.step == 27) {
            // The join screen also ends a cycle, but no cabinet is reported at track select in
            // this run, so 27 is the step to look for.
            EXPECT_EQ(shown[i].step, 1);
            EXPECT_EQ(shown[i].cycle, before.cycle + 1);
        } else {
            EXPECT_EQ(shown[i].cycle, before.cycle);
        }
        // Step 20 is never left out in the first quarter hour.
        if (before.step == 19 && shown[i].at_ms <= 900'000) EXPECT_EQ(shown[i].step, 20);
        // Each step shows for its time (the session's first step for what
        // was left of the start timer).
        if (i > 1)
            EXPECT_EQ(shown[i].at_ms - before.at_ms, attract_steps[static_cast<std::size_t>(before.step)].seconds * 1000)
                << before.step;
    }
    // Asserted first because operator[] would quietly make an empty set for a cycle that was not
    // reached.
    ASSERT_TRUE(steps_of_cycle.count(5));
    for (std::uint8_t cycle = 1; cycle <= 4; ++cycle) {
        for (const std::int32_t step : left_out) EXPECT_FALSE(steps_of_cycle[cycle].count(step)) << +cycle << " " << step;
        // Step 1 has to be there; otherwise an empty cycle would pass the checks for missing
        // steps.
        EXPECT_TRUE(steps_of_cycle[cycle].count(1));
    }
    for (const std::int32_t step : left_out) EXPECT_TRUE(steps_of_cycle[5].count(step)) << step;
    // Step content: a movie step plays its movie each frame, a race step the demo race.
    EXPECT_GT(count_of(rig.parts.events, "movie 2 loop"), 0);
    EXPECT_GT(count_of(rig.parts.events, "demo -1"), 0);
}

TEST(game_mode_tick, radio_held_freezes_the_step_and_a_long_hold_goes_to_step_5) {
    struct hold_case {
        std::int64_t hold_ms;
        std::int32_t step_after;
    };
    // The limit lies between the two holds. After 2500 ms the release goes to step 5 and cycle 0;
    // after 1500 ms it goes on to the next step, 21, although step 20 has time left, and keeps the
    // cycle.
    for (const hold_case c : {hold_case{2500, 5}, hold_case{1500, 21}}) {
        flow_rig rig;
        rig.tick();  // step 20 showing, 8 s on its timer
        // A cycle other than 0 makes the reset by the long hold visible.
        rig.flow.state.attract.cycle = 3;
        rig.services.inputs.held = bit(flow_control::radio);
        rig.services.inputs.pressed = bit(flow_control::radio);
        rig.run_for(c.hold_ms, 10);
        EXPECT_EQ(rig.parts.shown.back().step, 20) << "held radio keeps the step";
        // The step changes on the release, so held is cleared and released set for the same frame.
        rig.services.inputs.held = 0;
        rig.services.inputs.released = bit(flow_control::radio);
        rig.tick(10);
        EXPECT_EQ(rig.parts.shown.back().step, c.step_after) << c.hold_ms;
        EXPECT_EQ(rig.flow.state.attract.cycle, c.step_after == 5 ? 0 : 3);
        // The new step keeps its full time.
        rig.run_for(attract_steps[static_cast<std::size_t>(c.step_after)].seconds * 1000 - 100, 10);
        // The run stops 100 ms short of the step's time. Had the hold been charged to the new
        // step, it would be over by now.
        EXPECT_EQ(rig.parts.shown.back().step, c.step_after);
    }
}

TEST(game_mode_tick, a_cabinet_at_track_select_brings_up_the_join_screen_for_its_time) {
    flow_rig rig;
    rig.tick();
    // The report carries the time left at track select, in milliseconds, and the step timer takes
    // it over as it is.
    rig.services.report = {true, 12'345};
    rig.tick();
    EXPECT_EQ(rig.parts.shown.back().step, attract_step_join);
    EXPECT_EQ(race_globals.timer.remaining_ms(rig.services.clock_ms), 12'345);
    // The join screen is already up, yet the timer follows the new report, here down from 12'345
    // to 3'000 ms.
    rig.services.report = {true, 3'000};
    rig.tick();
    EXPECT_EQ(race_globals.timer.remaining_ms(rig.services.clock_ms), 3'000);
    // Gone from track select: the join screen runs out, then the sequence wraps.
    rig.services.report = {};
    rig.run_for(3'000);
    // The join screen ends like step 27: back to step 1 with the cycle counted up from 0 to 1.
    EXPECT_EQ(rig.parts.shown.back().step, 1);
    EXPECT_EQ(rig.flow.state.attract.cycle, 1);
}

TEST(game_mode_tick, a_press_of_the_accelerator_or_abort_starts_a_game) {
    for (const bool by_abort : {false, true}) {
        flow_rig rig;
        // One second of attract gets step 20 on screen, so that the start of the game has a step
        // to hide.
        rig.run_for(1000);
        rig.clear_events();
        // Any mode other than 1 would do here; it shows that the start of a game sets the fade
        // itself.
        fog.fade_mode = 3;
        if (by_abort) {
            rig.services.inputs.pressed = bit(flow_control::abort);
        } else {
            rig.services.accelerator = true;
        }
        rig.tick();
        // The order counts: the attract step is hidden before the logo comes up, and the common
        // tail runs last.
        EXPECT_EQ(rig.parts.events, (events{"hide 20", "logo", "effects"}));
        EXPECT_EQ(rig.flow.state.attract.step, attract_step_game_start);
        EXPECT_EQ(rig.flow.state.attract.shown_step, attract_step_game_start);
        EXPECT_EQ(rig.flow.state.attract.music_on, 0);
        EXPECT_EQ(rig.services.recorder.calls, (std::vector<recorded_sound>{{'t', {}}, {'q', {0x8002}}}));
        EXPECT_TRUE(std::find(rig.services.events.begin(), rig.services.events.end(), "lamps_off 1000003e0") !=
                    rig.services.events.end());
        EXPECT_EQ(count_of(rig.services.events, "leds_off"), 1);
        EXPECT_EQ(fog.fade_mode, 1u);
        EXPECT_TRUE(fog.fade_white);
    }
}

// A race that ends in mode 9 with player 0's finish as given.
struct race_end_case {
    // The label for the trace in the table test; end_race does not read it.
    const char* what;
    bool finished;
    // In milliseconds, with 0 for a race that has no time.
    std::int32_t time_ms;
    bool demo = false;
    bool extended = false;
};

void end_race(flow_rig& rig, const race_end_case& c) {
    race_globals.selected_track = 3;
    race_globals.demo_race_active = c.demo ? 1 : 0;
    race_globals.mirrored_track = 1;
    player_race_states[0].finish_state = c.finished ? 1 : 0;
    player_race_states[0].result_time = c.time_ms;
    player_race_states[0].car_type = 6;
    rig.services.extended = c.extended;
    // This frame still runs in the mode the rig starts with and uses up the first frame's sounds.
    // Mode 9 is set last, so the caller's next tick is the first frame of the race end; callers
    // that want to skip the game over screen set 11 over it.
    rig.tick();
    rig.clear_events();
    race_globals.game_mode = 9;
}

TEST(game_mode_tick, a_race_ends_through_the_game_over_screen_back_to_attract) {
    flow_rig rig;
    end_race(rig, {"placed 11th", true, 69'500});
    rig.tick();
    EXPECT_EQ(rig.mode(), 10);
    EXPECT_EQ(rig.parts.events, (events{"engines_off", "game_over 1", "effects"}));
    EXPECT_EQ(rig.services.recorder.calls, (std::vector<recorded_sound>{{'q', {0x8022}}}));
    rig.clear_events();
    // 399 frames of 10 ms, each lighting the lamps, leave the screen 10 ms short of its 4000 ms;
    // the next frame ends it.
    rig.run_for(3'990, 10);
    EXPECT_EQ(rig.mode(), 10);
    EXPECT_EQ(count_of(rig.services.events, "lamps 100"), 399);
    rig.clear_events();
    rig.tick(10);  // 4000 ms: over
    EXPECT_EQ(rig.mode(), 11);
    EXPECT_EQ(rig.parts.events, (events{"release", "effects"}));
    EXPECT_EQ(rig.flow.state.scene_release_pending, 1);
    rig.clear_events();
    rig.tick();
    EXPECT_EQ(rig.mode(), 0);
    EXPECT_EQ(rig.services.recorder.calls, (std::vector<recorded_sound>{{'t', {}}, {'q', {0x805C}}}));
    EXPECT_EQ(rig.flow.state.attract.step, 10);  // after a race on track 3
    // The restart counts from this frame. 23'100 ms further on, the music has been started again
    // exactly once.
    EXPECT_EQ(rig.flow.state.sound_timers.music_restart_ms, rig.services.clock_ms);
    // Positions count from 0, so 10 is the eleventh place. Below the top ten there is no name
    // entry, and the row is written at once under a ready name, with the car and mirroring that
    // end_race set.
    const high_score_entry& placed = rig.scores.table[3][10];
    EXPECT_EQ(placed.name_view(), "BLAZE");
    EXPECT_EQ(placed.time_ms, 69'500u);
    EXPECT_EQ(placed.mirrored, 1);
    EXPECT_EQ(placed.car, 6);
    EXPECT_EQ(rig.scores.last_position, 10);
    EXPECT_EQ(rig.scores.last_track, 3);
    EXPECT_TRUE(std::filesystem::exists(rig.save.path() / "qrun" / "highscores.bin"));
    // The attract music comes back 23 s later.
    rig.clear_events();
    rig.flow.state.attract.tune = 2;
    rig.run_for(23'100);
    EXPECT_EQ(rig.services.recorder.calls,
              (std::vector<recorded_sound>{{'s', {0x8000}}, {'q', {0x8001}}, {'m', {2, 10}}}));
}

TEST(game_mode_tick, abort_ends_the_game_over_screen_at_once) {
    flow_rig rig;
    end_race(rig, {"not finished", false, 0});
    rig.tick();
    // For a race that was not finished the 't' and 0x805C calls come here, before 0x8022. For a
    // finished one they wait until mode 11, where the placement decides the sounds.
    EXPECT_EQ(rig.services.recorder.calls,
              (std::vector<recorded_sound>{{'t', {}}, {'q', {0x805C}}, {'q', {0x8022}}}));
    // Abort takes the place of the 4000 ms wait.
    rig.services.inputs.pressed = bit(flow_control::abort);
    rig.tick();
    EXPECT_EQ(rig.mode(), 11);
    rig.clear_events();
    rig.tick();
    EXPECT_EQ(rig.mode(), 0);
    // Not finished: no placement and no sounds of it.
    EXPECT_TRUE(rig.services.recorder.calls.empty());
    EXPECT_EQ(rig.scores.last_position, -1);
}

TEST(game_mode_tick, what_a_finished_race_leaves_in_the_high_scores) {
    struct expectation {
        race_end_case race;
        // -1 means the race was not placed at all, 100 that its time counted but was too slow for
        // the table.
        std::int16_t last_position;
        bool name_entry;
        std::int32_t step;
        std::vector<recorded_sound> sounds;
    };
    const std::vector<recorded_sound> jingle = {{'t', {}}, {'q', {0x805C}}};
    // In this rig's table a second is one place: 61'500 lands at 2, 68'500 at 9, the last place
    // with a name entry. 59'999 and 600'000 are refused while 400'000 still counts as a time.
    // Extended and demo races are not placed and make no sound, and after a demo race attract goes
    // on at step 20 instead of the track's step 10.
    const std::vector<expectation> rows = {
        {{"top three", true, 61'500}, 2, true, attract_step_name_entry, {{'t', {}}, {'q', {0x8042}}}},
        {{"tenth", true, 68'500}, 9, true, attract_step_name_entry, {{'t', {}}, {'q', {0x8042}}}},
        {{"no time", true, 0}, -1, false, 10, jingle},
        {{"ten minutes", true, 600'000}, -1, false, 10, jingle},
        {{"under a minute", true, 59'999}, -1, false, 10, jingle},
        {{"off the table", true, 400'000}, 100, false, 10, jingle},
        {{"extended race", true, 61'500, false, true}, -1, false, 10, {}},
        {{"demo race", true, 61'500, true}, -1, false, 20, {}},
    };
    for (const expectation& row : rows) {
        SCOPED_TRACE(row.race.what);
        flow_rig rig;
        end_race(rig, row.race);
        // Replaces the 9 from end_race, so the placement runs on the next tick without the game
        // over screen.
        race_globals.game_mode = 11;
        rig.tick();
        EXPECT_EQ(rig.mode(), 0);
        EXPECT_EQ(rig.scores.last_position, row.last_position);
        EXPECT_EQ(rig.flow.state.name_entry.active, row.name_entry ? 1 : 0);
        EXPECT_EQ(rig.flow.state.name_entry.first_frame, row.name_entry ? 1 : 0);
        EXPECT_EQ(rig.flow.state.attract.step, row.step);
        EXPECT_EQ(rig.services.recorder.calls, row.sounds);
        // Only the name entry writes a top-ten place.
        EXPECT_EQ(rig.scores.table[3][2].name_view(), "");
        // Lamps and LEDs go out in every case.
        EXPECT_EQ(count_of(rig.services.events, "lamps_off 1000003e0"), 1);
        EXPECT_EQ(count_of(rig.services.events, "reset_link"), 1);
    }
}

TEST(game_mode_tick, the_name_entry_runs_in_place_of_the_attract_steps) {
    flow_rig rig;
    end_race(rig, {"first", true, 60'500});
    race_globals.game_mode = 11;
    rig.tick();
    rig.clear_events();
    rig.tick();
    // Its first frame keeps the centring force; later ones pull to the letters.
    EXPECT_EQ(rig.parts.events, (events{"name_entry", "effects"}));
    EXPECT_EQ(count_of(rig.services.events, "detent"), 0);
    // The test clears the flag itself to put the entry into its later frames, where the pull to
    // the letters is expected.
    rig.flow.state.name_entry.first_frame = 0;
    rig.clear_events();
    rig.tick();
    EXPECT_EQ(count_of(rig.services.events, "detent"), 1);
}

TEST(game_mode_tick, the_race_flags_follow_the_flow_every_frame) {
    flow_rig rig;
    player_race_states[3].finish_state = 1;
    // A finish state of 255 is not a finish: just the value 1 sets the flag, so slot 3 reads 1 and
    // slot 4 reads 0.
    player_race_states[4].finish_state = 255;
    rig.services.claimed = 6;
    rig.tick();
    for (std::size_t slot = 0; slot < ostrel_flags.player_finished.size(); ++slot)
        EXPECT_EQ(ostrel_flags.player_finished[slot].load(), slot == 3 ? 1 : 0) << slot;
    EXPECT_EQ(ostrel_flags.own_station.load(), 6);
    // The abort that ends a race is spent once the flow is back in attract.
    ostrel_flags.race_aborted = 1;
    // Mode 11 is the frame that returns the flow to attract, so one tick is enough to see the
    // abort cleared.
    race_globals.game_mode = 11;
    rig.tick();
    EXPECT_EQ(ostrel_flags.race_aborted.load(), 0);
}

// The schedule's rules on their own.
TEST(attract_schedule, next_steps) {
    // draw is the number the schedule gets when it asks for a random one; 32767 is the largest
    // used here.
    struct row {
        std::int32_t step;
        std::uint8_t cycle;
        std::int64_t now_ms;
        std::uint32_t draw;
        attract_advance expected;
    };
    // For step 20 the draw scales the session time. Up to 900'000 ms even the largest draw cannot
    // exceed the limit, so the step is shown; after an hour a draw of 8192 gives about 900'027 and
    // leaves it out. A draw of 0 shows it however late it is.
    const row rows[] = {
        {0, 0, 0, 0, {1, 0}},          // 0 advances at once
        {5, 0, 0, 0, {6, 0}},          // cycle 0 shows everything
        {5, 1, 0, 0, {8, 1}},          // 6 and 7 left out
        {6, 2, 0, 0, {8, 2}},
        {15, 4, 0, 0, {18, 4}},        // 16 and 17 left out
        {21, 3, 0, 0, {23, 3}},        // 22 left out
        {22, 5, 0, 0, {23, 5}},
        {27, 4, 0, 0, {1, 5}},         // wraps and counts
        {30, 2, 0, 0, {1, 3}},         // the join screen ends the cycle too
        {19, 0, 900'000, 32767, {20, 0}},     // r x now / 32767 = 900000: shown
        {19, 0, 900'001, 32767, {21, 0}},     // above 900000: left out
        {19, 0, 3'600'000, 8191, {20, 0}},    // 899 972 after an hour
        {19, 0, 3'600'000, 8192, {21, 0}},
        {19, 1, 10'000'000, 0, {20, 1}},
        {-1, 0, 0, 0, {0, 0}},
    };
    for (const row& r : rows) {
        // The draw is passed in as a function, so the row and not chance decides the outcome.
        const attract_advance a = next_attract_step(r.step, r.cycle, r.now_ms, [&r] { return r.draw; });
        EXPECT_EQ(a.step, r.expected.step) << r.step << " cycle " << +r.cycle << " at " << r.now_ms;
        EXPECT_EQ(a.cycle, r.expected.cycle) << r.step;
    }
    // The argument is the track of the race just ended. Track 7 gives step 10, the same as track 3
    // in the race end tests.
    EXPECT_EQ(post_race_attract_step(0), 0);
    EXPECT_EQ(post_race_attract_step(6), 18);
    EXPECT_EQ(post_race_attract_step(7), 10);
}

}  // namespace
}  // namespace tvl
