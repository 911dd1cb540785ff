/*
 * Supplies the shared parts for the input tests: a one-time SDL start, a device whose steering is
 * whatever a test assigns and which records the force sent to it, and a shortcut that gives such a
 * device to the manager.
 */
#include "input_fixture.h"

#include <SDL3/SDL.h>

#include <stdexcept>

namespace tvl::test {

void start_sdl_input() {
    // If the initializer throws, the static stays unset and the next call tries again.
    static const bool started = [] {
        // Only the devices the tests attach.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        SDL_SetHint(SDL_HINT_JOYSTICK_LINUX_CLASSIC, "0");
        if (!SDL_Init(SDL_INIT_GAMEPAD | SDL_INIT_EVENTS)) {
            throw std::runtime_error(SDL_GetError());
        }
        return true;
    }();
    (void)started;
}

scripted_device::scripted_device(device_profile_store profiles, std::uint32_t id, device_type type, bool hold_gear)
    : input_device(profiles, "Scripted", id, type, 0) {
    header.type = type;
    header.hold_gear_after_press = hold_gear;
}

float scripted_device::read_steering() {
    state.analog[analog_steering] = steering;
    return steering;
}

void scripted_device::update_force_feedback(float wheel_force) {
    ++force_calls;
    last_force = wheel_force;
}

scripted_device& input_rig::add(std::uint32_t id, device_type type, bool hold_gear) {
    auto device = std::make_unique<scripted_device>(store(), id, type, hold_gear);
    // Taken before the move, because device is null afterwards while the object stays at its
    // address.
    scripted_device& ref = *device;
    manager.add_device(std::move(device));
    return ref;
}

} // namespace tvl::test
