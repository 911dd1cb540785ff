// The race frame's ghost controls: the ghost button and the keypad codes
// reach the ghost cars while racing, not in a demo race; and the viewed
// car's sounds, run once a frame on the grid and in the race.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "games/vennix/flow/race_frame.h"
#include "games/vennix/flow/race_rig.h"

namespace tvl::test {
namespace {

// Car 0 racing alone, with every ghost-visibility call written down.
class ghost_call_recorder final : public vennix_race_calls {
public:
    race_car_facts car(std::int32_t slot) override {
        race_car_facts facts;
        facts.in_race = facts.human = facts.racing = slot == 0;
        return facts;
    }
    void apply_ghost_visibility(bool button, std::uint32_t code) override { seen.emplace_back(button, code); }
    void update_viewed_car_sounds() override { ++sound_frames; }
    std::vector<std::pair<bool, std::uint32_t>> seen;
    int sound_frames = 0;
};

struct ghost_codes_rig : race_rig {
    ghost_codes_rig() {
        flow.race = &ghosts;
        enter(vennix_state::racing, 60000);
    }
    ghost_call_recorder ghosts;
};

// Every racing frame hands the button and the entered code over; the frame
// a code is entered carries it, and the ghost button's press its bit.
TEST(race_frame_ghosts, the_ghost_button_and_an_entered_code_reach_the_ghosts_while_racing) {
    ghost_codes_rig r;
    r.race_frame(16, control(vennix_control::ghost_visibility));
    ASSERT_FALSE(r.ghosts.seen.empty());
    EXPECT_EQ(r.ghosts.seen.back(), std::make_pair(true, std::uint32_t{0}));
    r.release(control(vennix_control::ghost_visibility));
    r.race_frame();
    EXPECT_EQ(r.ghosts.seen.back(), std::make_pair(false, std::uint32_t{0})) << "held, not pressed again";

    r.ghosts.seen.clear();
    r.type_code(89);
    const std::size_t with_code = static_cast<std::size_t>(
        std::count(r.ghosts.seen.begin(), r.ghosts.seen.end(), std::make_pair(false, std::uint32_t{89})));
    EXPECT_EQ(with_code, 1u) << "the code on its one frame";
}

// A demo race runs the race frame outside the race states: its ghosts are
// left alone.
TEST(race_frame_ghosts, a_demo_race_leaves_the_ghosts_alone) {
    ghost_codes_rig r;
    r.enter(vennix_state::attract, 60000);
    race_globals.demo_race_active = 1;
    r.flow.inputs.pressed = control(vennix_control::ghost_visibility);
    r.flow.state.keypad.entered_code = 86;
    vennix_race_frame(r.flow);
    EXPECT_TRUE(r.ghosts.seen.empty());
}

// The countdown's and the racing state's frames each run the viewed car's
// sounds once, so a wheel spun on the grid squeals before the start.
TEST(race_frame_ghosts, the_viewed_cars_sounds_run_once_a_frame_on_the_grid_and_in_the_race) {
    for (const vennix_state state : {vennix_state::countdown, vennix_state::racing}) {
        ghost_codes_rig r;
        r.enter(state, 60000);
        for (int frame = 1; frame <= 5; ++frame) {
            r.race_frame();
            ASSERT_EQ(r.state(), state_word(state));
            EXPECT_EQ(r.ghosts.sound_frames, frame) << state_word(state);
        }
    }
}

}  // namespace
}  // namespace tvl::test
