/*
 * Turns control ids and binding codes into labels and draws the widgets that capture and show a
 * binding. A capture starts with arm_capture; mapping_capture_dialog then runs each frame while
 * its popup is open and leaves reading the code to its caller. The armed flag and the captured
 * code live in the input manager, so the functions here hold no state between frames. A stored
 * code later goes to binding_label, which unpacks it with the code_ helpers and shares the hat
 * direction values 1, 2, 4 and 8 with the tooltip text.
 */
#include "ui/settings/mapping_capture.h"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "input/input_manager.h"
#include "ui/icon_codes.h"
#include "ui/settings/mapping_state.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {
namespace {

// Indexed by id + 1, so that -1 lands on "None": id 0 gives "Reverse Gear" and id 17 gives
// "Ghost\nVisibility". The line break there makes draw_row_label use two lines.
constexpr std::array<std::string_view, 21> game_control_labels = {
    "None",   "Reverse Gear", "Gear 1",  "Gear 2",      "Gear 3",       "Gear 4", "View 1",
    "View 2", "View 3",       "Abort",   "Music/Radio", "Options Menu", "Quit",   "Gear Up",
    "Gear Down", "Accelerator", "Brake", "Clutch",      "Ghost\nVisibility", "Steer Left", "Steer Right",
};
constexpr std::array<std::string_view, 7> menu_control_labels = {"Up",   "Right", "Down",  "Left",
                                                                  "Action", "Back", "Escape"};
constexpr std::array<std::string_view, 4> analog_target_labels = {"Accelerator", "Brake", "Clutch", "Steering"};

const ImU32 spinner_colour = IM_COL32(224, 170, 4, 255);

// Only single directions have an arrow. A combined value such as 3 (up and right) gives 0, which
// binding_label shows as a blank button.
char32_t direction_glyph(std::uint16_t direction) {
    switch (direction) {
    case 1: return prompt_arrow_up;
    case 2: return prompt_arrow_right;
    case 4: return prompt_arrow_down;
    case 8: return prompt_arrow_left;
    default: return 0;
    }
}

}  // namespace

std::string_view game_control_label(std::int32_t id) {
    // The range test has to come before the cast: -2 + 1 would turn into a huge index.
    if (id < -1 || id > 19) return "Unknown";
    return game_control_labels[static_cast<std::size_t>(id + 1)];
}

std::string_view menu_control_label(std::uint16_t id) {
    if (id == 0xFFFF) return "None";
    return id < menu_control_labels.size() ? menu_control_labels[id] : "Unknown";
}

std::string_view analog_target_label(std::uint8_t target) {
    return target < analog_target_labels.size() ? analog_target_labels[target] : "Invalid";
}

std::string_view hat_direction_name(std::uint16_t direction) {
    switch (direction) {
    case 1: return "Up";
    case 2: return "Right";
    case 4: return "Down";
    case 8: return "Left";
    default: return "Unknown";
    }
}

controller_family family_of(std::uint8_t type) {
    switch (type) {
    case 14:
    case 15: return controller_family::xbox;
    case 16:
    case 17:
    case 19: return controller_family::playstation;
    case 18:
    case 20:
    case 21:
    case 22: return controller_family::nintendo;
    default: return controller_family::generic;
    }
}

void arm_capture(input_manager& input, std::uint32_t instance_id, std::uint8_t device_kind, std::uint8_t wanted) {
    // The old code is overwritten first, so the dialog's caller cannot take the result of an
    // earlier capture for the new one.
    input.capture.code = binding_capture::cancelled;
    input.capture.arm(instance_id, device_kind, wanted);
}

capture_instruction capture_instruction_for(std::uint8_t device_type, std::uint8_t target) {
    // Tested before the device type, because a wheel would otherwise ask for a pedal when a button
    // is wanted. For type 4, target 3 asks for a turn of the wheel and target 1 for a pedal.
    if (target == 0xFF) return {"Press the relevant button.", {}};
    const bool wheel = device_type == 4;
    if (wheel && target == 3) return {"Rotate the steering wheel as you", "would to turn right."};
    if (wheel) return {"Press the relevant pedal.", {}};
    if (target == 3) return {"Move the analog stick as you would", "to turn right."};
    return {"Press the relevant trigger.", {}};
}

bool mapping_capture_dialog(const ui_shared& ui, input_manager& input, std::uint8_t device_type,
                            std::string_view control_name, std::uint8_t target) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Applies to the next window begun, so it must precede begin_modal_dialog. Setting it on every
    // frame keeps the dialog centred when the viewport moves or changes size.
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // This branch is also taken on frames where the dialog was never opened, hence the armed test
    // below. A capture armed without its popup being open would be cancelled here.
    if (!begin_modal_dialog("Input Mapping", ui)) {
        // Dismissed without its Cancel button (the back control): nothing waits
        // for the device's next input any more.
        if (input.capture.armed) input.capture.cancel();
        return false;
    }

    const capture_instruction text = capture_instruction_for(device_type, target);
    ImGui::PushItemWidth(300 * ui.scale);
    // The control name may hold a line break ("Ghost\nVisibility"); the line keeps it as one.
    std::string name(control_name);
    for (char& c : name)
        if (c == '\n') c = ' ';
    const std::string heading = fmt::format("Setting input mapping for \"{}\"...", name);
    dialog_buttons buttons(ImVec2(300 * ui.scale, ui.metrics.dialog_button_size[1]), 1);
    // The width is the larger of the widest text line and the button row; the height passed along
    // accounts for the separator and the buttons drawn after the text.
    dialog_text(std::max(centred_dialog_text_width({heading, text.first, text.second}), buttons.width()),
                dialog_separator_height() + buttons.height(), [&] {
                    centred_dialog_text(heading);
                    centred_dialog_text(text.first);
                    if (!text.second.empty()) {
                        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
                        ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y);
                        centred_dialog_text(text.second);
                        ImGui::PopStyleVar();
                    }
                    draw_centred([&] {
                        ImGui::LoadingSpinner("##Waiting", spinner_colour, 10 * ui.scale, 3 * ui.scale);
                        return false;
                    });
                });
    ImGui::Separator();
    // Cancelling still falls through to the true return: the popup was begun in this frame, so the
    // caller has to end it as usual.
    if (ui_button("Cancel", buttons.next())) {
        input.capture.cancel();
        ImGui::CloseCurrentPopup();
    }
    ImGui::PopItemWidth();
    return true;
}

