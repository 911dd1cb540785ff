// What the program's race calls tell the race states of a car slot: a
// racing car that crashed asks for the crash sequence and a reset (kind 1);
// the race button's request is a manual abort (kind 2).
#include <gtest/gtest.h>

#include "games/vennix/flow/program_race_calls.h"
#include "runtime/car_state.h"
#include "runtime/player_race_state.h"

namespace tvl {
namespace {

TEST(program_race_calls, a_crash_and_the_race_button_ask_for_their_kinds_of_reset) {
    struct reset_case {
        const char* name;
        std::uint8_t crashed;
        std::int16_t car_status;
        std::uint8_t button;
        std::uint8_t kind;
    };
    const reset_case cases[] = {
        {"racing", 0, -1, 0, 0},
        {"crashed while racing", 1, -1, 0, 1},
        {"crashed on a crash surface", 2, -1, 0, 1},
        {"race button", 0, -1, 1, 2},
        {"crashed with the button pressed too", 1, -1, 1, 1},
        // Already flying back to the track: no new request.
        {"crashed during its respawn", 1, 3, 0, 0},
    };
    program_race_calls calls(nullptr, nullptr, {});
    for (const reset_case& c : cases) {
        SCOPED_TRACE(c.name);
        car_states = {};
        player_race_states = {};
        car_states[2].participant_kind = 2;
        car_states[2].crashed = c.crashed;
        car_states[2].car_status = c.car_status;
        player_race_states[2].reset_requested = c.button;
        EXPECT_EQ(calls.car(2).reset_request, c.kind);
        EXPECT_EQ(calls.car(1).reset_request, 0);
    }
    car_states = {};
    player_race_states = {};
}

}  // namespace
}  // namespace tvl
