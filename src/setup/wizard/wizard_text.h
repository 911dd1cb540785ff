#pragma once

#include <imgui.h>

#include <string>
#include <string_view>

namespace tvl::wizard_text {

// The wizard's warning colour.
inline const ImVec4 warning_colour{1.0f, 0.828f, 0.0f, 1.0f};

// Draws one text item and records it for the UI's item probe, so tests can
// tell which texts a frame showed.
void show(std::string_view text);
// The same in the warning colour.
void show_warning(std::string_view text);
// The same in `font`.
void show_in(ImFont* font, std::string_view text);
// Horizontally centred in the space left on the row.
void show_centred(std::string_view text);
// A bullet, then the text on its line.
void show_bullet(std::string_view text);
// Moves the cursor up by `fraction` of the font size, so that two lines sit
// closer together.
void move_up(float fraction);
// Records the last item (a widget) under `label` for the item probe.
void note(std::string_view label);

}  // namespace tvl::wizard_text
