#pragma once

#include <array>
#include <cstdint>

#include <imgui.h>

namespace tvl {

// The colours a theme table holds, by name. The order is the table's own; it
// is mapped onto ImGui's colours by name (ui_theme.cpp), never by position.
enum class theme_colour : std::uint8_t {
    text, text_disabled, window_bg, child_bg, popup_bg, border, border_shadow,
    frame_bg, frame_bg_hovered, frame_bg_active, title_bg, title_bg_active, title_bg_collapsed,
    menu_bar_bg, scrollbar_bg, scrollbar_grab, scrollbar_grab_hovered, scrollbar_grab_active,
    check_mark, slider_grab, slider_grab_active, button, button_hovered, button_active,
    header, header_hovered, header_active, separator, separator_hovered, separator_active,
    resize_grip, resize_grip_hovered, resize_grip_active, tab_hovered, tab, tab_selected,
    tab_selected_overline, tab_dimmed, tab_dimmed_selected, tab_dimmed_selected_overline,
    plot_lines, plot_lines_hovered, plot_histogram, plot_histogram_hovered,
    table_header_bg, table_border_strong, table_border_light, table_row_bg, table_row_bg_alt,
    text_link, text_selected_bg, drag_drop_target, nav_cursor,
    nav_windowing_highlight, nav_windowing_dim_bg, modal_window_dim_bg,
    count
};

inline constexpr std::size_t theme_colour_count = static_cast<std::size_t>(theme_colour::count);
static_assert(theme_colour_count == 56);

using theme_table = std::array<ImVec4, theme_colour_count>;

enum : std::uint8_t { theme_launcher = 0, theme_first_game = 1, theme_second_game = 2 };

// Theme 1 the first game's, 2 the second game's, any other value the launcher's.
const theme_table& theme_colours(std::uint8_t theme);

inline const ImVec4& colour_of(const theme_table& table, theme_colour c) {
    return table[static_cast<std::size_t>(c)];
}

// Copies a theme into the style's colours. Colours ImGui 1.90 lacks (tab
// overlines, text links) are kept by the program itself.
void apply_theme(ImGuiStyle& style, std::uint8_t theme);

// The ImGui colour a theme colour lands in, or ImGuiCol_COUNT when ImGui has none.
ImGuiCol imgui_colour_for(theme_colour c);

}  // namespace tvl
