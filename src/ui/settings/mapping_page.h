#pragma once

#include "input/profiles/device_profiles.h"
#include "ui/settings/mapping_state.h"
#include "ui/settings/settings_page.h"

namespace tvl {

// A tab of the Input page that edits the selected device's pending profile.
// Its own load, draw, apply and discard do nothing: the Input page does those
// for the profiles as a whole.
class mapping_page : public settings_page {
public:
    mapping_page(ui_shared& ui, std::string title, mapping_state& state)
        : settings_page(ui, std::move(title)), state_(state) {}

    void recompute_dirty() override {
        state_.recompute_dirty();
        dirty_ = state_.dirty;
    }

    // A device was selected on the Input page (its kind: 2 joystick, 3 gamepad).
    virtual void on_device_selected(std::uint8_t kind) { (void)kind; }
    virtual void draw_for_gamepad(mapping_target& target, gamepad_profile& profile) = 0;
    virtual void draw_for_joystick(mapping_target& target, joystick_profile& profile) = 0;

protected:
    mapping_state& state_;
};

}  // namespace tvl
