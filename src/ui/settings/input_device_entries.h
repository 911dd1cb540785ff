#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/profiles/device_profiles.h"

namespace tvl {

class input_device;

// Device kinds of the Input page.
enum : std::uint8_t { kind_other = 0, kind_keyboard = 1, kind_joystick = 2, kind_gamepad = 3 };

// 1 for the keyboard and mouse, 2 for joystick types 2..11, 3 for gamepad
// types 12..22, 0 otherwise.
std::uint8_t device_kind_of(std::uint8_t type);
// The text after "Input Type: "; "Unknown" outside 1..22.
std::string_view input_type_text(std::uint8_t type);

inline constexpr std::size_t response_samples = 1024;

// The response curve last computed for one analog target of a device.
struct axis_preview {
    axis_binding record = unset_preview_record();
    std::array<float, response_samples> inputs{};
    std::array<float, response_samples> outputs{};

    static axis_binding unset_preview_record() {
        axis_binding b;
        b.target = axis_target::none;
        b.kind = response_kind::negative_to_positive;
        return b;
    }
};

// One line of the device box: a connected device or a stored profile.
struct input_device_entry {
    std::string display_name;
    std::string key;
    std::uint8_t type = 0;
    std::uint8_t kind = kind_other;
    std::uint32_t instance_id = 0;  // 0: not connected
    std::array<axis_preview, 4> previews{};
};

// A connected device as the page lists it.
struct listed_device {
    std::string display_name;
    std::string key;
    std::uint8_t type = 0;
    std::uint32_t instance_id = 0;
};

// The entries for the listed devices followed by the stored gamepad and then
// joystick profiles of no listed device, sorted by display name (bytes,
// shorter first on a common prefix), then by instance id.
std::vector<input_device_entry> build_device_entries(const std::vector<listed_device>& devices,
                                                     const gamepad_profile_map& gamepads,
                                                     const joystick_profile_map& joysticks);

}  // namespace tvl
