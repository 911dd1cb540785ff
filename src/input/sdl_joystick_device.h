#pragma once

#include "input/haptics.h"
#include "input/input_device.h"
#include "input/wheel_control.h"

#include <SDL3/SDL_joystick.h>

#include <array>
#include <filesystem>
#include <memory>

namespace tvl {

// A joystick SDL does not treat as a gamepad: wheels, pedals, sticks.
class sdl_joystick_device final : public input_device {
public:
    sdl_joystick_device(device_profile_store profiles, std::string name, std::uint32_t instance_id, device_type type,
                        std::uint8_t input_mode, SDL_Joystick* joystick, haptics_opener& haptics);
    ~sdl_joystick_device() override;

    void open() override;
    void close(bool device_gone) override;
    void identify() override;
    bool handle_event(const SDL_Event& event) override;
    void update_force_feedback(float wheel_force) override;
    void apply_profile() override;
    const profile_header* profile() const override { return &profile_copy_.header; }
    float read_steering() override;

    // Fetches (or creates) the stored profile and copies it in, without
    // touching the wheel range.
    void load_profile();
    // Capability checks run once after the device opened with haptics.
    void probe_force_feedback();
    // Builds the range control of a known wheel maker's device and applies the
    // profile's range.
    void attach_wheel_control(const std::filesystem::path& sysfs_root);

    const joystick_profile& profile_copy() const { return profile_copy_; }
    bool has_haptics() const { return haptic_ != nullptr; }
    bool force_feedback_supported() const { return force_feedback_supported_; }
    // What the haptics probe found (the Force Feedback page tells why support is missing).
    bool supports_constant_effect() const { return (haptic_effect_kinds_ & 1u) != 0; }
    int haptic_axis_count() const { return haptic_axes_; }
    int haptic_effect_capacity() const { return haptic_max_effects_; }
    int effect_id() const { return effect_id_; }
    wheel_control* wheel() const { return wheel_.get(); }
    // Axis bound to steering, or -1.
    int steering_axis() const { return (steering_axis_ & 0x10000) ? static_cast<int>(steering_axis_ & 0xFF) : -1; }

    // Only hats 0..7 keep a position.
    static constexpr std::size_t hat_count = 8;

private:
    void release(bool restore_range);
    const axis_binding& binding_for_axis(std::size_t axis) const;

    SDL_Joystick* joystick_;
    haptics_opener& haptics_;
    std::unique_ptr<haptic_device> haptic_;
    std::array<std::uint8_t, hat_count> hat_state_{};
    joystick_profile profile_copy_ = init_empty_joystick_profile();
    std::uint32_t steering_axis_ = 0;
    bool force_feedback_supported_ = false;
    int haptic_axes_ = 0;
    int haptic_max_effects_ = 0;
    std::uint32_t haptic_effect_kinds_ = 0;
    std::uint32_t haptic_feature_bits_ = 0;
    float last_force_level_ = 0.0f;
    int effect_id_ = -1;
    std::unique_ptr<wheel_control> wheel_;
};

// SDL joystick type to device type: SDL type + 2 for gamepad-like through
// throttle, else joystick-unknown.
device_type joystick_device_type(SDL_JoystickType type);
// SDL_GetJoystickGUID as 32 hexadecimal characters.
std::string joystick_guid_string(SDL_Joystick* joystick);
// Force level -1..1 to SDL's constant level: the sign flips, rounded half
// away from zero.
std::int16_t constant_force_level(float level);

} // namespace tvl
