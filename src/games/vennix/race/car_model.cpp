/*
 * Steps and resets the physics of a second-game car. Each tick gathers the race flags, clock and
 * clutch into a context, may take the car out of automatic, then hands car and context to the
 * shared model. A reset rebuilds the car from its parameter block and tuning factors, clears what
 * its old place left behind, and ends with one pass of collision, pose and gauges.
 */
#include "games/vennix/race/car_model.h"

#include "games/vennix/cars/vennix_car_data.h"
#include "games/vennix/race/car_collision.h"
#include "games/vennix/race/race_services.h"
#include "input/sampled_inputs.h"
#include "runtime/car_physics/car_index.h"
#include "runtime/car_physics/car_model.h"
#include "runtime/car_physics/car_pose.h"
#include "runtime/car_physics/engine_torque.h"
#include "runtime/car_setup.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"
#include "runtime/road/collision_instance.h"

namespace tvl {

namespace {

constexpr std::int64_t shift_window_ms = 8000;
constexpr std::int64_t shift_window_grace_ms = 1000;
constexpr std::int32_t manual_gear_control = 2;

// The simulation thread's copy of the last merged gear control it saw.
std::int32_t previous_gear_control = 0;

void collide(car_state& car) { vennix_step_car_collision(car); }

void shift_out_of_automatic(car_state& car, std::int64_t now_ms) {
    const std::int32_t control = vennix_flags.merged_gear_control.load();
    // Only the car in participant slot 0 records the control, so stepping another car does not use
    // up a change. It is recorded before the window tests: a switch to manual 500 ms into the
    // window is refused and, already recorded, does not count at 1200 ms unless the control leaves
    // manual and returns.
    const bool changed = control != previous_gear_control;
    if (car.participant_slot != 0) return;
    previous_gear_control = control;
    if (vennix_flags.shift_switch_state.load() != 1 || (vennix_flags.shift_switch_flags.load() & 1u) == 0) return;
    if (car.transmission_request == 0) return;
    const std::int64_t since = now_ms - vennix_flags.shift_window_start_ms.load();
    if (since > shift_window_ms || since < shift_window_grace_ms) return;
    if (!changed || control != manual_gear_control || !(car.speedometer > 30.0f)) return;
    car.transmission_request = 0;
    vennix_flags.auto_transmission = 0;
    car.transmission_mode = 0;
    car.gear = car.gear_request;
}

}  // namespace

void vennix_car_model_step(car_state& car) {
    car_model_context ctx;
    ctx.game = 2;
    ctx.collision_step = collide;
    ctx.game_mode = race_globals.game_mode.load();
    ctx.now_ms = game_time().now_ms.load();
    ctx.car_number = race_car_index(car);
    ctx.local_player_slot = vennix_flags.local_player_slot.load();
    const auto slot = static_cast<std::size_t>(car.player_slot);
    ctx.finished = car.player_slot >= 0 && slot < vennix_flags.player_finished.size() &&
                   vennix_flags.player_finished[slot].load() == 1;
    ctx.race_stopping = vennix_flags.race_time_expired.load() == 1 || vennix_flags.race_aborted.load() != 0;
    ctx.crash_immunity = vennix_flags.crash_immunity.load() != 0;
    ctx.contact_crash = vennix_flags.contact_crash.load() != 0;
    // A clutch the pedal watch replaced is never pressed.
    ctx.clutch_analog =
        (vennix_flags.pedal_substitute_mask.load() & pedal_bit::clutch) != 0 ? 0.0f : current_sampled_inputs.clutch;
    ctx.engine_start_ms = vennix_flags.engine_start_ms.load();
    // Runs before the shared step, so a switch to manual takes effect in this same tick.
    shift_out_of_automatic(car, ctx.now_ms);
    step_car_model(car, ctx);
}

const car_parameters& vennix_car_block(car_state& car) {
    // One missing axle is enough to replace the whole block, including values already set in it.
    if (car.parameters.front_axle == nullptr || car.parameters.rear_axle == nullptr)
        car.parameters = vennix_car_parameters;
    return car.parameters;
}

void restore_car_parameter_blocks() {
    for (std::size_t k = 0; k < race_cars_used; ++k) car_states[k].parameters = vennix_car_parameters;
}

void vennix_reset_car_physics(car_state& car) {
    reset_car_motion(car);

    // A tuned car keeps its factors through a reset, but its force fields go back to the defaults.
    if (car.vennix_tuned == 0) car.vennix_factors = vennix_default_factors;
    car.force_field = vennix_default_force_fields;
    init_car_dynamics(car, vennix_car_block(car), vennix_car_data());

    reset_car_controls_and_contacts(car);
    // Zeroes this car's wheel entries in each active collision instance, so nothing cached at the
    // old place carries over to the new one.
    for (collision_instance* c = collision_instances().active(); c != nullptr; c = c->next) {
        for (std::int32_t slot : car.collision_slot)
            if (slot >= 0 && static_cast<std::size_t>(slot) < wheel_slot_count)
                c->slot_cache[static_cast<std::size_t>(slot)].store(0, std::memory_order_relaxed);
    }

    if (vennix_services.stop_car_sounds != nullptr) vennix_services.stop_car_sounds(car.player_slot);
    if (car.player_slot == 0 && vennix_services.release_skid_sound != nullptr) vennix_services.release_skid_sound();

    vennix_step_car_collision(car);
    integrate_car_pose(car);
    update_car_gauges(car);
}

}  // namespace tvl
