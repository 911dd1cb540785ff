// A crash switches the viewed car to the crash view; the car's reset brings
// back the view the player had.
#include <mutex>

#include <gtest/gtest.h>

#include "games/vennix/flow/program_race_calls.h"
#include "games/vennix/race/race_view.h"
#include "runtime/car_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {
namespace {

struct crash_view_rig {
    crash_view_rig() {
        car_states = {};
        player_race_states = {};
        race_globals.viewed_car = 0;
        race_globals.demo_race_active = 0;
    }
    ~crash_view_rig() {
        set_race_view_mode(vennix_race_view, 3, 0);
        car_states = {};
        player_race_states = {};
    }
    std::mutex game_mutex;
    program_race_calls calls{&game_mutex, nullptr, {}};
};

TEST(crash_view, a_reset_after_a_crash_brings_back_the_players_view) {
    for (const std::uint8_t view : {1, 2, 3, 4}) {
        crash_view_rig rig;
        set_race_view_mode(vennix_race_view, view, 0);
        rig.calls.start_crash_sequence(0);
        ASSERT_EQ(vennix_race_view.view_mode, 5) << int{view};
        rig.calls.reset_car(0);
        EXPECT_EQ(vennix_race_view.view_mode, view);
        EXPECT_EQ(car_states[0].placement_pending, 1) << "the car went back on the track";
    }
}

// Another car's reset leaves the viewed car's crash view; a reset without a
// crash leaves the view the player chose.
TEST(crash_view, only_the_viewed_cars_reset_leaves_the_crash_view) {
    crash_view_rig rig;
    set_race_view_mode(vennix_race_view, 2, 0);
    rig.calls.start_crash_sequence(0);
    rig.calls.reset_car(3);
    EXPECT_EQ(vennix_race_view.view_mode, 5);
    rig.calls.reset_car(0);
    EXPECT_EQ(vennix_race_view.view_mode, 2);

    set_race_view_mode(vennix_race_view, 4, 0);
    rig.calls.reset_car(0);
    EXPECT_EQ(vennix_race_view.view_mode, 4);
}

}  // namespace
}  // namespace tvl
