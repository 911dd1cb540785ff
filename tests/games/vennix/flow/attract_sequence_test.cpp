// The second game's attract sequence through its frame: the step order and
// timing, the radio hold, the join step, the buttons, refused steps and the
// start of a game with its sounds, models and music.
#include "games/vennix/flow/attract_sequence.h"

#include <gtest/gtest.h>

#include "audio/vennix/sound_call_codes.h"
#include "games/vennix/flow/front_end_rig.h"
#include "games/vennix/flow/screen_feed.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/flow/vennix_states.h"
#include "games/vennix/flow/world_fog.h"
#include "games/vennix/sound/sound_call_layer.h"

namespace tvl {
namespace {

using test::control;
using test::front_end_rig;

// Frames until the step changes (at most `limit`); the new step.
std::uint8_t run_to_next_step(front_end_rig& r, std::int64_t frame_ms = 100, int limit = 20000) {
    // The loop watches entered_step, so a step followed directly by the same number would go
    // unnoticed. Reaching the limit is not reported as a failure: the caller just gets the step
    // that still runs, and its own checks have to catch that.
    const std::int8_t from = r.attract().entered_step;
    for (int i = 0; i < limit && r.attract().entered_step == from; ++i) r.frame(frame_ms);
    return r.attract().step;
}

TEST(attract_sequence, holding_radio_2001_ms_continues_at_step_5_a_shorter_hold_only_ends_the_step) {
    struct hold_case {
        bool movies;
        std::int64_t hold_ms;
        std::int16_t index_after;
        std::uint8_t step_after;
    };
    // Sequence A (54 steps) without the movies, B (62) with them; the hold
    // starts at index 3.
    const hold_case cases[] = {
        {false, 2001, 49, 5}, {true, 2001, 56, 5}, {false, 2000, 4, 12}, {true, 2000, 4, 16},
    };
    // The four cases pair both sequences with a hold on either side of the limit. At 2001 ms the
    // sequence jumps to its own entry for step 5, index 49 or 56; at 2000 ms it only advances from
    // index 3 to 4.
    for (const hold_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "movies " << c.movies << ", held " << c.hold_ms << " ms");
        front_end_rig r;
        r.settings.hv_attract_movies = c.movies;
        r.frame();  // the timer has run out: the first entry (index 1)
        for (int i = 0; i < 2; ++i) run_to_next_step(r);
        ASSERT_EQ(r.attract().index, 3);
        const std::uint8_t held_step = r.attract().step;
        r.frame(16, control(vennix_control::radio));
        std::int64_t held = 0;
        // Stops short of the full hold so that the release frame lands exactly on it. For 2001 ms
        // the loop ends at held = 2000 and the release frame adds 1 ms; for 2000 ms it ends at
        // 1984 and the release frame adds 16.
        for (; held + 16 < c.hold_ms; held += 16) {
            r.frame(16);
            ASSERT_EQ(r.attract().step, held_step) << "the step holds while radio is held";
            // The time left stays at 1000 ms from frame to frame, so the step cannot run out under
            // a long hold.
            ASSERT_EQ(state_time_left(r.flow), 1000);
        }
        r.release(control(vennix_control::radio));
        r.frame(c.hold_ms - held);
        EXPECT_EQ(r.attract().index, c.index_after);
        EXPECT_EQ(r.attract().step, c.step_after);
    }
}

TEST(attract_sequence, without_the_attract_movies_or_on_the_kestine_edition_sequence_a_runs) {
    struct edition_case {
        bool movies;
        std::uint8_t edition;
        bool step_39_shows;
    };
    // The longer sequence needs both the movies setting and another edition than kestine_edition;
    // lacking either gives sequence A. Step 39 serves as the marker, since it turns up only in the
    // run of sequence B.
    for (const edition_case& c : {edition_case{false, 1, false}, edition_case{true, kestine_edition, false},
                                  edition_case{true, 1, true}}) {
        SCOPED_TRACE(testing::Message() << "movies " << c.movies << ", edition " << int(c.edition));
        front_end_rig r;
        r.settings.hv_attract_movies = c.movies;
        r.front.edition_byte = c.edition;
        r.front.movie_ended = true;  // movie steps end 2 ms after their movie
        std::set<std::int32_t> seen;
        // Seventy changes are more than either sequence has entries (54 and 62), so both runs wrap
        // and step 39 has had its chance to appear.
        for (int i = 0; i < 70; ++i) seen.insert(run_to_next_step(r, 500));
        EXPECT_EQ(seen.count(39) == 1, c.step_39_shows);
        const std::size_t expected = c.step_39_shows ? attract_sequence_b.size() : attract_sequence_a.size();
        // Every entry of the sequence came once in order (the cycle wraps).
        std::vector<std::int32_t> first(r.front.entered.begin(), r.front.entered.begin() + static_cast<std::ptrdiff_t>(expected));
        // The first step entered is the one at index 1, so the expected order leaves out entry 0,
        // which comes only after the wrap. For sequence A that compares 53 steps; the last element
        // of first is not looked at.
        const auto& seq = c.step_39_shows ? std::vector<std::int32_t>(attract_sequence_b.begin() + 1, attract_sequence_b.end())
                                          : std::vector<std::int32_t>(attract_sequence_a.begin() + 1, attract_sequence_a.end());
        EXPECT_TRUE(std::equal(seq.begin(), seq.end(), first.begin()));
    }
}

TEST(attract_sequence, each_step_lasts_its_seconds_and_a_refused_step_gives_the_next_entry) {
    front_end_rig r;
    r.settings.hv_attract_movies = false;
    r.front.refused = {12};  // sequence A: ..., 16 (index 3), 12 (index 4), 29, ...
    r.frame();
    run_to_next_step(r);
    run_to_next_step(r);
    ASSERT_EQ(r.attract().step, 16);
    // Cleared here so that the list checked below holds just the calls of the one change from step
    // 16.
    r.front.calls.clear();
    const int switches = r.front.music_switches;
    const std::int64_t entered_at = r.services.now;
    // Frames of 50 ms divide the 10 s evenly, so the change falls exactly on 10000 ms and the
    // elapsed time can be compared for equality.
    const std::uint8_t next = run_to_next_step(r, 50);
    EXPECT_EQ(r.services.now - entered_at, 10000) << "step 16 lasts 10 s";
    EXPECT_EQ(next, 29) << "the refused 12 is replaced by the entry after it";
    EXPECT_EQ(r.front.calls, (std::vector<std::string>{"leave 16", "accept 12", "enter 29"}))
        << "the replacement is entered without a second check";
    EXPECT_EQ(r.attract().index, 5);
    EXPECT_EQ(r.front.music_switches, switches + 1) << "a step without music of its own switches the race music";
}

TEST(attract_sequence, without_a_station_number_the_sequence_stands_still) {
    front_end_rig r;
    r.front.assigned = false;
    for (int i = 0; i < 100; ++i) r.frame(1000);
    EXPECT_TRUE(r.front.entered.empty());
    r.frame(16, control(vennix_control::abort));
    EXPECT_EQ(r.state(), 0) << "nor can a game start";
    r.front.assigned = true;
    r.frame();
    // The idle frames left no backlog: once a number is assigned, one frame enters one step.
    EXPECT_EQ(r.front.entered.size(), 1u);
}

TEST(attract_sequence, the_join_step_holds_while_a_cabinet_can_be_joined_and_ends_within_500_ms_after) {
    front_end_rig r;
    r.frame();
    const std::int16_t index = r.attract().index;
    r.front.forming = true;
    // A timer of length 0 ends the running step at once, so the next frame has to choose, and with
    // a cabinet forming it chooses the join step.
    race_globals.timer.set(0, r.services.now);
    r.frame();
    ASSERT_EQ(r.attract().step, join_step);
    for (int round = 0; round < 2; ++round) {
        // Each round uses up the full 15 s. The timer is then renewed in place, which is why
        // "enter 36" is counted only once after both rounds.
        r.frame(15000);
        EXPECT_EQ(r.attract().step, join_step);
        EXPECT_EQ(state_time_left(r.flow), 15000) << "a fresh 15 s";
    }
    EXPECT_EQ(r.front.count("enter 36"), 1u) << "the step is not left and entered again";
    r.front.forming = false;
    r.frame();
    // When nothing can be joined any more, the remaining time is cut to 500 ms rather than to
    // zero.
    EXPECT_EQ(state_time_left(r.flow), 500);
    r.frame(500);
    EXPECT_NE(r.attract().step, join_step);
    // The join step is put in between without moving the index, so the entry after the saved one
    // is not lost.
    EXPECT_EQ(r.attract().index, index + 1) << "the sequence continues where it left off";
}

TEST(attract_sequence, buttons_restart_or_select_steps) {
    front_end_rig r;
    r.frame();
    // Lets 3 s of the step pass, so that a start time equal to now can only come from the restart
    // by the key.
    r.frame(3000);
    const std::uint8_t step = r.attract().step;
    r.frame(16, control(vennix_control::key_one + 4));
    EXPECT_EQ(r.attract().step, step);
    EXPECT_EQ(race_globals.timer.start_ms.load(), r.services.now) << "a number-pad key restarts the step's time";
    r.frame(16, control(front_control::view1));
    EXPECT_EQ(r.attract().step, 11);
    EXPECT_EQ(state_time_left(r.flow), 10000);
    r.frame(16, control(front_control::view2));
    EXPECT_EQ(r.attract().step, 13) << "the next track step";
    EXPECT_EQ(state_time_left(r.flow), 50000);
    // A pending step is taken up by the next frame, ahead of the running step's time. This brings
    // a demo race on directly, without walking the sequence to it.
    r.attract().pending_step = 17;
    r.frame();
    ASSERT_EQ(r.attract().entered_step, 17);
    r.frame(16, control(front_control::view3));
    EXPECT_EQ(r.attract().step, 17) << "a demo race keeps its step";
}

TEST(attract_sequence, a_free_game_starts_without_a_button_when_free_game_continue_is_on) {
    for (bool continue_on : {true, false}) {
        front_end_rig r;
        r.settings.free_game_continue = continue_on;
        r.frame();
        r.attract().free_game = true;
        r.frame();
        EXPECT_EQ(r.state() == 4, continue_on);
        // The flag is used up only by a start; with the setting off it stays set and the attract
        // goes on.
        EXPECT_EQ(r.attract().free_game, !continue_on);
    }
}

TEST(attract_sequence, the_start_of_a_game_plays_its_cues_loads_the_selection_and_selects_music_1) {
    front_end_rig r;
    r.frame();
    const std::int32_t left = r.attract().entered_step;
    ASSERT_GE(left, 0);
    // Empties the codes of the first attract frame, so the list taken after the start holds only
    // what followed.
    r.take_codes();
    r.front.calls.clear();
    screen_feed = {3, 1, 2};  // what the last race start showed
    // The demo race's black fog is over the scene.
    request_world_fog(fog_track_fade, demo_race_fog_level);
    // Both the request and the fog table are set, because the start has to clear both: the request
    // is checked as fog_off and the fog itself as disabled.
    set_fog_table({0xff000000u, 212, 2011, demo_race_fog_level, demo_race_fog_level});
    r.press_accelerator();
    r.frame();
    ASSERT_EQ(r.state(), 4);
    EXPECT_EQ(vennix_fog.request, fog_off) << "the selection shows no fog";
    EXPECT_FALSE(fog.enabled);
    EXPECT_EQ(state_time_left(r.flow), 31000);
    EXPECT_EQ(screen_feed.choosing_count, 0);
    EXPECT_EQ(screen_feed.waiting, 0);
    EXPECT_EQ(screen_feed.available_count, 0);
    const auto codes = r.take_codes();
    // Gives the position of a cue's code, or the list's size when it is absent. The two asserts on
    // played must therefore come first: a missing 62 would otherwise count as later than 4111.
    const auto at = [&](std::uint32_t cue) {
        return std::find(codes.begin(), codes.end(), cue_sound_code(cue)) - codes.begin();
    };
    ASSERT_TRUE(front_end_rig::played(codes, 4111));
    ASSERT_TRUE(front_end_rig::played(codes, 62));
    EXPECT_LT(at(4111), at(62));
    EXPECT_TRUE(front_end_rig::played(codes, keypad_tone_cue)) << "the keypad tone starts";
    EXPECT_EQ(r.sound.layer.music.current_track, 1);
    const std::vector<std::string> expected{"leave " + std::to_string(left), "begin_scene", "load SELECT/LANG1",
                                            "load SELECT", "movie 6", "movie 7", "fonts", "bind_parts"};
    EXPECT_EQ(r.front.calls, expected) << "the step is left before the selection models load";
    EXPECT_EQ(r.attract().entered_step, -1);
    EXPECT_EQ(r.fe().substate, selection_substate::sign_in_prompt);
    EXPECT_EQ(r.fe().chosen_track, -1);
}

TEST(attract_sequence, the_start_sends_the_attract_levels_once_after_race_music_and_arms_the_music_restart) {
    const struct {
        bool track_music;
        // Without race music the start sends 0xAA55 twice. After race music the first of the two
        // is 0xBB44, the attract levels, and 0xAA55 follows.
        std::vector<std::uint16_t> modes;  // the volume-mode words, in order
    } cases[] = {{false, {0xAA55, 0xAA55}}, {true, {0xBB44, 0xAA55}}};
    for (const auto& c : cases) {
        front_end_rig r;
        r.frame();
        r.sound.layer.music.track_music = c.track_music;
        vennix_sound_call_state().music.restart = 0;
        r.press_accelerator();
        // Cleared after the press and before the frame, so only the words sent by the starting
        // frame are collected.
        r.sound.sender.calls.clear();
        r.frame();
        ASSERT_EQ(r.state(), 4);
        std::vector<std::uint16_t> modes;
        for (const auto& call : r.sound.sender.calls)
            if (call.words[0] == sound_code::volume_mode) modes.push_back(call.words[1]);
        EXPECT_EQ(modes, c.modes) << c.track_music;
        EXPECT_FALSE(r.sound.layer.music.track_music) << "the start takes the race music's flag";
        EXPECT_EQ(vennix_sound_call_state().music.restart, 1) << "the next race-music switch acts again";
    }
    // This state is not part of the rig and outlives it, so the restart mark set by the last case
    // is taken back for the tests that follow.
    vennix_sound_call_state().music.restart = 0;
}

TEST(attract_sequence, a_pedal_held_down_from_the_race_into_the_attract_starts_no_game) {
    front_end_rig r;
    // The last selection left the pedal released: the press detector is armed.
    r.services.inputs.accelerator_fixed = 0;
    r.frame();
    ASSERT_EQ(r.state(), 0);
    // The race's results with the pedal down; their end brings the attract back.
    race_globals.game_mode = state_word(vennix_state::results);
    // A minute keeps the results state from running out during the three 100 ms frames, so the
    // pedal is seen held down before the attract returns.
    set_state_timer(r.flow, 60000);
    r.services.inputs.accelerator_fixed = 4000;
    for (int i = 0; i < 3; ++i) r.frame(100);
    race_globals.game_mode = state_word(vennix_state::attract);
    set_state_timer(r.flow, 0);
    for (int i = 0; i < 5; ++i) r.frame(100);
    EXPECT_EQ(r.state(), 0) << "the pedal held down since the race is no press";
    // Released and pressed again, it starts a game.
    r.press_accelerator();
    r.frame();
    EXPECT_EQ(r.state(), 4);
}

TEST(attract_sequence, an_accelerator_press_counts_once_and_only_from_rest) {
    // The flag carries the detector's state between calls. A value of 272 or less arms it and 2731
    // or more then fires and disarms it. So 273 does not arm, 2730 does not fire, and 4000 after
    // the report stays silent until the pedal has been at rest again.
    bool armed = false;
    EXPECT_FALSE(take_accelerator_press(armed, 4000)) << "held down from the start";
    EXPECT_FALSE(take_accelerator_press(armed, 272 + 1));
    EXPECT_FALSE(take_accelerator_press(armed, 4000));
    EXPECT_FALSE(take_accelerator_press(armed, 272));
    EXPECT_FALSE(take_accelerator_press(armed, 2730));
    EXPECT_TRUE(take_accelerator_press(armed, 2731));
    EXPECT_FALSE(take_accelerator_press(armed, 4000)) << "reported once";
}

}  // namespace
}  // namespace tvl
