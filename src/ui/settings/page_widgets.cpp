/*
 * Wraps ImGui controls for the settings pages. The checkbox, combo box, slider and text helpers
 * draw an item and then pass its label or words to note_item, so that tests can find it. Text that
 * comes as a string_view is copied into a string first, since the ImGui calls used here need a
 * terminator. Edits are reported by return value, which a page can use to refresh its dirty flag.
 */
#include "ui/settings/page_widgets.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {

void section_heading(const ui_shared& ui, const char* text) {
    ImGui::PushFont(ui.fonts.body);
    ImGui::SeparatorText(text);
    ImGui::PopFont();
}

void next_settings_row() {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(1);
}

bool page_checkbox(const char* label, bool& value) {
    const bool changed = ImGui::Checkbox(label, &value);
    note_item(label);
    return changed;
}

bool page_combo(const ui_shared& ui, const char* label, float width, std::string_view preview, std::size_t count,
                const std::function<std::pair<std::string_view, bool>(std::size_t)>& item,
                const std::function<void(std::size_t)>& choose, ImGuiComboFlags flags,
                const std::function<bool(std::size_t)>& disabled) {
    ImGui::SetNextItemWidth(width * ui.scale);
    const std::string preview_text(preview);
    const bool open = ImGui::BeginCombo(label, preview_text.c_str(), flags);
    // EndCombo may be called only when BeginCombo returned true, so the closed box is noted and
    // left here.
    if (!open) {
        note_combo(label, preview_text);
        return false;
    }
    bool chosen = false;
    for (std::size_t i = 0; i < count; ++i) {
        const auto [name, selected] = item(i);
        const std::string text(name);
        // The index keeps two items of the same name apart.
        ImGui::PushID(static_cast<int>(i));
        const ImGuiSelectableFlags item_flags =
            disabled && disabled(i) ? ImGuiSelectableFlags_Disabled : ImGuiSelectableFlags_None;
        if (ImGui::Selectable(text.c_str(), selected, item_flags)) {
            choose(i);
            chosen = true;
        }
        note_item(text.c_str());
        if (selected) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
    }
    ImGui::EndCombo();
    // The combo box is the last item again once its popup has ended.
    note_combo(label, preview_text);
    return chosen;
}

void note_combo(const char* label, const std::string& preview) {
    note_item(label);
    note_item((std::string(label) + ": " + preview).c_str());
}

void shown_text(std::string_view text) {
    const std::string t(text);
    ImGui::TextUnformatted(t.c_str());
    note_item(t.c_str());
}

// For 37.5 percent at 1000 steps, 0.375 x 1000 rounds to 375, and 375 / 1000 is stored.
float stored_fraction(float percent, int steps_per_unit) {
    // Divided rather than multiplied by the step, so 375 steps of a
    // thousandth are 0.375 exactly and not the float nearest 375 x 0.001f.
    const double steps = static_cast<double>(steps_per_unit);
    return static_cast<float>(std::round(static_cast<double>(percent) * 0.01 * steps) / steps);
}

bool percent_slider(const ui_shared& ui, const char* label, float width, float& value, float low, float high,
                    int steps_per_unit) {
    float percent = value * 100.0f;
    ImGui::SetNextItemWidth(width * ui.scale);
    const bool moved = ImGui::SliderFloat(label, &percent, low, high, "%.1f%%", ImGuiSliderFlags_AlwaysClamp);
    note_item(label);
    if (!moved) return false;
    // Clamped after rounding, which can overshoot: with 10 steps and a high of 25 percent, 25
    // rounds to 0.3 and is held to 0.25.
    const float stored = std::clamp(stored_fraction(percent, steps_per_unit), low / 100.0f, high / 100.0f);
    // At 100 steps, moving from 50 to 50.3 percent rounds back to 0.5 and reports no change.
    if (stored == value) return false;
    value = stored;
    return true;
}

void warning_text(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, warning_colour);
    const std::string t(text);
    // Passed through "%s" so that a percent sign in the text is not read as a format.
    ImGui::TextWrapped("%s", t.c_str());
    ImGui::PopStyleColor();
    note_item(t.c_str());
}

}  // namespace tvl
