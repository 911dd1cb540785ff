#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/settings/mapping_page.h"

namespace tvl {

// What the Force Feedback page shows of a connected joystick.
struct force_feedback_support {
    bool present = false;    // a live device is connected
    bool supported = false;  // the haptics probe found what force feedback needs
    bool has_haptics = false;
    bool constant_effect = false;
    int haptic_axes = 0;
    int storable_effects = 0;
    bool range_supported = false;  // a wheel whose sysfs range can be set
    std::uint16_t min_range = 0;   // the product's limits; 0 when unknown
    std::uint16_t max_range = 0;
    std::string range_error;  // the last failure to set the range
};
// Reads it from a live device (null or not a joystick: nothing present).
force_feedback_support force_feedback_support_of(const input_device* device);

// "Force Feedback": enable, gains, and the wheel's rotation range, for joysticks.
class force_feedback_page final : public mapping_page {
public:
    force_feedback_page(ui_shared& ui, mapping_state& state) : mapping_page(ui, "Force Feedback", state) {}

    void on_device_selected(std::uint8_t kind) override;
    void draw_for_gamepad(mapping_target&, gamepad_profile&) override {}
    void draw_for_joystick(mapping_target& target, joystick_profile& profile) override;

    // Seam: what the page reads of the device (tests stand in their own).
    void set_support_reader(std::function<force_feedback_support(const input_device*)> reader) {
        reader_ = std::move(reader);
    }

    static constexpr std::uint16_t recommended_range = 270;

private:
    void draw_driver_link();
    std::function<force_feedback_support(const input_device*)> reader_ = force_feedback_support_of;
};

// The reasons listed when a connected device lacks force-feedback support.
std::vector<std::string> missing_force_feedback_reasons(const force_feedback_support& support);

}  // namespace tvl
