/*
 * Draws the force feedback and wheel range controls for one joystick and edits its profile in
 * place. A capability snapshot is taken once per draw, and it decides which controls are enabled,
 * which explanations appear and what limits the range slider has. Support can be missing while the
 * profile still holds settings, so the widgets show local copies and write back when the user
 * changes something. Any such edit leads to a single recomputation of the dirty flag at the end.
 */
#include "ui/settings/force_feedback_page.h"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "input/sdl_joystick_device.h"
#include "input/wheel_control.h"
#include "ui/icon_codes.h"
#include "ui/settings/input_device_entries.h"
#include "ui/settings/page_widgets.h"
#include "ui/ui_host.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {
namespace {

// A public list of Linux kernel drivers for steering wheels.
constexpr const char* wheel_driver_list = "https://github.com/JacKeTUs/linux-steering-wheels";

// Unscaled; begin_forces_table() multiplies it by the interface scale.
constexpr float middle_width = 488;

// Two stretching columns share the space left over and so centre the fixed one. Call EndTable()
// after a true result and not after false, as Dear ImGui requires.
bool begin_forces_table(const ui_shared& ui, const char* name) {
    if (!ImGui::BeginTable(name, 3)) return false;
    ImGui::TableSetupColumn("##l", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("##m", ImGuiTableColumnFlags_WidthFixed, middle_width * ui.scale);
    ImGui::TableSetupColumn("##r", ImGuiTableColumnFlags_WidthStretch);
    return true;
}

// Column 1 is the fixed middle one. Widgets that follow stay in it until the next call, so several
// can be stacked in one row.
void row() {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(1);
}

// "{title}" and on the same line its state.
void status_line(const char* title, const char* state) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(title);
    ImGui::SameLine();
    ImGui::TextUnformatted(state);
    note_item((std::string(title) + " " + state).c_str());
}

// An integer percent slider; true when the stored value changed.
bool gain_slider(const ui_shared& ui, const char* label, std::uint16_t& value) {
    // A stored value outside 1 to 100 is held to it for display alone: 150 shows as 100 but stays
    // 150 until the slider is moved.
    int shown = std::clamp<int>(value, 1, 100);
    ImGui::SetNextItemWidth(300 * ui.scale);
    const bool moved = ImGui::SliderInt(label, &shown, 1, 100, "%d%%", ImGuiSliderFlags_AlwaysClamp);
    note_item(label);
    const auto stored = static_cast<std::uint16_t>(std::clamp(shown, 1, 100));
    if (!moved || stored == value) return false;
    value = stored;
    return true;
}

}  // namespace

// Fills in what can be learned and leaves the rest at its defaults. A null device gives a result
// with nothing set, and a device of another kind is marked as present and no more. The cast before
// the null check is well defined, since dynamic_cast of a null pointer gives null.
force_feedback_support force_feedback_support_of(const input_device* device) {
    force_feedback_support s;
    const auto* joystick = dynamic_cast<const sdl_joystick_device*>(device);
    if (!device) return s;
    s.present = true;
    if (!joystick) return s;
    s.supported = joystick->force_feedback_supported();
    s.has_haptics = joystick->has_haptics();
    s.constant_effect = joystick->supports_constant_effect();
    s.haptic_axes = joystick->haptic_axis_count();
    s.storable_effects = joystick->haptic_effect_capacity();
    // Range data needs a wheel control, and the limits also need a known product. Without a
    // product, range control can be supported while its limits stay unknown.
    if (const wheel_control* wheel = joystick->wheel()) {
        s.range_supported = (wheel->flags & wheel_control::has_range_file) != 0;
        if (const wheel_product* product = wheel->product()) {
            s.min_range = product->min_degrees;
            s.max_range = product->max_degrees;
        }
        s.range_error = wheel->last_error;
    }
    return s;
}

