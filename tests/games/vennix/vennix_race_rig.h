#pragma once

#include <cstdint>

#include "base/current_game.h"
#include "fixtures/synthetic_race_track.h"
#include "games/vennix/race/car_model.h"
#include "games/vennix/race/car_step_hooks.h"
#include "games/vennix/race/race_services.h"
#include "runtime/car_state.h"
#include "runtime/drone_schedule.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/race_globals.h"

namespace tvl::test {

// Where the second game's threaded tests start: the second game running, the
// clock reset, the race services and drone steps cleared, and every car on
// the synthetic track at its start, with `game_mode` and `cars_ready` set.
inline void start_vennix_race_world(std::uint16_t game_mode, std::uint8_t cars_ready) {
    current_game = game_vennix;
    game_time().reset();
    race_globals.game_mode = game_mode;
    race_globals.cars_ready = cars_ready;
    car_states = {};
    vennix_services = {};
    drone_steps = {};
    synthetic::bind_instances();
    synthetic::place_cars([](car_state& car) { vennix_reset_car_physics(car); }, 0);
}

// The simulation's car steps for the test's length: the seven drones stepped
// in turn and the second game's car-step hooks registered (taken back at the
// end, once the simulation declared after it has stopped).
struct vennix_stepping_cars {
    vennix_car_step_hooks hooks;

    vennix_stepping_cars() {
        const std::int16_t drones[] = {1, 2, 3, 4, 5, 6, 7};
        set_up_drone_schedule(drone_steps, drones, 7);
        register_game_hooks(game_vennix, &hooks);
    }
    ~vennix_stepping_cars() { register_game_hooks(game_vennix, nullptr); }
    vennix_stepping_cars(const vennix_stepping_cars&) = delete;
    vennix_stepping_cars& operator=(const vennix_stepping_cars&) = delete;
};

}  // namespace tvl::test
