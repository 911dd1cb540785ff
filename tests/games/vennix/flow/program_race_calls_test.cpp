// What the program's race calls tell the race states of a car slot: the
// race button's request is a manual abort (kind 2), which the race frame
// carries out at once late enough in the race; the program's own calls of a
// handling, the catch-up factor and the abort's damage trim.
#include <limits>
#include <mutex>

#include <gtest/gtest.h>

#include "games/vennix/flow/program_race_calls.h"
#include "runtime/car_state.h"
#include "runtime/player_race_state.h"

namespace tvl {
namespace {

TEST(program_race_calls, the_race_button_asks_for_a_manual_abort) {
    struct reset_case {
        const char* name;
        std::uint8_t crashed;
        std::int16_t car_status;
        std::uint8_t button;
        std::uint8_t kind;
    };
    const reset_case cases[] = {
        {"racing", 0, -1, 0, 0},
        {"race button", 0, -1, 1, 2},
        {"race button while crashed", 1, -1, 1, 2},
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

namespace tvl {
namespace {

TEST(program_race_calls, a_handling_tunes_the_players_car_and_a_manual_abort_trims_its_damage_word) {
    std::mutex game_mutex;
    program_race_calls calls(&game_mutex, nullptr, {});
    struct handling_case {
        std::uint8_t handling;
        float load;  // what the weight is recomputed with; 0: left alone
    };
    for (const handling_case c : {handling_case{1, 0.0f}, handling_case{5, 0.5f}, handling_case{9, 1.5f}}) {
        SCOPED_TRACE(static_cast<int>(c.handling));
        car_states = {};
        car_state& car = car_states[0];
        car.mass = 40.0f;
        car.weight = 1.0f;
        handling_values v{c.handling, {}};
        for (std::size_t i = 0; i < v.block.size(); ++i) v.block[i] = 0.25f * static_cast<float>(i + c.handling);
        calls.apply_handling(v);
        EXPECT_EQ(car.vennix_factors, v.block);
        EXPECT_EQ(car.vennix_tuned, 1);
        EXPECT_EQ(car.preset_index, c.handling);
        EXPECT_FLOAT_EQ(car.weight, c.load == 0.0f ? 1.0f : c.load * 40.0f * 32.2f);
        EXPECT_EQ(car_states[1].vennix_tuned, 0);
    }
    car_states = {};
    car_states[3].damage = 0xFFC00000u | 0x00300009u;
    calls.trim_car_flags(3);
    EXPECT_EQ(car_states[3].damage, 0x00300009u);

    // The catch-up factor is the car's time scale; a bad one changes nothing.
    calls.set_catch_up_factor(2, 1.2f);
    EXPECT_FLOAT_EQ(car_states[2].time_scale, 1.2f);
    EXPECT_FLOAT_EQ(calls.catch_up_factor(2), 1.2f);
    calls.set_catch_up_factor(2, std::numeric_limits<float>::quiet_NaN());
    calls.set_catch_up_factor(8, 2.0f);
    EXPECT_FLOAT_EQ(calls.catch_up_factor(2), 1.2f);
    EXPECT_FLOAT_EQ(calls.catch_up_factor(8), 1.0f);
    car_states = {};
}

}  // namespace
}  // namespace tvl
