// The second game's frame on recording parts: the state walk through the
// dispatch table, the states that run nothing, the phases' order, the one
// clock reading, the attract's wheel centring and the selection prologue.
#include "games/vennix/flow/vennix_frame.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "games/vennix/flow/state_handlers.h"
#include "games/vennix/flow/vennix_flow_rig.h"
#include "games/vennix/race/race_services.h"

namespace tvl {
namespace {

using test::vennix_flow_rig;

// Runs vennix_frame on a rig whose parts record each call by name and may run a lambda under that
// name, then checks the call list and the values the frame left behind. Game mode, countdown timer
// and chosen track live in race_globals, and the merged gear in vennix_flags, both outside the
// rig, so a test sets what it needs after building the rig and before the frame. Time is the rig's
// own now value, which moves only when a test adds to it.
std::uint16_t mode() { return race_globals.game_mode.load(); }

// The parts' calls of one frame without the phases every frame runs.
std::vector<std::string> handlers_of(const std::vector<std::string>& calls) {
    // Names are compared whole, so "selection" still counts as a handler although
    // "selection_screens" is a phase. A phase missing from this list would be counted as a handler
    // and break the one-handler check of the state walk.
    static const std::vector<std::string> phases{"progress",      "mirror_code", "checkpoints",       "cars",
                                                 "race_snapshot", "world_effects", "race_display", "selection_screens",
                                                 "movies",        "state_screens"};
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (std::find(phases.begin(), phases.end(), c) == phases.end()) out.push_back(c);
    return out;
}

TEST(vennix_frame, the_states_walk_from_attract_through_a_race_back_to_attract) {
    vennix_flow_rig rig;
    // A part with no lambda here only records its call, so every state change in the walk comes
    // from the lambdas below.
    auto& on = rig.parts.on;
    // Each handler leaves to the next state as its Part says; 13 and 9 do it
    // in the frame that handles them.
    on["attract"] = [](vennix_flow& f) { enter_state(f, vennix_state::selecting_track, 31000); };
    // Both selection states dispatch to this one part, so the lambda must look at the current
    // state to tell the track choice from the car choice. That is why "selection" appears twice in
    // the handled list.
    on["selection"] = [](vennix_flow& f) {
        if (current_state(f) == state_word(vennix_state::selecting_track))
            enter_state(f, vennix_state::selecting_car, 31000);
        else
            enter_state(f, vennix_state::race_start, 10000);
    };
    on["race_start"] = [](vennix_flow& f) { enter_state(f, vennix_state::loading); };
    on["loading"] = [](vennix_flow& f) { enter_state(f, vennix_state::countdown); };
    on["countdown"] = [](vennix_flow& f) { enter_state(f, vennix_state::start); };
    on["start"] = [](vennix_flow& f) { enter_state(f, vennix_state::racing); };
    on["racing"] = [](vennix_flow& f) { enter_state(f, vennix_state::finished); };
    on["finished"] = [](vennix_flow& f) { enter_state(f, vennix_state::results, 4000); };
    on["results"] = [](vennix_flow& f) { enter_state(f, vennix_state::attract); };

    // The starting mode goes in before the first frame, so ten frames give eleven entries.
    std::vector<std::uint16_t> walk{mode()};
    std::vector<std::string> handled;
    for (int frame = 0; frame < 10; ++frame) {
        // The recorder keeps adding to its list, so it is emptied before each frame to count that
        // frame's handlers alone.
        rig.parts.calls.clear();
        vennix_frame(rig.flow);
        const auto h = handlers_of(rig.parts.calls);
        // This must be an assertion that stops the test: front() on an empty list below would be
        // undefined.
        ASSERT_EQ(h.size(), 1u) << "one handler per frame, frame " << frame;
        handled.push_back(h.front());
        walk.push_back(mode());
        // Ten frames add up to 160 ms, far less than the shortest duration set above (4000 ms), so
        // no timer runs out during the walk.
        rig.services.now += 16;
    }
    // The state numbers do not rise along the walk: loading is 12, countdown 14, start 13 and
    // racing 8. A state entered in one frame gets its handler in the next, so each frame adds
    // exactly one step.
    EXPECT_EQ(walk, (std::vector<std::uint16_t>{0, 4, 6, 16, 12, 14, 13, 8, 9, 10, 0}));
    EXPECT_EQ(handled, (std::vector<std::string>{"attract", "selection", "selection", "race_start", "loading",
                                                 "countdown", "start", "racing", "finished", "results"}));
}

TEST(vennix_frame, states_without_a_handler_run_only_the_common_phases) {
    // The values cover gaps between handled states as well as numbers beyond them, up to the
    // largest 16-bit value, which must not lead to a handler either.
    for (const std::uint16_t state : {1, 2, 3, 11, 15, 17, 40, 0xFFFF}) {
        vennix_flow_rig rig;
        race_globals.game_mode = state;
        // A known duration is set so that the check below shows the frame neither restarted nor
        // changed the timer.
        race_globals.timer.set(5000, rig.services.now);
        vennix_frame(rig.flow);
        EXPECT_EQ(mode(), state);
        EXPECT_EQ(race_globals.timer.duration_ms.load(), 5000);
        EXPECT_EQ(rig.parts.calls,
                  (std::vector<std::string>{"progress", "cars", "world_effects", "movies", "state_screens"}))
            << "state " << state;
    }
}

TEST(vennix_frame, the_phases_run_in_the_frames_order_with_one_clock_reading) {
    vennix_flow_rig rig;
    race_globals.game_mode = state_word(vennix_state::racing);
    vennix_frame(rig.flow);
    // The state's handler sits between "cars" and "race_snapshot", so the snapshot and the display
    // that follow see what the handler did in the same frame.
    EXPECT_EQ(rig.parts.calls,
              (std::vector<std::string>{"progress", "mirror_code", "checkpoints", "cars", "racing", "race_snapshot",
                                        "world_effects", "race_display", "movies", "state_screens"}));
    // One reading means that all phases of a frame work with the same time.
    EXPECT_EQ(rig.services.clock_reads, 1);

    rig.parts.calls.clear();
    race_globals.game_mode = state_word(vennix_state::selecting);
    vennix_frame(rig.flow);
    // Outside a race the mirror code, checkpoints, snapshot and race display drop out, and the
    // selection screens run after the world effects.
    EXPECT_EQ(rig.parts.calls, (std::vector<std::string>{"progress", "cars", "selection", "world_effects",
                                                         "selection_screens", "movies", "state_screens"}));
    // The counter runs on from the first frame, so 2 again means one reading for this frame.
    EXPECT_EQ(rig.services.clock_reads, 2);
}

// The button adds to what is left: 14000 becomes 29000 and 0 becomes 15000, while 14001 stays. It
// works up to and including 120000 ms after the selection began; at 120001 ms the press changes
// nothing.
TEST(vennix_frame, the_selection_timer_gains_15000_ms_only_with_14000_ms_or_less_left) {
    const struct {
        std::int64_t left;
        bool pressed;
        std::int64_t since_selection_start;
        std::int64_t left_after;
    } cases[] = {
        {14000, true, 1000, 29000},
        {14001, true, 1000, 14001},
        {1, true, 1000, 15001},
        {0, true, 1000, 15000},      // run out, still within the window
        {14000, false, 1000, 14000},
        {14000, true, 120000, 29000},
        {14000, true, 120001, 14000},
    };
    for (const auto& c : cases) {
        vennix_flow_rig rig;
        race_globals.game_mode = state_word(vennix_state::selecting_car);
        // The selection's age is made by moving its start back from now, so the clock itself stays
        // put.
        rig.flow.state.selection.start_ms = rig.services.now - c.since_selection_start;
        // The timer starts at the same time the frame will read, so exactly c.left remains when
        // the limit is tested.
        race_globals.timer.set(c.left, rig.services.now);
        // Pressed controls are a 64-bit mask with one bit per control number; the shifted 1 must
        // be 64 bits wide to reach the upper half.
        if (c.pressed) rig.services.inputs.pressed = std::uint64_t{1} << vennix_control::gear_reverse;
        vennix_frame(rig.flow);
        EXPECT_EQ(race_globals.timer.remaining_ms(rig.services.now), c.left_after)
            << c.left << " left, pressed " << c.pressed << ", " << c.since_selection_start << " ms";
        if (c.left_after != c.left) EXPECT_EQ(race_globals.timer.start_ms.load(), rig.services.now);
    }
}

// Only a valid track is remembered: 5 is stored, while -1 and 8 leave the old 2. State 6 fills in
// a track only when none is chosen (-1): a remembered 3 comes back, and a remembered -4 is itself
// invalid and gives 0.
TEST(vennix_frame, the_track_is_remembered_in_state_4_and_restored_in_state_6_only) {
    const struct {
        vennix_state state;
        std::int16_t chosen;
        std::int16_t remembered_before;
        std::int16_t chosen_after;
        std::int16_t remembered_after;
    } cases[] = {
        {vennix_state::selecting_track, 5, 2, 5, 5},
        {vennix_state::selecting_track, -1, 2, -1, 2},
        {vennix_state::selecting_track, 8, 2, 8, 2},
        {vennix_state::selecting_car, -1, 3, 3, 3},
        {vennix_state::selecting_car, -1, -4, 0, -4},
        {vennix_state::selecting_car, 6, 3, 6, 3},
        {vennix_state::selecting, -1, 3, -1, 3},
        {vennix_state::selecting, 5, 3, 5, 3},
    };
    for (const auto& c : cases) {
        vennix_flow_rig rig;
        race_globals.game_mode = state_word(c.state);
        race_globals.selected_track = c.chosen;
        rig.flow.state.selection.last_track = c.remembered_before;
        vennix_frame(rig.flow);
        EXPECT_EQ(race_globals.selected_track.load(), c.chosen_after) << state_word(c.state) << " " << c.chosen;
        EXPECT_EQ(rig.flow.state.selection.last_track, c.remembered_after) << state_word(c.state) << " " << c.chosen;
    }
}

// The car physics reads the merged gear the frame took at its top.
TEST(vennix_frame, each_frame_publishes_the_merged_gear_for_the_car_physics) {
    vennix_flow_rig rig;
    // One rig serves all three frames, and the 0 after the 2 shows that a zero gear replaces the
    // earlier value instead of being skipped.
    for (const std::uint8_t gear : {2, 0, 4}) {
        rig.services.inputs.sequential_gear = gear;
        vennix_frame(rig.flow);
        EXPECT_EQ(vennix_flags.merged_gear_control.load(), gear);
    }
    // The flag outlives the rig, so it is put back for the tests that follow.
    vennix_flags.merged_gear_control = 0;
}

// The force opposes the wheel: steering 320 gives -320 >> 5 = -10, sent as -10/127. The shift
// rounds down, so 1 gives -1 but -1 gives 0. A large value such as 2048 (-64 after the shift) is
// held at 20 units, a turning rate of 10240 gives -5 units, and a mirrored track flips the sign.
TEST(vennix_frame, the_attract_centres_the_wheel) {
    const struct {
        std::int16_t steering;
        float rate;
        bool mirrored;
        float force;
    } cases[] = {
        {0, 0.0f, false, 0.0f},
        {320, 0.0f, false, -10.0f / 127.0f},
        {-320, 0.0f, false, 10.0f / 127.0f},
        {-1, 0.0f, false, 0.0f},             // -(-1) >> 5 = 0
        {1, 0.0f, false, -1.0f / 127.0f},    // -1 >> 5 = -1
        {2048, 0.0f, false, -20.0f / 127.0f},  // held at 20
        {0, 2048.0f * 5.0f, false, -5.0f / 127.0f},
        {320, 0.0f, true, 10.0f / 127.0f},
    };
    for (const auto& c : cases) {
        vennix_flow_rig rig;
        race_globals.mirrored_track = c.mirrored ? 1 : 0;
        rig.services.inputs.steering_position = c.steering;
        rig.services.inputs.steering_rate = c.rate;
        // No mode is set here: the test relies on the game being in state 0, attract.
        vennix_frame(rig.flow);
        // Exactly one force per frame is expected, and the index below needs it.
        ASSERT_EQ(rig.services.wheel_forces.size(), 1u);
        EXPECT_FLOAT_EQ(rig.services.wheel_forces[0], c.force) << c.steering << " " << c.rate;
        // Index 2 is the place after "progress" and "cars", where the state's handler is called.
        EXPECT_EQ(rig.parts.calls.at(2), "attract") << "the centring comes before the attract sequence";
    }
    race_globals.mirrored_track = 0;
}

}  // namespace
}  // namespace tvl
