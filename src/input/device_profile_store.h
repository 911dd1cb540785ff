#pragma once

#include "input/profiles/device_profiles.h"

namespace tvl {

// The device profiles the configuration holds; devices fetch and create
// theirs here. Not owned.
struct device_profile_store {
    joystick_profile_map& joysticks;
    gamepad_profile_map& gamepads;
    keyboard_profile& keyboard;
};

} // namespace tvl
