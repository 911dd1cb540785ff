#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "ui/settings/mapping_page.h"

namespace tvl {

// The "Game Buttons" and "Navigation Buttons" tabs: up to three buttons (and
// joystick hat directions) per control; binding an input takes it from any
// other control.
class button_table_page : public mapping_page {
public:
    button_table_page(ui_shared& ui, std::string title, mapping_state& state, bool navigation)
        : mapping_page(ui, std::move(title), state), navigation_(navigation) {}

    void draw_for_gamepad(mapping_target& target, gamepad_profile& profile) override;
    void draw_for_joystick(mapping_target& target, joystick_profile& profile) override;

private:
    // Draws the table; a pressed slot asks for a capture of its control.
    template <typename Profile>
    void draw_table(mapping_target& target, Profile& profile, std::span<const std::int32_t> rows, bool gamepad);
    void draw_capture(mapping_target& target, std::uint8_t device_kind,
                      const std::function<bool(std::uint32_t)>& store);
    void draw_advanced_options(mapping_target& target, profile_header& header);
    std::string_view control_label(std::int32_t control) const;

    bool navigation_;
    std::int32_t capturing_control_ = -1;  // the control whose capture runs, -1 none
    bool open_capture_ = false;
};

class button_mapping_page final : public button_table_page {
public:
    button_mapping_page(ui_shared& ui, mapping_state& state) : button_table_page(ui, "Game Buttons", state, false) {}
};

class navigation_mapping_page final : public button_table_page {
public:
    navigation_mapping_page(ui_shared& ui, mapping_state& state)
        : button_table_page(ui, "Navigation Buttons", state, true) {}
};

}  // namespace tvl
