#pragma once

#include <cstdint>
#include <mutex>

#include "base/current_game.h"
#include "fixtures/synthetic_race_track.h"
#include "games/vennix/race/car_model.h"
#include "games/vennix/race/car_step_hooks.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/vennix_game_hooks.h"
#include "runtime/car_state.h"
#include "runtime/drone_schedule.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/race_globals.h"
#include "runtime/recording_services.h"
#include "support/temp_folder.h"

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

// The program's hook table of the second game, registered and its session
// started with the saves in a folder of the test's own; the session ends
// and the table is taken back at end() or at the end of the object.
struct vennix_program_session {
    explicit vennix_program_session(std::mutex& game_mutex) : hooks(&game_mutex, nullptr) {
        register_game_hooks(game_vennix, &hooks);
        services.saves = saves.path();
        hooks.load_session(services);
    }
    ~vennix_program_session() { end(); }
    vennix_program_session(const vennix_program_session&) = delete;
    vennix_program_session& operator=(const vennix_program_session&) = delete;

    void end() {
        if (ended_) return;
        ended_ = true;
        hooks.end_session();
        register_game_hooks(game_vennix, nullptr);
    }

    vennix_game_hooks hooks;
    temp_folder saves;
    recording_services services;

private:
    bool ended_ = false;
};

}  // namespace tvl::test
