#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/ui_fonts.h"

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

// How a row of `count` buttons of size `wanted` fits `room` across: each
// narrowed to an equal share of the room when they do not fit (never below
// `least`, what its label needs), and on as many rows as need be when even
// that is too wide, each then no taller than its label needs.
struct button_row_fit {
    ImVec2 size;
    int per_row;
    int rows;
};
button_row_fit fit_button_row(ImVec2 wanted, float least, int count, float room);
// The same for a window's bottom row of `count` action buttons at the
// metrics' action size, across the content region left (less a table's least
// width for each of the two stretching columns beside them), each at least
// as wide as the widest of `labels` in the body font.
button_row_fit fit_action_row(const ui_shared& ui, std::span<const char* const> labels, int count);
// The table of such a row: a stretching column each side of one column a
// button; EndTable after it when this gives true.
bool begin_action_table(const button_row_fit& fit);
// Moves to button k's cell (from 0), starting a table row at each row's
// first button; a row other than the last keeps a gap below it.
void enter_action_cell(const button_row_fit& fit, int k);

// A launcher window's fixed parts beside its page: a title bar, a row of
// tabs (none without labels) and a bottom row of `action_count` action
// buttons holding `actions`, in a window of `size` times the interface scale
// at most.
struct framed_window_parts {
    ImVec2 size;
    std::span<const char* const> tabs;
    std::span<const char* const> actions;
    int action_count;
};
// How far such a window must shrink, text, spacing and sizes alike, as the
// menus do, so that in `room` its title, whole tabs and action buttons leave
// its page a couple of lines: 1 where they fit, and never lower than makes the
// lowest interface scale the settings offer (50 %).
float fit_framed_window(const ui_shared& ui, ImVec2 room, const framed_window_parts& parts);
// Draws everything from its making to its end at `fit` times the interface
// scale in effect: the style's sizes, the fonts, and `ui`'s scale and
// metrics, which the pages size their controls by. Nothing changes at 1.
class scaled_drawing {
public:
    scaled_drawing(ui_shared& ui, float fit);
    ~scaled_drawing();
    scaled_drawing(const scaled_drawing&) = delete;
    scaled_drawing& operator=(const scaled_drawing&) = delete;

private:
    ui_shared& ui_;
    bool scaled_;
    ImGuiStyle style_;
    float scale_;
    float font_scale_;
    ui_metrics metrics_;
};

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

// What a modal dialog's content may take across the window: the width
// inside the dialog's padding less room for a scroll bar. Only a dialog too
// wide for the window uses less than it asked for.
float dialog_room();
// A line of a dialog's text centred in the dialog; wider than the room,
// its words wrap onto further centred lines, set close as one text.
void centred_dialog_text(std::string_view text);
// The widest of `lines` as centred_dialog_text lays them out.
float centred_dialog_text_width(std::initializer_list<std::string_view> lines);
// A paragraph wrapped at `width`, or at the room when that is narrower.
void wrapped_dialog_text(std::string_view text, float width);

// A dialog's buttons of one size, in order: all on one row when the window
// holds them, else as many to a row as it does, each no taller than its
// label needs; a button wider than the window narrows to it.
class dialog_buttons {
public:
    // Within a modal dialog: `count` buttons of `size`.
    dialog_buttons(ImVec2 size, int count);
    float width() const;   // of the widest row
    float height() const;  // of all rows
    // Before each button: keeps it on the row or starts the next; its size.
    ImVec2 next();

private:
    ImVec2 size_;
    int count_;
    int per_row_;
    int placed_ = 0;
};

// Draws a modal dialog's text through `draw`, above what follows it, `below`
// high. When the window is too short for all of it the text, `width` wide,
// scrolls in what room there is and what follows (the buttons) stays in
// view; otherwise it is laid out as it would be without this.
void dialog_text(float width, float below, const std::function<void()>& draw);
// The height a separator takes in a dialog, spacing included.
float dialog_separator_height();

// A tooltip of `texts`, one under another, wrapped at `wrap_width` from its
// left edge (not at all when not above zero) or sooner where the window is
// narrower; text still taller than the window shrinks until it fits, so no
// tooltip reaches past the window's edges.
void show_tooltip_texts(std::initializer_list<std::string_view> texts, float wrap_width);
// A tooltip of `text`, wrapped only where the window is too narrow for it.
void show_tooltip(std::string_view text);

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
// The outer size of the table `name` of `columns` columns whose fixed ones
// take `fixed_width` across: the room left on the row, as a table takes by
// default (narrower than its fixed columns, it narrows them and its text
// wraps to them); but when what it held ran past that room, which a control
// and its help marker do as text does not, as wide as its fixed columns and
// what they hold need, so the page scrolls sideways to them instead of
// cutting them off.
ImVec2 table_size_holding(const char* name, float fixed_width, int columns);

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
