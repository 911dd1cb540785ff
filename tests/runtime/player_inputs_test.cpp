/*
 * Checks how one sample of the controls is applied to car 0 and to the shared position snapshot,
 * in and outside the race mode. Each row starts from marker values, so a field that was left alone
 * can be told from one that was written.
 */
#include "runtime/player_inputs.h"

#include <gtest/gtest.h>

#include "input/sampled_inputs.h"
#include "runtime/car_state.h"
#include "runtime/race_globals.h"

namespace tvl {
namespace {

TEST(player_inputs, the_race_mode_steers_and_snapshots_car_0_and_other_modes_only_take_the_pedal) {
    struct row {
        bool race_mode;
        std::int16_t filtered;
        std::int16_t steering;       // car 0's steering input afterwards
        std::array<float, 3> snapshot;
    };
    const row rows[] = {
        {true, 1000, 2000, {10.5f, -3.0f, 7.25f}},
        {true, -3000, -4096, {10.5f, -3.0f, 7.25f}},  // twice the value, held to the wheel's range
        {false, 1000, 77, {-1.0f, -1.0f, -1.0f}},     // outside the race: left as they were
    };
    for (const row& r : rows) {
        car_states[0] = {};
        car_states[0].position = {10.5f, -3.0f, 7.25f};
        car_states[0].steering_input = 77;
        for (auto& p : race_globals.player_position_snapshot) p = -1.0f;
        sampled_inputs inputs;
        // Above full travel on purpose: the throttle has to come out as 1 in both modes.
        inputs.accelerator = 1.5f;

        apply_player_inputs(inputs, r.filtered, r.race_mode);
        EXPECT_EQ(car_states[0].throttle, 1.0f) << r.filtered;
        EXPECT_EQ(car_states[0].steering_input, r.steering) << r.filtered;
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(race_globals.player_position_snapshot[i].load(), r.snapshot[i]) << r.filtered << " " << i;
    }
    // The car and the snapshot are globals, so they are cleared for tests that run later in the
    // same process.
    car_states[0] = {};
    for (auto& p : race_globals.player_position_snapshot) p = 0.0f;
}

}  // namespace
}  // namespace tvl
