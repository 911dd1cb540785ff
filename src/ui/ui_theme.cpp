/*
 * Holds three built-in colour tables and copies one of them into an ImGui style. A theme number
 * picks the table, then a list of pairs carries colours across by name, so the table's order and
 * ImGui's order may differ. The same list answers the reverse question of which ImGui slot a theme
 * colour feeds. A compile-time check keeps the list complete and free of duplicates, which lets
 * the copy loop run without checks of its own. All the data is constant, so nothing here has to be
 * set up first.
 */
#include "ui/ui_theme.h"

#include <utility>

namespace tvl {
namespace {

using tc = theme_colour;

// Theme colour -> ImGui colour, by name. Every ImGui colour must be fed by
// exactly one theme colour; checked at compile time below.
constexpr std::pair<tc, ImGuiCol> colour_map[] = {
    {tc::text, ImGuiCol_Text},
    {tc::text_disabled, ImGuiCol_TextDisabled},
    {tc::window_bg, ImGuiCol_WindowBg},
    {tc::child_bg, ImGuiCol_ChildBg},
    {tc::popup_bg, ImGuiCol_PopupBg},
    {tc::border, ImGuiCol_Border},
    {tc::border_shadow, ImGuiCol_BorderShadow},
    {tc::frame_bg, ImGuiCol_FrameBg},
    {tc::frame_bg_hovered, ImGuiCol_FrameBgHovered},
    {tc::frame_bg_active, ImGuiCol_FrameBgActive},
    {tc::title_bg, ImGuiCol_TitleBg},
    {tc::title_bg_active, ImGuiCol_TitleBgActive},
    {tc::title_bg_collapsed, ImGuiCol_TitleBgCollapsed},
    {tc::menu_bar_bg, ImGuiCol_MenuBarBg},
    {tc::scrollbar_bg, ImGuiCol_ScrollbarBg},
    {tc::scrollbar_grab, ImGuiCol_ScrollbarGrab},
    {tc::scrollbar_grab_hovered, ImGuiCol_ScrollbarGrabHovered},
    {tc::scrollbar_grab_active, ImGuiCol_ScrollbarGrabActive},
    {tc::check_mark, ImGuiCol_CheckMark},
    {tc::slider_grab, ImGuiCol_SliderGrab},
    {tc::slider_grab_active, ImGuiCol_SliderGrabActive},
    {tc::button, ImGuiCol_Button},
    {tc::button_hovered, ImGuiCol_ButtonHovered},
    {tc::button_active, ImGuiCol_ButtonActive},
    {tc::header, ImGuiCol_Header},
    {tc::header_hovered, ImGuiCol_HeaderHovered},
    {tc::header_active, ImGuiCol_HeaderActive},
    {tc::separator, ImGuiCol_Separator},
    {tc::separator_hovered, ImGuiCol_SeparatorHovered},
    {tc::separator_active, ImGuiCol_SeparatorActive},
    {tc::resize_grip, ImGuiCol_ResizeGrip},
    {tc::resize_grip_hovered, ImGuiCol_ResizeGripHovered},
    {tc::resize_grip_active, ImGuiCol_ResizeGripActive},
    {tc::tab_hovered, ImGuiCol_TabHovered},
    {tc::tab, ImGuiCol_Tab},
    {tc::tab_selected, ImGuiCol_TabActive},
    {tc::tab_dimmed, ImGuiCol_TabUnfocused},
    {tc::tab_dimmed_selected, ImGuiCol_TabUnfocusedActive},
    {tc::plot_lines, ImGuiCol_PlotLines},
    {tc::plot_lines_hovered, ImGuiCol_PlotLinesHovered},
    {tc::plot_histogram, ImGuiCol_PlotHistogram},
    {tc::plot_histogram_hovered, ImGuiCol_PlotHistogramHovered},
    {tc::table_header_bg, ImGuiCol_TableHeaderBg},
    {tc::table_border_strong, ImGuiCol_TableBorderStrong},
    {tc::table_border_light, ImGuiCol_TableBorderLight},
    {tc::table_row_bg, ImGuiCol_TableRowBg},
    {tc::table_row_bg_alt, ImGuiCol_TableRowBgAlt},
    {tc::text_selected_bg, ImGuiCol_TextSelectedBg},
    {tc::drag_drop_target, ImGuiCol_DragDropTarget},
    {tc::nav_cursor, ImGuiCol_NavHighlight},
    {tc::nav_windowing_highlight, ImGuiCol_NavWindowingHighlight},
    {tc::nav_windowing_dim_bg, ImGuiCol_NavWindowingDimBg},
    {tc::modal_window_dim_bg, ImGuiCol_ModalWindowDimBg},
};

// Runs only in the compiler, through the assertion below. It makes two passes over the list: one
// from ImGui's side for gaps and doubles, one from the theme's side for repeats.
constexpr bool every_imgui_colour_fed_once() {
    for (int col = 0; col < ImGuiCol_COUNT; ++col) {
        // Counting hits instead of stopping at the first catches both errors: 0 means a slot that
        // would keep its old colour when a theme is applied, 2 means a slot where the later pair
        // would silently win.
        int hits = 0;
        for (const auto& [from, to] : colour_map) hits += to == col ? 1 : 0;
        if (hits != 1) return false;
    }
    // The first pass can't see one theme colour feeding two different slots, since each slot would
    // still count one hit. Starting j at i + 1 compares each pair of entries once and never an
    // entry with itself.
    for (std::size_t i = 0; i < std::size(colour_map); ++i)
        for (std::size_t j = i + 1; j < std::size(colour_map); ++j)
            if (colour_map[i].first == colour_map[j].first) return false;
    // Theme colours without an entry are allowed: the tables hold 56 and the list maps 53, leaving
    // out the two tab overlines and the text link.
    return true;
}
// Building against an ImGui that adds or removes colour slots stops here or at an unknown name in
// the list, rather than at run time with a wrongly coloured interface.
static_assert(every_imgui_colour_fed_once(), "every ImGui colour needs exactly one theme colour");

// Rows are red, green, blue, alpha in the order of the theme_colour enum, so a row's place is its
// meaning: the eighth, index 7, is frame_bg. Inserting or dropping a row shifts the later ones.
// Too many rows fail to compile, but too few do not: the missing ones at the end become zero,
// which is fully transparent black.
constexpr theme_table launcher_theme = {{
    {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.129f, 0.145f, 0.161f, 0.99f}, {1, 1, 1, 0}, {0, 0, 0, 0.94f},
    {0.43f, 0.43f, 0.5f, 0.5f}, {0, 0, 0, 0.1f}, {0.431f, 0.659f, 0.996f, 0.188f},
    {0.431f, 0.659f, 0.996f, 0.585f}, {0.431f, 0.659f, 0.996f, 0.733f}, {0.188f, 0.208f, 0.227f, 1},
    {0.29f, 0.306f, 0.322f, 1}, {0, 0, 0, 0.51f}, {0.14f, 0.14f, 0.14f, 1}, {0.02f, 0.02f, 0.02f, 0.53f},
    {0.31f, 0.31f, 0.31f, 1}, {0.41f, 0.41f, 0.41f, 1}, {0.51f, 0.51f, 0.51f, 1}, {0.26f, 0.59f, 0.98f, 1},
    {0.24f, 0.52f, 0.88f, 1}, {0.26f, 0.59f, 0.98f, 1}, {0.431f, 0.659f, 0.996f, 0.4f},
    {0.431f, 0.659f, 0.996f, 0.801f}, {0.431f, 0.659f, 0.996f, 1}, {0.431f, 0.659f, 0.996f, 0.4f},
    {0.431f, 0.659f, 0.996f, 0.8f}, {0.431f, 0.659f, 0.996f, 1}, {0.43f, 0.43f, 0.5f, 0.5f},
    {0.1f, 0.4f, 0.75f, 0.78f}, {0.1f, 0.4f, 0.75f, 1}, {0.431f, 0.659f, 0.996f, 0.4f},
    {0.431f, 0.659f, 0.996f, 0.8f}, {0.431f, 0.659f, 0.996f, 1}, {0.431f, 0.659f, 0.996f, 0.8f},
    {0.431f, 0.659f, 0.996f, 0.4f}, {0.431f, 0.659f, 0.996f, 0.749f}, {0.26f, 0.59f, 0.98f, 1},
    {0.07f, 0.1f, 0.15f, 0.97f}, {0.14f, 0.26f, 0.42f, 1}, {0.5f, 0.5f, 0.5f, 0}, {0.61f, 0.61f, 0.61f, 1},
    {1, 0.43f, 0.35f, 1}, {0.9f, 0.7f, 0, 1}, {1, 0.6f, 0, 1}, {0.19f, 0.19f, 0.2f, 1},
    {0.31f, 0.31f, 0.35f, 1}, {0.23f, 0.23f, 0.25f, 1}, {1, 1, 1, 0}, {1, 1, 1, 0.06f}, {1, 1, 1, 1},
    {0.26f, 0.59f, 0.98f, 0.35f}, {1, 1, 0, 0.9f}, {0.26f, 0.59f, 0.98f, 1}, {0, 0, 0, 0.7f},
    {0, 0, 0, 0.65f}, {0, 0, 0, 0.65f},
}};

// Same row order as the table above. Alpha carries much of the state here: button (index 21) is
// nearly clear at 0.05, while its hovered and active rows, 22 and 23, are opaque.
constexpr theme_table first_game_theme = {{
    {1, 1, 1, 1}, {0.659f, 0.659f, 0.659f, 1}, {0.123f, 0.123f, 0.123f, 0.99f}, {1, 1, 1, 0},
    {0, 0, 0, 0.94f}, {0.561f, 0.542f, 0.232f, 0.39f}, {0, 0, 0, 0.1f}, {0, 0, 0, 0.94f},
    {0.883f, 0.409f, 0, 0.4f}, {1, 0.828f, 0, 0.67f}, {0.169f, 0, 0.203f, 1}, {0.278f, 0, 0.335f, 1},
    {0, 0, 0, 0.51f}, {0.169f, 0, 0.206f, 0.407f}, {0.169f, 0.169f, 0.169f, 0.53f},
    {0.587f, 0.587f, 0.587f, 1}, {0.667f, 0.667f, 0.667f, 1}, {0.736f, 0.736f, 0.736f, 1},
    {1, 0.828f, 0, 1}, {1, 0.828f, 0, 0.35f}, {1, 0.636f, 0, 0.35f}, {1, 0.828f, 0, 0.05f},
    {0.883f, 0.409f, 0, 1}, {1, 0.636f, 0, 1}, {1, 0.828f, 0, 0.4f}, {0.883f, 0.409f, 0, 0.8f},
    {1, 0.636f, 0, 1}, {0.799f, 0.799f, 0.799f, 0.1f}, {1, 0.828f, 0, 1}, {1, 0.828f, 0, 1},
    {0.551f, 0.551f, 0.551f, 0.5f}, {1, 0.828f, 0, 1}, {1, 0.636f, 0, 0.95f}, {0.883f, 0.409f, 0, 0.8f},
    {1, 0.828f, 0, 0.2f}, {1, 0.636f, 0, 0.49f}, {0.26f, 0.59f, 0.98f, 1}, {0.299f, 0.351f, 0.422f, 0.97f},
    {0.409f, 0.542f, 0.674f, 1}, {0.5f, 0.5f, 0.5f, 0}, {0.799f, 0.799f, 0.799f, 1},
    {1, 0.681f, 0.621f, 1}, {0.953f, 0.85f, 0, 1}, {1, 0.793f, 0, 1}, {1, 0.828f, 0, 0.4f},
    {0.561f, 0.542f, 0.232f, 0.81f}, {0.561f, 0.542f, 0.232f, 0.39f}, {1, 1, 1, 0}, {0, 0, 0, 0.06f},
    {1, 0.828f, 0, 1}, {0.542f, 0.787f, 0.991f, 0.35f}, {1, 1, 0, 0.9f}, {1, 0.636f, 0, 1},
    {0, 0, 0, 0.7f}, {0, 0, 0, 0.65f}, {0, 0, 0, 0.65f},
}};

// Same row order again. A row with alpha 0 draws nothing whatever its colour, as with scrollbar_bg
// (index 14), which leaves the scrollbar's track invisible.
constexpr theme_table second_game_theme = {{
    {1, 1, 1, 1}, {0.66f, 0.66f, 0.66f, 1}, {0.078f, 0.11f, 0.302f, 0.99f}, {1, 1, 1, 0},
    {0, 0, 0, 0.94f}, {0.56f, 0.389f, 0.23f, 0.39f}, {0, 0, 0, 0.1f}, {0, 0, 0, 0.94f},
    {1, 0.678f, 0, 0.178f}, {1, 0.678f, 0, 0.321f}, {0.477f, 0.329f, 0, 1}, {0.73f, 0.54f, 0, 1},
    {0, 0, 0, 0.51f}, {0.08f, 0.11f, 0.3f, 0.41f}, {1, 1, 1, 0}, {0.59f, 0.59f, 0.59f, 1},
    {0.78f, 0.78f, 0.78f, 1}, {0.74f, 0.74f, 0.74f, 1}, {1, 0.687f, 0.132f, 1}, {1, 0.639f, 0, 0.49f},
    {1, 0.64f, 0, 0.815f}, {1, 0.83f, 0, 0.05f}, {1, 0.678f, 0, 0.714f}, {1, 0.64f, 0, 1},
    {1, 0.678f, 0, 0.278f}, {1, 0.678f, 0, 0.8f}, {1, 0.64f, 0, 1}, {0.8f, 0.8f, 0.8f, 0.1f},
    {1, 0.83f, 0, 1}, {1, 0.83f, 0, 1}, {0.55f, 0.55f, 0.55f, 0.5f}, {1, 0.83f, 0, 1},
    {1, 0.64f, 0, 0.95f}, {1, 0.68f, 0, 0.8f}, {1, 0.678f, 0, 0.278f}, {1, 0.64f, 0, 0.49f},
    {0.26f, 0.59f, 0.98f, 1}, {0.3f, 0.35f, 0.42f, 0.97f}, {0.41f, 0.54f, 0.67f, 1}, {0.5f, 0.5f, 0.5f, 0},
    {0.8f, 0.8f, 0.8f, 1}, {1, 0.68f, 0.62f, 1}, {1, 0.686f, 0.133f, 0.826f}, {1, 0.686f, 0.133f, 1},
    {1, 0.678f, 0, 0.278f}, {0.561f, 0.388f, 0.231f, 0.812f}, {0.561f, 0.388f, 0.231f, 0.388f},
    {1, 1, 1, 0}, {0, 0, 0, 0.06f}, {1, 0.68f, 0, 1}, {0.54f, 0.79f, 0.99f, 0.35f}, {1, 1, 0, 0.9f},
    {1, 0.64f, 0, 1}, {0, 0, 0, 0.7f}, {0, 0, 0, 0.65f}, {0, 0, 0, 0.65f},
}};

}  // namespace

// Hands out a reference to a constant with static lifetime, so callers may keep it and no table is
// copied.
const theme_table& theme_colours(std::uint8_t theme) {
    switch (theme) {
    case theme_first_game: return first_game_theme;
    case theme_second_game: return second_game_theme;
    // Unknown numbers end here too, so a value such as 7 gives a usable table instead of an error.
    default: return launcher_theme;
    }
}

// Walks the list from the front; as no theme colour appears in it twice, the first match is the
// only one.
ImGuiCol imgui_colour_for(theme_colour c) {
    for (const auto& [from, to] : colour_map)
        if (from == c) return to;
    // Reached for text_link, for example. The result is one past the last valid slot, so callers
    // must test for it before indexing style.Colors.
    return ImGuiCol_COUNT;
}

// Writes only the colours and leaves sizes, spacing and rounding in the style alone. It works on
// the style it is given and needs no current ImGui context.
void apply_theme(ImGuiStyle& style, std::uint8_t theme) {
    const theme_table& table = theme_colours(theme);
    // Because the list covers each ImGui slot once, this overwrites the whole colour array, and
    // switching themes leaves nothing behind from the previous one.
    for (const auto& [from, to] : colour_map) style.Colors[to] = colour_of(table, from);
}

}  // namespace tvl