// Expects a button or hat code, since whatever is not a button is worded as a hat. 0x00000300
// gives "Button 3" and 0x00010001 gives "Hat 0 - Up".
std::string binding_tooltip(std::uint32_t code) {
    if (code_kind(code) == code_button) return fmt::format("Button {}", code_number(code));
    return fmt::format("Hat {} - {}", code_number(code), hat_direction_name(code_value(code)));
}

bool binding_label(const ui_shared& ui, const mapping_state& state, std::uint32_t code) {
    const std::uint8_t kind = code_kind(code);
    // Leaves before anything is pushed on ImGui's stacks. The empty code 0x7FFFFFFF ends here too,
    // as its low byte is 0xFF.
    if (kind != code_button && kind != code_hat) return false;
    const std::uint8_t number = code_number(code);
    bool pressed = false;
    // Up on hat 0 and up on hat 1 have the same button label; the whole code as id (0x00010001
    // against 0x00010101) keeps the two apart.
    ImGui::PushID(static_cast<int>(code));
    if (kind == code_button) {
        ImGui::PushFont(ui.fonts.title);
        const std::string label = std::to_string(number);
        pressed = ImGui::Button(label.c_str(), state.binding_button_size);
        ImGui::PopFont();
    } else {
        const char32_t glyph = direction_glyph(code_value(code));
        const std::string label = glyph ? utf8_of(glyph) : std::string(" ");
        ImGui::PushFont(ui.fonts.prompts);
        pressed = ImGui::Button((label + "##hat").c_str(), state.binding_button_size);
        ImGui::PopFont();
        if (number <= 9) {
            // The hat's number over the arrow, towards the button's corner.
            const ImGuiStyle& style = ImGui::GetStyle();
            // Refers to the last item, so it must directly follow the hat's button. AddText on the
            // draw list adds no item, which leaves the button current for the hover test below.
            const ImVec2 corner = ImGui::GetItemRectMin();
            const std::string digit = std::to_string(number);
            ImGui::GetWindowDrawList()->AddText(
                ImVec2(corner.x + 2 * ui.scale + style.ItemSpacing.x * 0.5f,
                       corner.y + 4 * ui.scale + style.ItemSpacing.y * 0.5f),
                ImGui::GetColorU32(ImGuiCol_Text), digit.c_str());
        }
    }
    const std::string tooltip = binding_tooltip(code);
    note_item(tooltip.c_str());
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) show_tooltip(tooltip);
    ImGui::PopID();
    return pressed;
}

void draw_row_label(const mapping_state& state, std::string_view text) {
    const ImGuiStyle& style = ImGui::GetStyle();
    std::size_t breaks = 0;
    for (char c : text) breaks += c == '\n';
    const float h = state.binding_button_size.y;
    // With a button height of 60, a text line of 16, cell padding of 2 and item spacing of 4, one
    // line starts 60 / 2 - 11 = 19 down and two lines start 60 / 3 - 11 = 9 down.
    const float offset = h / static_cast<float>(breaks + 2) -
                         (ImGui::GetTextLineHeight() + style.CellPadding.y + style.ItemSpacing.y) / 2;
    if (offset > 0) ImGui::Dummy(ImVec2(0, offset));
    std::size_t start = 0;
    bool first = true;
    // The <= lets an empty text still draw one empty line. "Ghost\nVisibility" has 16 characters:
    // the first pass ends at 5, the second runs from 6 to 16, and start = 17 ends the loop.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line(text.substr(start, end - start));
        const float width = ImGui::CalcTextSize(line.c_str()).x;
        const float x = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - style.ItemSpacing.x - width;
        // The previous line moved the cursor down by its height plus the item spacing; taking the
        // spacing back makes the lines touch.
        if (!first) ImGui::SetCursorPosY(ImGui::GetCursorPosY() - style.ItemSpacing.y);
        // A line wider than the cell gets an x left of the cursor; the maximum keeps its beginning
        // inside the cell.
        ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), x));
        ImGui::TextUnformatted(line.c_str());
        first = false;
        start = end + 1;
    }
}

void help_marker_triple(const ui_shared& ui, const char* first, const char* second, const char* third) {
    const std::string help = utf8_of(icon_help);
    help_marker_pair(ui, help.c_str(), first, (std::string(second) + "\n" + third).c_str(), 440);
}

}  // namespace tvl
