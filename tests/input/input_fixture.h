#pragma once

#include "input/input_device.h"
#include "input/input_manager.h"

#include <memory>
#include <mutex>

namespace tvl::test {

// Starts SDL's joystick and gamepad subsystems once for the process.
void start_sdl_input();

// A device whose state the test sets directly.
class scripted_device final : public input_device {
public:
    scripted_device(device_profile_store profiles, std::uint32_t id, device_type type, bool hold_gear);

    void open() override {}
    void close(bool) override {}
    void identify() override {}
    void apply_profile() override {}
    const profile_header* profile() const override { return &header; }
    float read_steering() override;
    void update_force_feedback(float wheel_force) override;

    profile_header header;
    float steering = 0.0f;
    int force_calls = 0;
    float last_force = 0.0f;
};

// Profile maps, a game mutex and a manager over them.
struct input_rig {
    joystick_profile_map joysticks;
    gamepad_profile_map gamepads;
    keyboard_profile keyboard = init_keyboard_profile();
    std::mutex game_mutex;
    input_manager manager{{joysticks, gamepads, keyboard}, game_mutex};

    device_profile_store store() { return {joysticks, gamepads, keyboard}; }
    scripted_device& add(std::uint32_t id, device_type type = device_type::wheel_and_pedals, bool hold_gear = true);
};

} // namespace tvl::test
