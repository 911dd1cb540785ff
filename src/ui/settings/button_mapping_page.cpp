/*
 * Draws a table of controls with their bound inputs and lets the user add or clear bindings, for
 * gamepads and joysticks alike. The rows are rebuilt from the profile on each draw, so the table
 * keeps no bindings of its own. A pressed slot arms the shared input capture and notes the
 * control; the dialog, drawn after the table, then waits over later frames until the capture holds
 * a code and stores it in the profile. Drawing the table first lets the popup open in the same
 * frame as the click.
 */
#include "ui/settings/button_mapping_page.h"

#include <string>

#include <imgui.h>

#include "input/input_manager.h"
#include "ui/icon_codes.h"
#include "ui/settings/button_bindings.h"
#include "ui/settings/gamepad_names.h"
#include "ui/settings/input_device_entries.h"
#include "ui/settings/mapping_capture.h"
#include "ui/settings/page_widgets.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {
namespace {

// The D-pad buttons show the prompt font's arrows.
char32_t dpad_glyph(std::uint8_t button) {
    // Zero means the button has no arrow; the caller tests for it to choose between the prompt
    // font and the title font.
    switch (button) {
    case 11: return prompt_arrow_up;
    case 12: return prompt_arrow_down;
    case 13: return prompt_arrow_left;
    case 14: return prompt_arrow_right;
    default: return 0;
    }
}

bool gamepad_binding_button(const ui_shared& ui, const mapping_state& state, std::uint8_t type, std::uint32_t code) {
    const std::uint8_t button = code_number(code);
    ImGui::PushID(static_cast<int>(code));
    bool pressed;
    if (const char32_t glyph = dpad_glyph(button)) {
        ImGui::PushFont(ui.fonts.prompts);
        // ImGui hides the text from ## on but still hashes it, so the button has a usable id
        // whatever stands before it.
        pressed = ImGui::Button((utf8_of(glyph) + "##pad").c_str(), state.binding_button_size);
    } else {
        ImGui::PushFont(ui.fonts.title);
        pressed = ImGui::Button((std::string(gamepad_button_mark(type, button)) + "##pad").c_str(),
                                state.binding_button_size);
    }
    // Popped before the tooltip, so the name is not drawn in the prompt or title font.
    ImGui::PopFont();
    const std::string name(gamepad_button_name(type, button));
    note_item(name.c_str());
    // ImGui reports a disabled item as not hovered unless this flag is given; with it the name can
    // still be read while the device is disconnected.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) show_tooltip(name);
    ImGui::PopID();
    return pressed;
}

}  // namespace

std::string_view button_table_page::control_label(std::int32_t control) const {
    // A row value alone does not tell whether it is a menu or a game control id, so the tab's flag
    // picks the lookup.
    return navigation_ ? menu_control_label(static_cast<std::uint16_t>(control)) : game_control_label(control);
}

void button_table_page::draw_for_gamepad(mapping_target& target, gamepad_profile& profile) {
    // The row arrays differ in length and so in type; the explicit span gives both branches of the
    // conditional a common type.
    draw_table(target, profile, navigation_ ? std::span<const std::int32_t>(navigation_rows) : gamepad_game_rows,
               true);
    // The lambda reads capturing_control_ when it is called, so draw_capture must not reset that
    // field before it has stored the code.
    draw_capture(target, kind_gamepad, [&](std::uint32_t code) {
        return store_gamepad_binding(profile, navigation_, code, capturing_control_);
    });
    if (!navigation_) draw_advanced_options(target, profile.header);
}

void button_table_page::draw_for_joystick(mapping_target& target, joystick_profile& profile) {
    draw_table(target, profile, navigation_ ? std::span<const std::int32_t>(navigation_rows) : joystick_game_rows,
               false);
    draw_capture(target, kind_joystick, [&](std::uint32_t code) {
        return store_joystick_binding(profile, navigation_, code, capturing_control_);
    });
    if (!navigation_) draw_advanced_options(target, profile.header);
}

