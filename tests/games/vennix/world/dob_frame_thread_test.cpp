// The real simulation thread steps eight second-game cars, whose collision
// steps move a sliding collision dob through its contact filter, while the
// main thread runs the dobs' frame step and asks the fixed instances for
// ground without the lock (run under ThreadSanitizer).
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "games/vennix/vennix_race_rig.h"
#include "base/current_game.h"
#include "games/vennix/race/car_model.h"
#include "games/vennix/race/car_step_hooks.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/world/dob_frame.h"
#include "games/vennix/world/dob_world_fixture.h"
#include "games/vennix/world/race_dob_services.h"
#include "runtime/drone_schedule.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/race_globals.h"
#include "runtime/road/collision_queries.h"
#include "runtime/simulation_thread.h"
#include "support/simulation_rig.h"

namespace tvl {
namespace {

using namespace std::chrono_literals;

class dob_frame_thread_test : public test::dob_world_fixture {};

TEST_F(dob_frame_thread_test, the_frame_step_runs_while_collision_steps_move_a_sliding_dob) {
    test::start_vennix_race_world(game_mode_race, 1);
    const std::int16_t drones[] = {1, 2, 3, 4, 5, 6, 7};
    set_up_drone_schedule(drone_steps, drones, 7);

    std::mutex game_mutex;
    race_dob_services services_of_the_program(&game_mutex);
    install_dob_services(&services_of_the_program);
    // Among the cars: collision (210, 205) is world (205, 0, 210), file (205, 210, 0).
    load({{"CUBE", "followx 10 30 collision", fixtures::dob_at(205, 210, 0)}});
    dob* slider = taken_dob(0);
    ASSERT_NE(slider, nullptr);
    ASSERT_EQ(dob_world().locked_dobs, slider);
    collision_instance* moving = nullptr;
    for (collision_instance* c = collision_instances().active(); c != nullptr; c = c->next)
        if (c->filter != nullptr) moving = c;
    ASSERT_NE(moving, nullptr);
    const float start_x = slider->transform.position[0];

    vennix_car_step_hooks hooks;
    register_game_hooks(game_vennix, &hooks);
    test::running_simulation sim(game_mutex);

    const std::array<float, 8> progress{};
    const auto end = std::chrono::steady_clock::now() + 2s;
    int frames = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(5ms);
        dob_frame_step(progress);
        vector3 contact{};
        matrix3 frame{};
        vector3 push{};
        surface_info info;
        find_best_contact({210, 205, -20}, -1, contact, frame, push, info);
        ++frames;
    }
    sim.join();
    register_game_hooks(game_vennix, nullptr);

    EXPECT_FALSE(sim.control.failure.pending());
    EXPECT_GT(frames, 50);
    {
        std::lock_guard lock(game_mutex);
        EXPECT_NE(slider->transform.position[0], start_x);  // it slid
        EXPECT_NE(tree.node(slider->node).transform[3][0], start_x);  // and its node followed
    }
    install_dob_services(nullptr);
    race_globals.cars_ready = 0;
    race_globals.game_mode = game_mode_attract;
    current_game = game_launcher;
}

}  // namespace
}  // namespace tvl
