/*
 * Declares the input device for gamepads, which keeps its own copy of the profile and answers
 * events and steering reads from it. It closes its SDL handle when closed or destroyed.
 */
#pragma once

#include "input/input_device.h"

#include <SDL3/SDL_gamepad.h>

namespace tvl {

// A device SDL recognises as a gamepad, in SDL's gamepad numbering.
class sdl_gamepad_device final : public input_device {
public:
    sdl_gamepad_device(device_profile_store profiles, std::string name, std::uint32_t instance_id, device_type type,
                       std::uint8_t input_mode, SDL_Gamepad* gamepad);
    ~sdl_gamepad_device() override;

    void open() override;
    void close(bool device_gone) override;
    void identify() override;
    bool handle_event(const SDL_Event& event) override;
    void set_led(std::uint8_t red, std::uint8_t green, std::uint8_t blue) override;
    void apply_profile() override;
    const profile_header* profile() const override { return &profile_copy_.header; }
    float read_steering() override;

    const gamepad_profile& profile_copy() const { return profile_copy_; }
    int steering_slot() const { return steering_slot_; }
    bool has_rgb_led() const { return has_rgb_led_; }
    bool has_player_led() const { return has_player_led_; }

private:
    // Null after close, and before open when the constructor was given none.
    SDL_Gamepad* gamepad_;
    bool has_rgb_led_ = false;
    bool has_player_led_ = false;
    // Index of the axis bound to steering, or -1 for none; apply_profile sets it together with the
    // copy below.
    int steering_slot_ = -1;
    // A value, not a reference into the store, so event handling does not depend on the store's
    // entry staying in place.
    gamepad_profile profile_copy_ = init_gamepad_profile({}, {}, device_type::unknown);
};

// SDL gamepad type to device type.
device_type gamepad_device_type(SDL_GamepadType type);

} // namespace tvl
