/*
 * Connects an SDL gamepad to the shared input state. open finds the SDL handle, fills in the
 * identity and reads the rumble and LED capabilities; apply_profile then uses the key from
 * identify to fetch the profile and keeps a copy of it. Button and axis events are looked up in
 * that copy and change state, while read_steering asks SDL for the steering axis directly. Until
 * apply_profile has run, events meet the initial profile and there is no steering slot.
 */
#include "input/sdl_gamepad_device.h"

#include "input/profiles/axis_response.h"
#include "input/sdl_joystick_device.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_properties.h>
#include <spdlog/spdlog.h>

namespace tvl {

// SDL types without a case of their own, the unknown type among them, become
// gamecontroller_unknown.
device_type gamepad_device_type(SDL_GamepadType type) {
    switch (type) {
    case SDL_GAMEPAD_TYPE_STANDARD: return device_type::standard;
    case SDL_GAMEPAD_TYPE_XBOX360: return device_type::xbox_360;
    case SDL_GAMEPAD_TYPE_XBOXONE: return device_type::xbox_one;
    case SDL_GAMEPAD_TYPE_PS3: return device_type::ps3;
    case SDL_GAMEPAD_TYPE_PS4: return device_type::ps4;
    case SDL_GAMEPAD_TYPE_PS5: return device_type::ps5;
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO: return device_type::switch_pro;
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_LEFT: return device_type::switch_joycon_left;
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT: return device_type::switch_joycon_right;
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return device_type::switch_joycon_pair;
    default: return device_type::gamecontroller_unknown;
    }
}

// The gamepad may be null, in which case open looks it up by instance id. The device closes the
// handle it ends up with.
sdl_gamepad_device::sdl_gamepad_device(device_profile_store profiles, std::string name, std::uint32_t instance_id,
                                       device_type type, std::uint8_t input_mode, SDL_Gamepad* gamepad)
    : input_device(profiles, std::move(name), instance_id, type, input_mode), gamepad_(gamepad) {}

// A virtual call in a destructor stays in this class, so this runs the close below, which ignores
// its argument.
sdl_gamepad_device::~sdl_gamepad_device() { close(false); }

void sdl_gamepad_device::open() {
    if (gamepad_ == nullptr) {
        gamepad_ = SDL_GetGamepadFromID(instance_id);
        if (gamepad_ == nullptr) {
            spdlog::error("SDL: Gamepad({}) - Error while opening \"{}\": {}", instance_id, name, SDL_GetError());
        }
    }
    identify();
    spdlog::info("SDL: Gamepad({}) - Identified as \"{}\"", instance_id, name);
    const SDL_PropertiesID props = SDL_GetGamepadProperties(gamepad_);
    if (SDL_GetBooleanProperty(props, SDL_PROP_GAMEPAD_CAP_RUMBLE_BOOLEAN, false)) {
        spdlog::info("SDL: Gamepad({}) - Rumble available", instance_id);
        rumble = true;
    } else {
        spdlog::info("SDL: Gamepad({}) - Rumble unavailable", instance_id);
    }
    has_rgb_led_ = SDL_GetBooleanProperty(props, SDL_PROP_GAMEPAD_CAP_RGB_LED_BOOLEAN, false);
    has_player_led_ = SDL_GetBooleanProperty(props, SDL_PROP_GAMEPAD_CAP_PLAYER_LED_BOOLEAN, false);
}

// The key names the profile. It comes from the vendor and product ids, and the joystick GUID takes
// over when those give an empty key.
void sdl_gamepad_device::identify() {
    vendor_id = SDL_GetGamepadVendor(gamepad_);
    product_id = SDL_GetGamepadProduct(gamepad_);
    key = vendor_product_key(vendor_id, product_id);
    if (key.empty()) {
        key = joystick_guid_string(SDL_GetGamepadJoystick(gamepad_));
    }
}

void sdl_gamepad_device::close(bool) {
    if (gamepad_ != nullptr) {
        SDL_CloseGamepad(gamepad_);
        // Clearing the handle lets the destructor follow an explicit close without closing the
        // gamepad twice.
        gamepad_ = nullptr;
    }
}

// Fetches the profile for the key, creating it when there is none, and copies it. Later edits in
// the store reach this device only when this runs again.
void sdl_gamepad_device::apply_profile() {
    const gamepad_profile& stored = get_or_create_gamepad_profile(profiles_.gamepads, key, name, type);
    profile_copy_ = stored;
    // Reset first, so a profile without a steering axis does not keep the slot of the previous
    // one. If several axes are bound to steering, the lowest one wins.
    steering_slot_ = -1;
    for (std::size_t i = 0; i < gamepad_axis_count; ++i) {
        if (profile_copy_.axis_bindings[i].target == axis_target::steering) {
            steering_slot_ = static_cast<int>(i);
            break;
        }
    }
}

void sdl_gamepad_device::set_led(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    if (has_rgb_led_) {
        SDL_SetGamepadLED(gamepad_, red, green, blue);
    }
}

// Returns true when a button event meets a binding, and passes on the result of apply_axis_binding
// for an axis. Events of other devices, unbound controls and numbers beyond the profile's arrays
// return false and leave state alone.
bool sdl_gamepad_device::handle_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP: {
        if (event.gbutton.which != instance_id) {
            return false;
        }
        const std::size_t b = event.gbutton.button;
        if (b >= gamepad_button_count) {
            spdlog::debug("SDL: Gamepad({}) - Ignoring button {}", instance_id, b);
            return false;
        }
        const bool down = event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN;
        // In input mode 1 a menu binding takes the button. A button without one goes on to its
        // game binding, so it still works as a game control in that mode.
        if (input_mode == 1 && profile_copy_.nav_button_bindings[b] != menu_control::none) {
            const auto id = profile_copy_.nav_button_bindings[b];
            down ? press_menu(state, id) : release_menu(state, id);
            return true;
        }
        if (profile_copy_.button_bindings[b] == game_control::none) {
            return false;
        }
        const auto id = static_cast<std::uint32_t>(profile_copy_.button_bindings[b]);
        down ? press_game(state, id) : release_game(state, id);
        // Runs after the press or release because it works from the state that call has just
        // changed.
        apply_digital_pedals(state);
        return true;
    }
    case SDL_EVENT_GAMEPAD_AXIS_MOTION: {
        if (event.gaxis.which != instance_id) {
            return false;
        }
        const std::size_t a = event.gaxis.axis;
        if (a >= gamepad_axis_count) {
            spdlog::debug("SDL: Gamepad({}) - Ignoring axis {}", instance_id, a);
            return false;
        }
        const axis_binding& b = profile_copy_.axis_bindings[a];
        if (b.target == axis_target::none) {
            return false;
        }
        return apply_axis_binding(state, b, event.gaxis.value);
    }
    default:
        return false;
    }
}

// Reads the axis as SDL has it now instead of waiting for a motion event, and stores the shaped
// value in state as well as returning it. Without a steering slot it returns 0 and leaves the
// stored value as it was.
float sdl_gamepad_device::read_steering() {
    if (steering_slot_ < 0) {
        return 0.0f;
    }
    const std::int16_t raw = SDL_GetGamepadAxis(gamepad_, static_cast<SDL_GamepadAxis>(steering_slot_));
    const float s = steering_response(profile_copy_.axis_bindings[static_cast<std::size_t>(steering_slot_)], raw);
    state.analog[analog_steering] = s;
    return s;
}

} // namespace tvl
