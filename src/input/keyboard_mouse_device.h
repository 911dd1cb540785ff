#pragma once

#include "input/input_device.h"

namespace tvl {

// The one device for the computer's keyboard and mouse.
class keyboard_mouse_device final : public input_device {
public:
    static constexpr std::string_view device_name = "Keyboard and Mouse";
    static constexpr std::string_view device_key = "KBM";

    keyboard_mouse_device(device_profile_store profiles, std::uint8_t input_mode);

    void open() override {}
    void close(bool) override {}
    void identify() override {}
    bool handle_event(const SDL_Event& event) override;
    // Installs the default keys while the stored profile is empty, then copies it.
    void apply_profile() override;
    const profile_header* profile() const override { return &profile_copy_.header; }
    float read_steering() override { return state.analog[analog_steering]; }

    const keyboard_profile& profile_copy() const { return profile_copy_; }

private:
    keyboard_profile profile_copy_;
};

} // namespace tvl