std::vector<std::string> missing_force_feedback_reasons(const force_feedback_support& s) {
    std::vector<std::string> reasons;
    // Without haptics the other checks would fail as a consequence, so this one reason stands for
    // them all. With haptics each lack is listed: no constant effect and 0 axes but room for 1
    // effect gives two lines.
    if (!s.has_haptics) {
        reasons.emplace_back(" - Haptic effects unavailable for this device");
        return reasons;
    }
    if (!s.constant_effect) reasons.emplace_back(" - Missing support for a constant haptic effect");
    if (s.haptic_axes < 1) reasons.emplace_back(" - Lack of support for at least one haptic axis");
    if (s.storable_effects < 1) reasons.emplace_back(" - Lack of support for at least 1 stored haptic effect");
    return reasons;
}

// Shows the page for a joystick and hides it for a gamepad; other kinds leave its visibility as it
// was.
void force_feedback_page::on_device_selected(std::uint8_t kind) {
    if (kind == kind_joystick) set_visible(true);
    if (kind == kind_gamepad) set_visible(false);
}

void force_feedback_page::draw_driver_link() {
    ImGui::TextWrapped(
        "To find third-party kernel modules that may enable support, visit the following GitHub repository:");
    // The link comes first in the condition so that it is drawn even without a host; a click then
    // does nothing.
    if (text_link(wheel_driver_list, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive)) && shared_ui().host)
        shared_ui().host->open_url(wheel_driver_list);
}

