/*
 * Gives the frame code one place to read inputs, clock, camera and car state and to write wheel
 * force and lamps. State shared with the simulation thread, such as the steering samples, the
 * wheel force and the car record, is copied or written under the game mutex for the length of one
 * call. Lamps, camera and sound zones are accessed here without that mutex.
 */
#include "games/vennix/flow/program_services.h"

#include "audio/vennix/positional_sounds.h"
#include "base/config.h"
#include "games/vennix/players/game_calendar.h"
#include "games/vennix/sound/sound_system_bridge.h"
#include "games/vennix/world/dob_pools.h"
#include "input/input_manager.h"
#include "runtime/camera_state.h"
#include "runtime/car_state.h"
#include "runtime/frame_helpers.h"
#include "runtime/game_clock.h"
#include "runtime/steering_filter.h"

namespace tvl {

program_vennix_services::program_vennix_services(std::mutex* game_mutex, input_manager* input, config* settings,
                                                 game_clock& clock)
    : game_mutex_(game_mutex), input_(input), settings_(settings), clock_(clock) {}

std::int64_t program_vennix_services::now_ms() { return clock_.now_ms.load(); }

// Without a mutex the returned lock owns nothing, so callers can hold it the same way in both
// cases. The mutex is not recursive: code holding this lock must not call read_inputs,
// set_wheel_force or player_car, which lock it again.
std::unique_lock<std::mutex> program_vennix_services::lock_game() {
    return game_mutex_ ? std::unique_lock(*game_mutex_) : std::unique_lock<std::mutex>();
}

vennix_frame_inputs program_vennix_services::read_inputs() {
    vennix_frame_inputs in;
    // The input manager's values are loaded before the lock is taken; only the samples below need
    // the game mutex.
    if (input_) {
        in.held = input_->game_inputs.held.load();
        in.pressed = input_->game_inputs.pressed.load();
        in.released = input_->game_inputs.released.load();
        in.sequential_gear = input_->game_inputs.gear.load();
        in.shifter = input_->gear_buttons_ignored;
    }
    // The simulation thread's samples and steering filter.
    const auto lock = lock_game();
    in.steering_position = driving.filtered_steering;
    in.steering_rate = driving.steering_rate;
    in.accelerator = current_sampled_inputs.accelerator;
    in.clutch = current_sampled_inputs.clutch;
    in.accelerator_fixed = current_sampled_inputs.accelerator_fixed;
    in.brake_fixed = current_sampled_inputs.brake_fixed;
    in.clutch_fixed = current_sampled_inputs.clutch_fixed;
    return in;
}

void program_vennix_services::set_wheel_force(float force) {
    const auto lock = lock_game();
    wheel_force = force;
}

// Changes only the lamps named in bits. With lamps 0101 and bits 0011, lit gives 0111 and unlit
// gives 0100.
void program_vennix_services::set_lamp_bits(std::uint64_t bits, bool lit) {
    if (lit) {
        cabinet_lamps |= bits;
    } else {
        cabinet_lamps &= ~bits;
    }
}

std::uint64_t program_vennix_services::lamp_bits() { return cabinet_lamps; }

void program_vennix_services::leds_off() {
    if (!input_) return;
    for (std::size_t i = 0; i < input_->device_count(); ++i) input_->device(i).set_led(0, 0, 0);
}

std::uint32_t program_vennix_services::random15() { return random_.next(); }

void program_vennix_services::seed_random(std::uint32_t seed) { random_.seed(seed); }

std::uint32_t program_vennix_services::calendar_minutes() { return game_calendar_now(); }

vennix_sound_layer* program_vennix_services::sound_layer() {
    vennix_sound_connection* sound = vennix_sound();
    return sound ? &sound->layer : nullptr;
}

vennix_sound_calls& program_vennix_services::sound_calls() { return vennix_sound_call_state(); }

// Row 2's y part is dropped, so the heading is horizontal and not rescaled: a row of (0, 0.6, 0.8)
// gives (0, 0.8).
void program_vennix_services::listener(sound_listener& out) {
    // The camera's position row, and its forward row as the heading.
    const auto& rows = camera.rows;
    out.x = rows[3][0];
    out.y = rows[3][1];
    out.z = rows[3][2];
    out.heading_x = rows[2][0];
    out.heading_z = rows[2][2];
}

std::span<const collision_instance* const> program_vennix_services::sound_zones() {
    // The "soundbox" dobs the world loader registered for the track.
    const dob_world_state& w = dob_world();
    // A view of the world state's own array, cut to the registered count; nothing is copied.
    return {w.sound_boxes.data(), w.sound_box_count};
}

player_car_sample program_vennix_services::player_car() {
    const auto lock = lock_game();
    const car_state& car = car_states[0];
    const auto& m = car.orientation.matrix;
    player_car_sample s;
    // Takes every third element from the first, so an identity matrix gives direction (1, 0, 0)
    // and upright 1.
    s.direction = {m[0], m[3], m[6]};
    s.upright = m[8];
    s.run_time = car.run_time;
    s.airborne_time = car.airborne_time;
    // All three must hold: status -1, not crashed and not respawning.
    s.drives_normally = car.car_status == -1 && car.crashed == 0 && car.respawning == 0;
    return s;
}

vennix_settings* program_vennix_services::settings() { return settings_ ? &settings_->vennix : nullptr; }

}  // namespace tvl
