// The wheel's drive-force inputs that the simulation thread's step of the
// player's car reads: putting the player's car back on the track restores
// the racing values with the lag re-centred on the wheel, and the finished
// race settles them; another car's reset leaves them alone.
#include <mutex>

#include <gtest/gtest.h>

#include "games/vennix/flow/program_race_calls.h"
#include "games/vennix/race/race_view.h"
#include "runtime/car_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/steering_filter.h"

namespace tvl {
namespace {

enum class steering_event { reset_player, reset_other, race_finished };

TEST(steering_force_reset, a_reset_restores_the_racing_inputs_and_the_finish_settles_them) {
    struct steering_case {
        const char* name;
        steering_event event;
        float torque;
        float damping;
        float lag_limit;
        std::uint8_t mode;
        float lag_state;
    };
    // Before each event: torque 55, damping 9, free play 3, the simple
    // centring on, the lag at -700 and the wheel at 300.
    const steering_case cases[] = {
        {"player's car reset", steering_event::reset_player, 0.0f, 4.0f, 32.0f, 1, 300.0f},
        {"another car reset", steering_event::reset_other, 55.0f, 9.0f, 3.0f, 1, -700.0f},
        {"race finished", steering_event::race_finished, 0.0f, 4.0f, 0.0f, 0, -700.0f},
    };
    for (const steering_case& c : cases) {
        SCOPED_TRACE(c.name);
        car_states = {};
        player_race_states = {};
        race_globals.viewed_car = 0;
        std::mutex game_mutex;
        program_race_calls calls(&game_mutex, nullptr, {});
        driving = driving_state{};
        driving.wheel_torque_input = 55.0f;
        driving.wheel_damping = 9.0f;
        driving.wheel_lag_limit = 3.0f;
        driving.wheel_force_mode = 1;
        driving.lag_state = -700.0f;
        driving.filtered_steering = 300;

        switch (c.event) {
        case steering_event::reset_player: calls.reset_car(0); break;
        case steering_event::reset_other: calls.reset_car(3); break;
        case steering_event::race_finished: calls.stop_cars(); break;
        }
        EXPECT_EQ(driving.wheel_torque_input, c.torque);
        EXPECT_EQ(driving.wheel_damping, c.damping);
        EXPECT_EQ(driving.wheel_lag_limit, c.lag_limit);
        EXPECT_EQ(driving.wheel_force_mode, c.mode);
        EXPECT_EQ(driving.lag_state, c.lag_state);
    }
    driving = driving_state{};
    set_race_view_mode(vennix_race_view, 3, 0);
    car_states = {};
    player_race_states = {};
}

}  // namespace
}  // namespace tvl
