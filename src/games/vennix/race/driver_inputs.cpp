/*
 * Turns the sampled pedals and the race's flags into control requests on a car, in two steps that
 * share vennix_driver. Staging clamps and copies the raw values; applying reads them back and
 * settles the conflicts between the clutch ramp, the automatic gearbox and reverse. Staging has to
 * come first in a frame, or the car is driven by the values of an earlier one.
 */
#include "games/vennix/race/driver_inputs.h"

#include <algorithm>

#include "games/vennix/race/car_placement.h"
#include "games/vennix/race/race_services.h"
#include "input/sampled_inputs.h"
#include "runtime/car_state.h"

namespace tvl {

namespace {

// Bits of vennix_driver.disable_bits.
constexpr std::uint32_t brake_ignored = 1u << 0;
constexpr std::uint32_t clutch_ignored = 1u << 2;
constexpr std::int64_t clutch_ramp_ms = 666;
constexpr float ramp_start_clutch = 1024.0f;
constexpr float reverse_speed_limit = 40.0f;
constexpr std::int16_t full_pedal = 4096;
constexpr std::int16_t automatic_drive_gear = 4;
// No engine start yet: the ramp lies far in the past.
constexpr std::int64_t no_ramp_ms = -100000;

}  // namespace

void stage_driver_inputs(const sampled_inputs& pedals) {
    vennix_driver_inputs& d = vennix_driver;
    d.brake = std::clamp<std::int16_t>(pedals.brake_fixed, 0, full_pedal);
    d.clutch = std::clamp<std::int16_t>(pedals.clutch_fixed, 0, full_pedal);
    const std::uint16_t replaced = vennix_flags.pedal_substitute_mask.load();
    // A pedal in the substitute mask is still staged with its value, but the flag makes
    // apply_driver_controls read it as zero.
    d.disable_bits = ((replaced & pedal_bit::brake) != 0 ? brake_ignored : 0u) |
                     ((replaced & pedal_bit::clutch) != 0 ? clutch_ignored : 0u);
    d.current_gear = std::clamp<std::int16_t>(vennix_flags.selected_gear.load(), -1, 4);
    d.forced_transmission = static_cast<std::int16_t>(vennix_flags.auto_transmission.load() != 0 ? 1 : 0);
    const std::int64_t engine_start = vennix_flags.engine_start_ms.load();
    d.start_ramp_ms = engine_start != 0 ? engine_start : no_ramp_ms;
}

void apply_driver_controls(std::uint32_t held, car_state& car, std::int64_t now_ms) {
    if (car.player_slot != 0) {
        car.transmission_request = 1;
        car.clutch_input = 0;
        car.brake_input = 0;
        return;
    }
    const vennix_driver_inputs& in = vennix_driver;
    float clutch = (in.disable_bits & clutch_ignored) != 0 ? 0.0f : static_cast<float>(in.clutch);
    const std::int64_t ramp = now_ms - in.start_ramp_ms;
    if (ramp >= 0 && ramp < clutch_ramp_ms) {
        // The clutch blends from 1024 to the pedal over 666 ms: with the pedal at 4096, 333 ms in
        // gives 512 + 2048 = 2560. An ignored clutch blends towards 0.
        const float g = static_cast<float>(ramp) / static_cast<float>(clutch_ramp_ms);
        clutch = std::clamp((1.0f - g) * ramp_start_clutch + clutch * g, 0.0f, static_cast<float>(full_pedal));
    }
    car.clutch_input = static_cast<std::int16_t>(clutch);
    car.transmission_request = in.forced_transmission != 0 ? 1 : 0;
    if (in.forced_transmission != 0) {
        car.gear_request = automatic_drive_gear;
        // Automatic also drops the ramp value written above.
        car.clutch_input = 0;
    } else {
        car.gear_request = in.current_gear;
    }
    car.brake_input = (in.disable_bits & brake_ignored) != 0 ? std::int16_t{0} : in.brake;
    // Reverse comes last so that it overrides the gear or brake chosen above, even an ignored
    // brake; at exactly 40 the car brakes.
    if ((held & held_reverse) != 0) {
        if (car.speed < reverse_speed_limit)
            car.gear_request = -1;
        else
            car.brake_input = full_pedal;
    }
}

void drive_player_car(std::uint32_t held, std::int64_t now_ms) {
    car_state& car = car_states[0];
    if (car.joined == 0 || car.active == 0 || car.car_status != -1) return;
    apply_driver_controls(held, car, now_ms);
}

}  // namespace tvl
