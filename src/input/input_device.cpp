/*
 * Holds what input devices share: defaults for the optional calls, the step from a raw axis
 * reading to an analog slot, and the key built from vendor and product ids.
 */
#include "input/input_device.h"

#include "input/profiles/axis_response.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace tvl {

input_device::input_device(device_profile_store profiles, std::string name_, std::uint32_t instance_id_, device_type type_,
                           std::uint8_t input_mode_)
    : name(std::move(name_)), instance_id(instance_id_), type(type_), input_mode(input_mode_), profiles_(profiles) {
    // The cast is needed because isprint is undefined for negative char values.
    std::erase_if(name, [](char c) { return !std::isprint(static_cast<unsigned char>(c)); });
}

bool input_device::handle_event(const SDL_Event&) { return false; }
void input_device::update_force_feedback(float) {}
void input_device::set_led(std::uint8_t, std::uint8_t, std::uint8_t) {}
const profile_header* input_device::profile() const { return nullptr; }
float input_device::read_steering() { return 0.0f; }

bool apply_axis_binding(control_state& state, const axis_binding& binding, std::int16_t raw) {
    float value;
    switch (binding.target) {
    case axis_target::accelerator:
    case axis_target::brake:
    case axis_target::clutch:
        value = apply_axis_response(binding, raw);
        break;
    case axis_target::steering:
        value = steering_response(binding, raw);
        break;
    default:
        return false;
    }
    // The target's number is used as the slot index, so axis_target has to number these four like
    // analog_slot.
    const auto slot = static_cast<std::size_t>(binding.target);
    // A pedal resting at 0.0 leaves analog_updated alone, while one held at 0.5 sets its bit on
    // each event.
    if (value == state.analog[slot].load() && !(value > 0.0f)) {
        return true;
    }
    state.analog[slot] = value;
    state.analog_updated |= static_cast<std::uint8_t>(1u << slot);
    return true;
}

std::string vendor_product_key(std::uint16_t vendor, std::uint16_t product) {
    // Ids 0x12 and 0xAB give "0012-00AB".
    if (vendor == 0 || product == 0) {
        return {};
    }
    return fmt::format("{:04X}-{:04X}", vendor, product);
}

} // namespace tvl
