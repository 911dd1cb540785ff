#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <imgui.h>

namespace tvl {

struct ui_shared;

// The settings pages' warning text colour.
inline const ImVec4 warning_colour{1.0f, 0.828f, 0.0f, 1.0f};

// A separator with a title, in the body font.
void section_heading(const ui_shared& ui, const char* text);
// The middle cell of the next row of a settings table.
void next_settings_row();

// A checkbox; true when it was switched.
bool page_checkbox(const char* label, bool& value);

// A combo box `width` unscaled pixels wide showing `preview`; `item(i)` gives
// the name of item i and whether it is marked selected; `choose(i)` runs for
// the chosen item; `disabled(i)` (optional) greys item i out. True when an
// item was chosen.
bool page_combo(const ui_shared& ui, const char* label, float width, std::string_view preview, std::size_t count,
                const std::function<std::pair<std::string_view, bool>(std::size_t)>& item,
                const std::function<void(std::size_t)>& choose, ImGuiComboFlags flags = 0,
                const std::function<bool(std::size_t)>& disabled = {});

// A slider over a fraction shown as a percentage from `low` to `high` percent
// ("%.1f%%", always clamped); a change stores percent / 100 rounded to
// 1 / `steps_per_unit` (halves away from zero) and held to low..high / 100.
// True when the value changed.
bool percent_slider(const ui_shared& ui, const char* label, float width, float& value, float low, float high,
                    int steps_per_unit);
// The stored form of a percentage: round(percent / 100 x steps) / steps.
float stored_fraction(float percent, int steps_per_unit);

// Records a combo box for tests under its label and as "{label}: {preview}".
void note_combo(const char* label, const std::string& preview);
// A line of text that tests can find by its words.
void shown_text(std::string_view text);

// Draws a row of widgets centred in the cell: the width measured in the
// previous frame places this frame's row (the first frame starts at the left).
template <typename Draw>
void centred_row(const char* id, Draw draw) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID(id);
    const float width = storage->GetFloat(key, 0.0f);
    const float avail = ImGui::GetContentRegionAvail().x;
    if (width > 0.0f && width < avail) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - width) * 0.5f);
    ImGui::BeginGroup();
    draw();
    ImGui::EndGroup();
    storage->SetFloat(key, ImGui::GetItemRectSize().x);
}

// Wrapped text in the warning colour.
void warning_text(std::string_view text);

}  // namespace tvl
