/*
 * Turns SDL key and mouse-button events into presses and releases in this device's control state.
 * The constructor and apply_profile fill a private copy of the keyboard profile, and handle_event
 * looks keys and buttons up in that copy, so an edit to the stored profile takes effect only after
 * apply_profile runs again. A true result means a game or menu control took the event.
 */
#include "input/keyboard_mouse_device.h"

#include <SDL3/SDL_keycode.h>

namespace tvl {

namespace {

// Shift, control, alt and GUI on either side; the lock keys do not count.
constexpr std::uint16_t escape_blocking_modifiers = 0x0FC3;

} // namespace

keyboard_mouse_device::keyboard_mouse_device(device_profile_store profiles, std::uint8_t input_mode)
    : input_device(profiles, std::string(device_name), 0, device_type::kbd_mouse, input_mode) {
    apply_profile();
    key = device_key;
}

void keyboard_mouse_device::apply_profile() { profile_copy_ = apply_default_keyboard_bindings(profiles_.keyboard); }

bool keyboard_mouse_device::handle_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP: {
        // A held key acts once: SDL's auto-repeat downs are dropped before any lookup.
        if (event.key.repeat) {
            return false;
        }
        const bool down = event.type == SDL_EVENT_KEY_DOWN;
        // Plain Escape is menu back ahead of any key binding; with Shift or another blocking
        // modifier held it goes through the lookup below.
        if (event.key.key == SDLK_ESCAPE && (event.key.mod & escape_blocking_modifiers) == 0) {
            down ? press_menu(state, menu_control::back) : release_menu(state, menu_control::back);
            return true;
        }
        const auto it = profile_copy_.key_bindings.find(event.key.key);
        if (it == profile_copy_.key_bindings.end() || it->second == 0xFFFFFFFFu) {
            return false;
        }
        bool taken = false;
        // A code above 31 presses nothing and gives false, but the pedals are still refreshed.
        if (it->second <= 31) {
            down ? press_game(state, it->second) : release_game(state, it->second);
            taken = true;
        }
        apply_digital_pedals(state);
        return taken;
    }
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP: {
        const std::uint32_t button = event.button.button;
        const bool down = event.type == SDL_EVENT_MOUSE_BUTTON_DOWN;
        if (input_mode == 1) {
            // In input mode 1 a menu binding wins; a button without one falls through to its game
            // binding.
            const auto it = profile_copy_.mouse_menu_bindings.find(button);
            if (it != profile_copy_.mouse_menu_bindings.end() && it->second <= menu_control::last) {
                down ? press_menu(state, it->second) : release_menu(state, it->second);
                return true;
            }
        }
        const auto it = profile_copy_.mouse_bindings.find(button);
        if (it != profile_copy_.mouse_bindings.end() && it->second <= 31) {
            down ? press_game(state, it->second) : release_game(state, it->second);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace tvl
