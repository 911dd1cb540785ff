// The player's car driven the way the program drives it: the simulation
// period samples the pedals, the second game's hooks hand them to car 0 and
// step it on the synthetic race grid. With the accelerator held the car gets
// going along its heading; a player the race counts as finished is braked to
// a stop whatever the pedals say (which is how a race that "finished" its
// player at the start showed a car that never moved).
#include <cmath>

#include <gtest/gtest.h>

#include "games/vennix/race/car_step_hooks.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/vennix_race_rig.h"
#include "input/sampled_inputs.h"
#include "runtime/fake_time.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/simulation_thread.h"
#include "runtime/steering_filter.h"

namespace tvl {
namespace {

constexpr std::int64_t period_ns = 4'000'000;

// One car on the grid, the game clock on a fake time source, the second
// game's car hooks registered; all undone at the end.
class drive_rig {
public:
    drive_rig() {
        previous_source_ = &game_time().source();
        game_time().set_source(time_);
        test::start_vennix_race_world(game_mode_race, 1);
        // Only the player's car on the grid: nothing stands in its way.
        for (std::size_t n = 1; n < race_cars_used; ++n) {
            car_states[n].joined = 0;
            car_states[n].active = 0;
            car_states[n].collisions_on = 0;
        }
        car_states[0].steering_input = 0;
        reset_steering_filters(driving, game_vennix, false);
        register_game_hooks(game_vennix, &hooks_);
        control_.clock = &game_time();
        control_.inputs = &inputs;
    }
    ~drive_rig() {
        register_game_hooks(game_vennix, nullptr);
        vennix_flags.player_finished[0] = 0;
        race_globals.game_mode = game_mode_attract;
        race_globals.cars_ready = 0;
        game_time().set_source(*previous_source_);
    }

    void run(int periods) {
        for (int i = 0; i < periods; ++i) {
            time_.advance(period_ns);
            run_simulation_period(control_, game_vennix);
        }
    }

    sampled_inputs inputs;

private:
    test::fake_time time_;
    time_source* previous_source_ = nullptr;
    vennix_car_step_hooks hooks_;
    sim_thread_control control_;
};

TEST(player_drive, the_held_accelerator_drives_the_car_unless_its_player_has_finished) {
    struct drive_case {
        const char* name;
        std::uint8_t finished;
        bool drives;
    };
    for (const drive_case c : {drive_case{"racing", 0, true}, drive_case{"finished", 1, false}}) {
        SCOPED_TRACE(c.name);
        drive_rig rig;
        vennix_flags.player_finished[0] = c.finished;
        car_state& car = car_states[0];
        // Settled on its springs first, pedals up.
        rig.run(250);
        const vector3 start = car.position;
        rig.inputs.accelerator = 1.0f;
        rig.run(750);  // 3 s
        EXPECT_FLOAT_EQ(car.throttle, c.drives ? 1.0f : 0.0f);
        EXPECT_EQ(car.crashed, 0);
        const float along = car.position[0] - start[0];
        const float aside = std::fabs(car.position[1] - start[1]);
        if (c.drives) {
            EXPECT_GT(car.speed, 20.0f);
            EXPECT_GT(along, 30.0f);
            EXPECT_LT(aside, 0.1f * along);
        } else {
            EXPECT_LT(car.speed, 1.0f);
            EXPECT_LT(std::fabs(along), 1.0f);
        }
    }
}

}  // namespace
}  // namespace tvl
