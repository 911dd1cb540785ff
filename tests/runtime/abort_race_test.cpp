/*
 * Checks how abort_race ends a running race under the rules of the game number it is given. Game 2
 * cuts the remaining time to at most five seconds and moves to the race end, game 1 ends a
 * one-player race at once, and number 0 leaves the mode alone. The mode and timer are shared by
 * the whole process, so each test builds an abort_rig, sets the globals and hook values, makes the
 * call and reads them back.
 */
#include <gtest/gtest.h>

#include "runtime/game_clock.h"
#include "runtime/game_session.h"
#include "runtime/race_globals.h"
#include "runtime/recording_hooks.h"

namespace tvl {
namespace {

// The process clock does not run in these tests: its milliseconds stand still.
std::int64_t now() { return game_time().now_ms.load(); }

// The members depend on their order: registration refers to hooks, so hooks is built before it and
// destroyed after it. The destructor puts the mode and timer back for the tests that follow.
struct abort_rig {
    test::recording_hooks hooks;
    test::hooks_registration registration;
    explicit abort_rig(std::uint8_t game) : registration(game, hooks) {}
    ~abort_rig() {
        race_globals.game_mode = game_mode_attract;
        race_globals.timer.duration_ms = 0;
        race_globals.timer.start_ms = 0;
        race_globals.timer.skip_ms = 0;
    }
};

struct second_game_case {
    std::uint16_t mode;
    std::int32_t car_kind;
    bool flag_before;
    std::int64_t remaining_ms;
    std::int64_t remaining_after_ms;
    std::uint16_t mode_after;
};

class second_game_aborts : public ::testing::TestWithParam<second_game_case> {};

TEST_P(second_game_aborts, leave_at_most_five_seconds_and_end_the_race) {
    const second_game_case& c = GetParam();
    abort_rig rig(2);
    rig.hooks.car_kind = c.car_kind;
    rig.hooks.abort_flag = c.flag_before;
    race_globals.game_mode = c.mode;
    // The race is 60 seconds old, so a row with 20000 ms remaining gets a duration of 80000. Since
    // the clock stands still, the remainder can be compared exactly.
    race_globals.timer.start_ms = now() - 60000;
    race_globals.timer.duration_ms = 60000 + c.remaining_ms;
    abort_race(2);
    // Recomputed from both timer fields, so the check holds whichever of them the abort changes.
    const std::int64_t remaining = race_globals.timer.duration_ms.load() - (now() - race_globals.timer.start_ms.load());
    EXPECT_EQ(remaining, c.remaining_after_ms);
    EXPECT_EQ(race_globals.game_mode.load(), c.mode_after);
    // The music follows in every mode.
    ASSERT_FALSE(rig.hooks.calls.empty());
    EXPECT_EQ(rig.hooks.calls.back(), "abort_music");
    if (c.mode == game_mode_race && c.car_kind == 2) EXPECT_TRUE(rig.hooks.abort_flag);
}

// The rows at 5000 and 5001 mark the limit: 5000 stays and 5001 becomes 5000. A remainder of 3000
// is not raised, so an abort never lengthens a race.
INSTANTIATE_TEST_SUITE_P(
    table, second_game_aborts,
    ::testing::Values(second_game_case{game_mode_race, 2, false, 3000, 3000, game_mode_race_end},
                      second_game_case{game_mode_race, 2, false, 20000, 5000, game_mode_race_end},
                      second_game_case{game_mode_race, 2, false, 5000, 5000, game_mode_race_end},
                      second_game_case{game_mode_race_results, 2, false, 5001, 5000, game_mode_race_end},
                      // an abort already under way, or another car kind: only the mode changes
                      second_game_case{game_mode_race, 2, true, 20000, 20000, game_mode_race_end},
                      second_game_case{game_mode_race, 1, false, 20000, 20000, game_mode_race_end},
                      // outside the race modes nothing but the music
                      second_game_case{game_mode_attract, 2, false, 20000, 20000, game_mode_attract}));

TEST(abort_race, the_first_game_ends_a_race_of_one_player_at_once) {
    abort_rig rig(1);
    race_globals.game_mode = game_mode_race;
    race_globals.timer.duration_ms = 90000;
    // Starts at a value other than 0 so that the clearing of skip_ms can be seen.
    race_globals.timer.skip_ms = 1;
    abort_race(1);
    EXPECT_EQ(race_globals.game_mode.load(), game_mode_race_end);
    EXPECT_EQ(race_globals.timer.duration_ms.load(), 0);
    EXPECT_EQ(race_globals.timer.start_ms.load(), now());
    EXPECT_EQ(race_globals.timer.skip_ms.load(), 0);
    EXPECT_TRUE(rig.hooks.abort_flag);
}

// With two players the call must change neither the mode, the duration nor the abort flag.
TEST(abort_race, the_first_game_leaves_a_linked_race_alone) {
    abort_rig rig(1);
    rig.hooks.players = 2;
    race_globals.game_mode = game_mode_race;
    race_globals.timer.duration_ms = 90000;
    abort_race(1);
    EXPECT_EQ(race_globals.game_mode.load(), game_mode_race);
    EXPECT_EQ(race_globals.timer.duration_ms.load(), 90000);
    EXPECT_FALSE(rig.hooks.abort_flag);
}

TEST(abort_race, the_launcher_has_no_race) {
    abort_rig rig(1);
    race_globals.game_mode = game_mode_race;
    // Hooks are registered for game 1, but the call names game 0, so the running race mode must
    // survive it.
    abort_race(0);
    EXPECT_EQ(race_globals.game_mode.load(), game_mode_race);
}

}  // namespace
}  // namespace tvl