void force_feedback_page::draw_for_joystick(mapping_target& target, joystick_profile& profile) {
    const ui_shared& ui = shared_ui();
    const std::string help = utf8_of(icon_help);
    // A disconnected target is not read at all. The default result makes the checks below come out
    // as unsupported, and the connected flag separates "Unknown Support" from "Unsupported".
    const force_feedback_support s = target.connected ? reader_(target.device) : force_feedback_support{};
    const bool supported = s.present && s.supported;
    bool edited = false;
    // Remembers that the driver link was drawn under Forces, so the range section does not show it
    // a second time.
    bool link_shown = false;

    if (begin_forces_table(ui, "Forces")) {
        row();
        status_line("Force Feedback:", !target.connected ? "Unknown Support" : (supported ? "Supported" : "Unsupported"));
        if (target.connected && !supported) {
            ImGui::Spacing();
            std::string text = "Your device does not have the necessary support for force feedback:";
            for (const std::string& reason : missing_force_feedback_reasons(s)) text += "\n" + reason;
            // Passed through "%s" because the function takes a format string, and a percent sign
            // in the text would otherwise be read as a conversion.
            ImGui::TextWrapped("%s", text.c_str());
            note_item(text.c_str());
            draw_driver_link();
            link_shown = true;
        }
        ImGui::Spacing();

        if (!supported) ImGui::BeginDisabled();
        row();
        // Without support the box shows as unticked and is disabled, while the profile keeps its
        // stored choice for when support is there.
        bool enabled = supported && profile.force_feedback_enabled;
        if (page_checkbox("Enabled##forces", enabled) && enabled != profile.force_feedback_enabled) {
            profile.force_feedback_enabled = enabled;
            edited = true;
        }
        row();
        warning_text("If you experience high speed oscillations due to force feedback, try lowering the gain "
                     "settings below.");
        // Read after the checkbox, so ticking it enables the gains in the same frame. Holding it
        // in a variable keeps BeginDisabled() and EndDisabled() paired.
        const bool gains_off = !(supported && profile.force_feedback_enabled);
        if (gains_off) ImGui::BeginDisabled();
        row();
        edited |= gain_slider(ui, "Global Gain", profile.global_gain);
        help_marker(ui, help.c_str(),
                    "Global gain affects the intensity of all force feedback at all levels. All force feedback "
                    "levels are proportional to this percentage.",
                    440);
        row();
        // Levels 0, 1 and 2 are Light, Medium and Heavy, matching the labels here and below.
        edited |= gain_slider(ui, "Gain (Light)", profile.gain_levels[0]);
        help_marker(ui, help.c_str(), "Gain value when feedback is set to \"Light\" during car selection.", 520);
        row();
        edited |= gain_slider(ui, "Gain (Medium)", profile.gain_levels[1]);
        help_marker(ui, help.c_str(),
                    "Gain value when feedback is set to \"Medium\" during car selection.\nThis is the default force "
                    "feedback level.",
                    520);
        row();
        edited |= gain_slider(ui, "Gain (Heavy)", profile.gain_levels[2]);
        help_marker(ui, help.c_str(), "Gain value when feedback is set to \"Heavy\" during car selection.", 520);
        if (gains_off) ImGui::EndDisabled();
        if (!supported) ImGui::EndDisabled();
        ImGui::EndTable();
    }

    section_heading(ui, "Range Control");
    const bool range = s.present && s.range_supported;
    if (begin_forces_table(ui, "WheelRange")) {
        row();
        status_line("Wheel Range Control:",
                    !target.connected ? "Unknown Support" : (range ? "Supported" : "Unsupported"));
        ImGui::Spacing();
        // A range error is shown just for a device that supports range control. The advice on
        // setting the range by hand is for a device that does not, and is left out when the link
        // already appeared above.
        if (target.connected && range && !s.range_error.empty()) {
            warning_text("An issue occurred while trying to set the range:");
            warning_text(s.range_error);
            ImGui::Spacing();
        } else if (target.connected && !range && !link_shown) {
            warning_text(fmt::format("The game does not support automatically setting your device's range. If your "
                                     "device supports manually setting the range through another interface, the "
                                     "recommended range to set is {}\u00b0.",
                                     recommended_range));
            ImGui::Spacing();
            draw_driver_link();
            ImGui::Spacing();
        }

        if (!range) ImGui::BeginDisabled();
        row();
        // A limit of 0 means it is not known, so both must be set before the span is shown.
        shown_text(s.min_range != 0 && s.max_range != 0
                       ? fmt::format("Supported Range: {}\u00b0 to {}\u00b0", s.min_range, s.max_range)
                       : std::string("Supported Range: Unknown"));
        shown_text(fmt::format("Recommended Range Setting: {}\u00b0", recommended_range));
        row();
        bool range_on = range && profile.wheel_range != 0;
        if (page_checkbox("Enabled##range", range_on)) {
            // A wheel range of 0 in the profile means range control is off. Ticking the box stores
            // the recommended range, so one set earlier with the slider, such as 540, does not
            // come back after switching off and on.
            const std::uint16_t stored = range_on ? recommended_range : 0;
            if (stored != profile.wheel_range) {
                profile.wheel_range = stored;
                edited = true;
            }
        }
        if (s.max_range != 0) {
            row();
            // Worked out again from the profile, since the checkbox above may have just changed
            // it.
            const bool slider_on = range && profile.wheel_range != 0;
            if (!slider_on) ImGui::BeginDisabled();
            // An unknown lower limit becomes 1, because a stored 0 would switch range control off.
            const int low = s.min_range == 0 ? 1 : s.min_range;
            // std::clamp needs low to be no greater than high. With limits of 0 and 900 the slider
            // runs from 1 to 900, and a stored 1080 shows as 900; while it is off, it shows the
            // upper limit.
            const int high = std::max<int>(low, s.max_range);
            // A stored range outside the product's limits is shown held to
            // them but stays as it is until the slider moves.
            int shown = slider_on ? std::clamp<int>(profile.wheel_range, low, high) : high;
            ImGui::SetNextItemWidth(300 * ui.scale);
            if (ImGui::SliderInt("Wheel Range", &shown, low, high, "%d\u00b0", ImGuiSliderFlags_AlwaysClamp) &&
                static_cast<std::uint16_t>(shown) != profile.wheel_range) {
                profile.wheel_range = static_cast<std::uint16_t>(shown);
                edited = true;
            }
            note_item("Wheel Range");
            if (!slider_on) ImGui::EndDisabled();
        }
        if (!range) ImGui::EndDisabled();
        ImGui::EndTable();
    }
    if (edited) recompute_dirty();
}

}  // namespace tvl
