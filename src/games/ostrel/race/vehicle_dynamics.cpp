/*
 * Gathers the clock, the game mode, the car's index and the race flags into a fresh
 * car_model_context, so the shared model takes these inputs from its argument, and passes in
 * collide as the collision hook it is to use.
 */
#include "games/ostrel/race/vehicle_dynamics.h"

#include "games/ostrel/race/car_collision_step.h"
#include "games/ostrel/race/race_services.h"
#include "runtime/car_physics/car_model.h"
#include "runtime/game_clock.h"
#include "runtime/car_physics/car_index.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

void collide(car_state& car) { step_car_collision(car); }

}  // namespace

void vehicle_dynamics_update(car_state& car) {
    car_model_context ctx;
    ctx.game = 1;
    ctx.collision_step = collide;
    ctx.game_mode = race_globals.game_mode.load();
    ctx.now_ms = game_time().now_ms.load();
    ctx.car_number = race_car_index(car);
    ctx.local_player_slot = ostrel_flags.local_player_slot.load();
    const auto slot = static_cast<std::size_t>(car.player_slot);
    // The sign test matters because the cast turns a slot of -1 into a huge index; a slot outside
    // the array counts as not finished.
    ctx.finished = car.player_slot >= 0 && slot < ostrel_flags.player_finished.size() &&
                   ostrel_flags.player_finished[slot].load() == 1;
    ctx.race_stopping = ostrel_flags.race_time_expired.load() == 1 || ostrel_flags.race_aborted.load() != 0;
    ctx.crash_immunity = ostrel_flags.crash_immunity.load() != 0;
    ctx.contact_crash = ostrel_flags.contact_crash.load() != 0;
    step_car_model(car, ctx);
}

}  // namespace tvl
