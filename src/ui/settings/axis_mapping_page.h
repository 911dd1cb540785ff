#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "ui/settings/mapping_page.h"

namespace tvl {

// "Game Axes": steering, accelerator, brake and clutch bound to axes of the
// selected device, each with its response settings and curve.
class axis_mapping_page final : public mapping_page {
public:
    axis_mapping_page(ui_shared& ui, mapping_state& state) : mapping_page(ui, "Game Axes", state) {}

    void draw_for_gamepad(mapping_target& target, gamepad_profile& profile) override;
    void draw_for_joystick(mapping_target& target, joystick_profile& profile) override;

    // The stored dead zone of a slider percentage: nearest 0.001, halves away from zero.
    static float stored_deadzone(float percent);

private:
    void draw_rows(mapping_target& target, std::span<axis_binding> records, bool gamepad,
                   const std::function<void(std::size_t)>& unbind);
    void draw_prep_dialog(mapping_target& target);
    void draw_capture(mapping_target& target, const std::function<bool(std::uint32_t, axis_target)>& store);

    std::int32_t capturing_row_ = -1;  // index into the rows while a capture or its preparation runs
    bool open_prep_ = false;
    bool open_capture_ = false;
};

}  // namespace tvl
