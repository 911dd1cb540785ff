#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

namespace tvl {

struct ui_shared;

// Lays an item out twice: first off-screen, not navigable and under another
// ID, to measure it; then horizontally centred in the space left on the row.
// Returns what the visible copy returned.
bool draw_centred(const std::function<bool()>& draw_item);

// The first game's logo and, on the same spot, the second's, centred at
// `size`: the second at strength `second` (0 to 1) and the first at the rest,
// so the one fades out as the other fades in. The logos stand on transparent
// ground, so a first logo left at full strength would show its name through
// the second's.
void draw_cross_faded_logos(ImTextureID first, ImTextureID second, ImVec2 size, float second_strength);

// A button that tests can find: its label and rectangle go to the item probe
// when one is installed.
bool ui_button(const char* label, const ImVec2& size = ImVec2(0, 0));
// The room the widest and the tallest of `labels` take in `font` at the
// window's font scale: what a row of same-sized buttons must hold.
ImVec2 label_room(ImFont* font, std::span<const char* const> labels);

// Records the last item under `label` (test seam; does nothing normally).
void note_item(const char* label);
using item_probe = std::function<void(const std::string& window, const std::string& label, ImVec2 min, ImVec2 max)>;
void set_item_probe(item_probe probe);

// A clickable text drawn in `colour`, underlined while hovered; true when clicked.
bool text_link(const char* label, const ImVec4& colour);

// A modal popup frame in the theme's colours; true while open. After drawing
// its content the caller calls end_modal_dialog.
bool begin_modal_dialog(const char* name, const ui_shared& ui);
void end_modal_dialog();

// Icon buttons after the last item with a tooltip.
void help_marker(const ui_shared& ui, const char* icon, const char* help, float wrap_width);
void help_marker_pair(const ui_shared& ui, const char* icon, const char* first, const char* second, float wrap_width);
void restart_marker(const ui_shared& ui);
// The room a help marker takes on the line after the item it follows,
// spacing included.
float help_marker_width(const ui_shared& ui);

// A three-column table whose middle column holds the controls; true when
// visible (the caller then ends it with ImGui::EndTable).
bool begin_settings_table(const ui_shared& ui, const char* name, float middle_width);

// UTF-8 text of one code point.
std::string utf8_of(char32_t code);

// The program's web addresses, kept scrambled in the binary and handed out
// in the clear only for the call that uses them.
enum class web_address { homepage, chat, beta_sign_up };
void with_web_address(web_address which, const std::function<void(const std::string&)>& use);

}  // namespace tvl

namespace ImGui {
// A turning arc whose length breathes; `colour` packed as ImU32.
void LoadingSpinner(const char* label, ImU32 colour, float radius, float thickness);
}  // namespace ImGui
