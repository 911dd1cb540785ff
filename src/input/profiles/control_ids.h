#pragma once

#include <cstdint>

namespace tvl {

// Game controls: bit numbers of the 64-bit game masks.
namespace game_control {
enum : std::int32_t {
    none = -1,
    gear_reverse = 0,
    gear1 = 1,
    gear2 = 2,
    gear3 = 3,
    gear4 = 4,
    view1 = 5,
    view2 = 6,
    view3 = 7,
    abort = 8,
    radio = 9,
    start = 10,
    quit = 11,
    gear_up = 12,
    gear_down = 13,
    accelerator = 14,
    brake = 15,
    clutch = 16,
    ghost_visibility = 17,
    steer_left = 18,
    steer_right = 19,
    // Keypad controls exist only through the keyboard's default bindings.
    keypad_1 = 20,
    keypad_9 = 28,
    keypad_0 = 29,
    keypad_clear = 30,
    keypad_enter = 31,
};
// Highest id that has a name and may be stored in the settings file.
inline constexpr std::int32_t last_named = steer_right;
} // namespace game_control

// Menu controls: bit numbers of the 16-bit menu masks.
namespace menu_control {
enum : std::uint16_t {
    up = 0,
    right = 1,
    down = 2,
    left = 3,
    action = 4,
    back = 5,
    options = 6,
    none = 0xFFFF,
};
inline constexpr std::uint16_t last = options;
} // namespace menu_control

// Kinds of input device. 2..11 follow SDL's joystick types (+2), 13..22 SDL's
// gamepad types (+12 from SDL_GAMEPAD_TYPE_STANDARD's 1).
enum class device_type : std::uint8_t {
    unknown = 0,
    kbd_mouse = 1,
    joystick_unknown = 2,
    joystick_gamecontroller = 3,
    wheel_and_pedals = 4,
    arcade_stick = 5,
    flight_stick = 6,
    dance_pad = 7,
    guitar = 8,
    drum_kit = 9,
    arcade_pad = 10,
    throttle = 11,
    gamecontroller_unknown = 12,
    standard = 13,
    xbox_360 = 14,
    xbox_one = 15,
    ps3 = 16,
    ps4 = 17,
    switch_pro = 18,
    ps5 = 19,
    switch_joycon_left = 20,
    switch_joycon_right = 21,
    switch_joycon_pair = 22,
};
inline constexpr int device_type_count = 23;

// Analog slots of an axis binding and of a device's control state.
enum class axis_target : std::uint8_t {
    accelerator = 0,
    brake = 1,
    clutch = 2,
    steering = 3,
    none = 255,
};

} // namespace tvl