template <typename Profile>
void button_table_page::draw_table(mapping_target& target, Profile& profile, std::span<const std::int32_t> rows,
                                   bool gamepad) {
    const ui_shared& ui = shared_ui();
    // A snapshot for this frame: a Clear below edits the profile but not these lists, so the
    // remaining slots keep their places and codes until the next draw.
    row_bindings bindings;
    // The branch must be settled at compile time, since each gatherer accepts only its own profile
    // type.
    if constexpr (std::is_same_v<Profile, gamepad_profile>)
        bindings = gather_gamepad_bindings(profile, navigation_, rows);
    else
        bindings = gather_joystick_bindings(profile, navigation_, rows);

    // The 14 columns are two margins and three groups of one name and three slots. ImGui wants
    // EndTable only after a BeginTable that returned true, hence the early return; the caller
    // still goes on to the dialog.
    if (!ImGui::BeginTable("ButtonMappings", 14)) return;
    ImGui::TableSetupColumn("##margin_l", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    for (int group = 0; group < 3; ++group) {
        ImGui::TableSetupColumn("##name", ImGuiTableColumnFlags_WidthFixed, 100 * ui.scale);
        for (int slot = 0; slot < 3; ++slot)
            ImGui::TableSetupColumn("##slot", ImGuiTableColumnFlags_WidthFixed, state_.binding_column_width);
    }
    ImGui::TableSetupColumn("##margin_r", ImGuiTableColumnFlags_WidthStretch, 1.0f);

    bool edited = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i % 3 == 0) ImGui::TableNextRow();
        // Each group takes four columns. Row 4 lands on the second line with its name in column 5
        // and its slots in 6 to 8.
        const int column = 1 + static_cast<int>(i % 3) * 4;
        const std::int32_t control = rows[i];
        // "Unset", "Add" and "Clear" repeat all over the table; the row id here and the slot id
        // below keep their ImGui ids apart.
        ImGui::PushID(static_cast<int>(i));
        ImGui::TableSetColumnIndex(column);
        draw_row_label(state_, control_label(control));

        if (!target.connected) ImGui::BeginDisabled();
        const auto& slots = bindings[i];
        // One empty slot follows the bound ones while there is room: none bound shows "Unset", two
        // bound show both and "Add", three bound show no empty slot.
        const std::size_t shown = std::min(slots.size() + 1, bindings_per_control);
        for (std::size_t s = 0; s < shown; ++s) {
            ImGui::TableSetColumnIndex(column + 1 + static_cast<int>(s));
            ImGui::PushID(static_cast<int>(s));
            bool capture = false;
            const bool bound = s < slots.size();
            if (bound) {
                capture = gamepad ? gamepad_binding_button(ui, state_, target.type, slots[s])
                                  : binding_label(ui, state_, slots[s]);
            } else {
                capture = ImGui::Button(s == 0 ? "Unset" : "Add", state_.binding_button_size);
                note_item((std::string(control_label(control)) + (s == 0 ? " Unset" : " Add")).c_str());
                if (ImGui::IsItemHovered()) show_tooltip("Add Mapping");
            }
            // Only the control is remembered, not the slot, so a bound slot and an empty one start
            // the same capture. Without an input manager the click does nothing.
            if (capture && state_.input) {
                capturing_control_ = control;
                open_capture_ = true;
                arm_capture(*state_.input, target.instance_id, gamepad ? kind_gamepad : kind_joystick,
                            binding_capture::want_button);
            }
            if (!bound) ImGui::BeginDisabled();
            const bool clear = ImGui::Button("Clear", state_.clear_button_size);
            if (bound) {
                note_item((std::string(control_label(control)) + " Clear " + std::to_string(s)).c_str());
                if (ImGui::IsItemHovered()) show_tooltip("Clear Mapping");
            }
            if (!bound) ImGui::EndDisabled();
            // The `bound` test also guards the indexing, as an empty slot has no element in
            // `slots`.
            if (clear && bound) {
                if constexpr (std::is_same_v<Profile, gamepad_profile>)
                    clear_gamepad_binding(profile, navigation_, slots[s]);
                else
                    clear_joystick_binding(profile, navigation_, slots[s]);
                edited = true;
            }
            ImGui::PopID();
        }
        if (!target.connected) ImGui::EndDisabled();
        ImGui::PopID();
    }
    ImGui::EndTable();
    // Done once after the loop, when the profile holds its final state for this frame.
    if (edited) recompute_dirty();
}

void button_table_page::draw_capture(mapping_target& target, std::uint8_t device_kind,
                                     const std::function<bool(std::uint32_t)>& store) {
    (void)device_kind;
    if (!state_.input || capturing_control_ < 0) return;
    if (open_capture_) {
        // ImGui derives a popup's id from the current ID stack. Opening it here, outside the
        // table's PushID calls, keeps the row and slot out of that id.
        ImGui::OpenPopup("Input Mapping");
        open_capture_ = false;
    }
    input_manager& input = *state_.input;
    if (!mapping_capture_dialog(shared_ui(), input, target.type, control_label(capturing_control_), 0xFF)) {
        // Closed (Cancel, or stored last frame).
        capturing_control_ = -1;
        return;
    }
    const std::uint32_t code = input.capture.code;
    // Until a code arrives the dialog just stays open. A code that `store` refuses closes it too,
    // but leaves the profile and its dirty state alone.
    if (code_kind(code) != code_none) {
        if (store(code)) recompute_dirty();
        // Replaces the consumed code. capturing_control_ stays set until the next draw, when the
        // closed dialog returns false and the branch above resets it.
        input.capture.code = binding_capture::cancelled;
        ImGui::CloseCurrentPopup();
    }
    end_modal_dialog();
}

void button_table_page::draw_advanced_options(mapping_target& target, profile_header& header) {
    const ui_shared& ui = shared_ui();
    section_heading(ui, "Advanced Options");
    if (!target.connected) ImGui::BeginDisabled();
    if (ImGui::BeginTable("Advanced Options", 3)) {
        ImGui::TableSetupColumn("##l", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn("##m", ImGuiTableColumnFlags_WidthFixed, 350 * ui.scale);
        ImGui::TableSetupColumn("##r", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(1);
        if (page_checkbox("Hold Numbered Gear After Pressing", header.hold_gear_after_press)) recompute_dirty();
        help_marker_pair(ui, utf8_of(icon_help).c_str(),
                         "Enabling this setting will allow a button press to engage a gear and releasing will not "
                         "disengage it. This is useful on controllers or when buttons are used for selecting "
                         "numbered gears.",
                         "If you are using an H-shifter for manual shifting, do not enable this unless you would "
                         "like the car to stay in gear after moving the shifter to neutral.",
                         440);
        ImGui::EndTable();
    }
    // Kept outside the table's test because BeginDisabled was called whether or not the table
    // opened.
    if (!target.connected) ImGui::EndDisabled();
}

}  // namespace tvl
