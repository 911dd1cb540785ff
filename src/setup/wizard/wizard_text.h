#pragma once

#include <imgui.h>

#include <initializer_list>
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
// One piece of a paragraph: its text in `font` (the current one when null).
// `spaced` puts a word space before it: the piece starts a new word.
struct text_piece {
    std::string_view text;
    ImFont* font = nullptr;
    bool spaced = false;
};
// Draws the pieces as one paragraph wrapped at the wrap position in force, as
// one wrapped text would be: lines break only at spaces, wherever the pieces
// meet, and every line starts at the paragraph's left. Each part of a piece
// is recorded for the item probe under the piece's text.
void show_flowing(std::initializer_list<text_piece> pieces);
// Moves the cursor up by `fraction` of the font size, so that two lines sit
// closer together.
void move_up(float fraction);
// Records the last item (a widget) under `label` for the item probe.
void note(std::string_view label);

}  // namespace tvl::wizard_text
