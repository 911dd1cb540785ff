// The pacing and the car resets run on the main thread while the simulation
// thread steps the drones; both sides keep to the game mutex.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "fixtures/drone_path_writer.h"
#include "runtime/car_pose_publication.h"
#include "runtime/drones/drone_pacing.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/drones/drone_test_globals.h"
#include "runtime/drones/follow_drone_path.h"

namespace tvl {
namespace {

// Besides the final checks, this gives a thread sanitizer real contention to watch: after setup,
// shared cars and path states are touched under the mutex until the simulation thread has been
// joined.
TEST(drone_threads, pacing_and_resets_run_against_drones_stepped_on_another_thread) {
    test::reset_drone_globals();
    fixtures::dpath_description tables{};
    for (std::size_t t = 0; t < 3; ++t) {
        tables[t] = fixtures::straight_dpath_table(200, 10, 80, 0, static_cast<float>(t), 0);
        tables[t].rating = static_cast<std::int8_t>(4 + 2 * t);
        // Every tenth sample is a junction, giving rows 0 to 190, the same range the resets below
        // choose from.
        for (std::size_t n = 0; n < 200; n += 10) {
            tables[t].points[n].row = static_cast<std::int16_t>(n);
            tables[t].points[n].link = static_cast<std::int16_t>(n);
        }
    }
    load_dpath_image(fixtures::build_dpath_image(tables));

    race_globals.race_car_count = 4;
    for (std::int16_t s = 0; s < 4; ++s) {
        car_state& car = car_states[static_cast<std::size_t>(s)];
        car.participant_slot = s;
        car.player_slot = s;
        // Car 0 is the one that is not a drone; cars 1 to 3 are, and only they enter the local
        // list and are stepped.
        car.participant_kind = s == 0 ? 2 : 1;
        car.drone_flag = s == 0 ? 0 : 1;
        car.car_status = -1;
        car.collisions_on = 1;
        car.pace_factor = 1;
        car.time_factor = 1;
        car.dt = 0.005f;
        car.inv_dt = 200;
        car.position = {100.0f * s, 0, 0};
        car.view_position = car.position;
        player_race_states[static_cast<std::size_t>(s)].race_position = static_cast<std::int8_t>(s);
        player_race_states[static_cast<std::size_t>(s)].race_distance = 1000.0f - 300.0f * s;
        if (s != 0) local_car_list.push(s);
    }
    // Needs the tables and cars in place, and runs before the second thread exists, so it takes no
    // lock.
    prepare_drone_paths(0, false);

    std::mutex game_mutex;
    std::atomic<bool> running{true};
    std::atomic<std::int64_t> sim_clock{6000};
    std::thread simulation([&] {
        while (running.load()) {
            std::lock_guard lock(game_mutex);
            // fetch_add returns the old value, so adding 5 again gives the new time: the first
            // pass runs at 6005. The 5 ms match the cars' dt of 0.005.
            const std::int64_t now = sim_clock.fetch_add(5) + 5;
            for (std::int16_t s = 1; s < 4; ++s) {
                car_state& car = car_states[static_cast<std::size_t>(s)];
                follow_drone_path(car, now);
                // A stand-in for the dynamics: the drone rolls on at its paced rate.
                const float rate = car.time_factor * car.pace_factor;
                car.speed = 60.0f * rate;
                car.world_velocity = {car.speed, 0, 0};
                car.position[0] += car.speed * car.dt;
                // The tables run from x = 0 to 1990, so the drone starts over before it leaves the
                // last sample behind.
                if (car.position[0] > 1900.0f) car.position[0] = 0.0f;
            }
        }
    });

    for (int frame = 0; frame < 3000; ++frame) {
        const std::int64_t now = sim_clock.load();
        // Called with no lock held because it is handed the mutex itself, and a std::mutex must
        // not be locked twice by the same thread.
        assign_drone_targets(game_mutex, now);
        {
            // The race view: poses from the cars, published.
            std::lock_guard lock(game_mutex);
            for (std::int16_t s = 0; s < 4; ++s) {
                car_state& car = car_states[static_cast<std::size_t>(s)];
                car.view_position = car.position;
                publish_car_pose(s, now);
            }
        }
        if (frame % 7 == 0) {
            // A car reset puts a drone back on a junction row.
            std::lock_guard lock(game_mutex);
            // Row and table are set under one lock, so the simulation sees them together. Frame
            // 14, for example, sends car 3 to row 140 of table 2.
            const std::size_t s = static_cast<std::size_t>(1 + frame % 3);
            drone_path_states[s].pending_row = static_cast<std::int16_t>(10 * (frame % 20));
            drone_path_states[s].path_table = static_cast<std::int16_t>(frame % 3);
        }
    }
    // Let the simulation take the last reset, then stop it.
    const std::int64_t last = sim_clock.load();
    while (sim_clock.load() < last + 20) std::this_thread::yield();
    running = false;
    // After the join no other thread touches the cars, so the checks below read them without the
    // mutex.
    simulation.join();

    for (std::size_t s = 1; s < 4; ++s) {
        // -1 shows that the simulation has taken up the pending reset.
        EXPECT_EQ(drone_path_states[s].pending_row, -1) << s;
        EXPECT_TRUE(std::isfinite(car_states[s].pace_factor)) << s;
        EXPECT_GT(car_states[s].pace_factor, 0.5f) << s;
        EXPECT_LT(car_states[s].time_factor, 1.5f) << s;
        EXPECT_GE(drone_path_states[s].point_index, 0) << s;
        EXPECT_LT(drone_path_states[s].point_index, 200) << s;
    }
}

}  // namespace
}  // namespace tvl
