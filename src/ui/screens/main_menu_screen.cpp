/*
 * Draws the launcher's main menu as one window over the whole viewport, with a three-column table
 * inside: a game on either side, the logos and the program's buttons between them. Each frame
 * first eases a blend value towards a target taken from the screen on top, the focused column or
 * the pointer; that value colours the backdrop and cross-fades the logos. The menu is then
 * measured unshrunk, and one factor scales the text, the logos and the buttons before a column is
 * drawn. Button clicks leave as commands through the shared state. Focus and margin noted while
 * drawing steer the blend of later frames.
 */
#include "ui/screens/main_menu_screen.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <imgui_internal.h>

#include "base/version.h"
#include "ui/screen_id.h"
#include "ui/ui_host.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {
namespace {

constexpr ImVec4 first_game_background{40 / 255.0f, 2 / 255.0f, 55 / 255.0f, 1};
constexpr ImVec4 second_game_background{0, 0, 53 / 255.0f, 1};
constexpr float blend_half_life = 0.3f;  // seconds

// Mixes one channel and rounds it to a whole step of 1/255. Halfway between the two backgrounds,
// red is (40 + 0) / 2 = 20, so 20/255.
float channel(float a, float b, float t) {
    const float v = std::clamp(a * (1 - t) + b * t, 0.0f, 1.0f);
    return std::round(v * 255.0f) / 255.0f;
}

// No background: the frame is cleared to the menu's colour instead.
constexpr ImGuiWindowFlags menu_window_flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                               ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                               ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                               ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground;

// The big buttons' labels, drawn below and measured together for their size.
constexpr const char* start_label = "Start";
constexpr const char* setup_label = "Setup";
constexpr const char* game_settings_label = "Game Settings";
constexpr const char* system_settings_label = "System Settings";
constexpr const char* quit_label = "Quit";
// A label shown on a big button has to be in this list: one left out is not measured, and may not
// fit its button.
constexpr std::array<const char*, 5> big_button_labels{start_label, setup_label, game_settings_label,
                                                       system_settings_label, quit_label};

// The room the longest and the tallest big-button label take in `font` at the
// window's font scale.
ImVec2 big_button_label_room(ImFont* font) { return label_room(font, big_button_labels); }

}  // namespace

main_menu_screen::main_menu_screen(ui_shared& shared) : ui_screen(shared, screen_id::main_menu) {}

// A 2560 x 1080 viewport is wider than 16:9: w = 1080 * 16 / 9 = 1920 and x = (2560 - 1920) / 2 =
// 320. One of 900 x 1600 has a ratio of 0.5625, below 0.75: h = 675 and y = (1600 - 675) / 2 =
// 462.5. The tests of v.y keep a viewport of no height from being divided by; it comes back
// unchanged.
main_menu_screen::layout_area main_menu_screen::area_for(ImVec2 v) {
    constexpr float wide = 16.0f / 9.0f;
    if (v.y > 0 && v.x / v.y > wide) {
        const float w = v.y * wide;
        return {(v.x - w) / 2, 0, w, v.y};
    }
    if (v.y > 0 && v.x / v.y < 0.75f) {
        const float h = 0.75f * v.x;
        return {0, (v.y - h) / 2, v.x, h};
    }
    return {0, 0, v.x, v.y};
}

// The cases are screen_id numbers. 0 is the first game's colour and 1 the second's, so a game's
// setup and settings screens pull towards that game and 0.5 is neutral. The main menu and the
// pause menu have no target, which leaves the choice to the focus and the pointer in draw.
std::optional<float> main_menu_screen::target_for_top_screen(std::uint8_t top_id) {
    switch (top_id) {
    case 1: return 0.0f;
    case 2: return 1.0f;
    case 4: return 0.5f;
    case 5: return 0.0f;
    case 6: return 1.0f;
    case 7: return 1.0f;
    case 8: return 0.5f;
    case 9: return 0.5f;
    default: return std::nullopt;
    }
}

bool main_menu_screen::big_button(const char* label, std::uint8_t column, bool enabled) {
    ImGui::PushFont(shared().fonts.heading);
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0.4f));
    if (!enabled) ImGui::BeginDisabled();
    bool clicked = draw_centred([&] { return ui_button(label, big_button_size_); });
    if (!enabled) ImGui::EndDisabled();
    ImGui::PopStyleColor();
    ImGui::PopFont();
    // This asks about the last item submitted, so no other item may come between the button and
    // this test. The time is taken only when the focus reaches another button: one that merely
    // keeps the focus must not look newer than a later pointer movement.
    if (ImGui::IsItemFocused()) {
        const ImGuiID id = ImGui::GetItemID();
        if (id != focused_id_) {
            focused_id_ = id;
            focused_column_ = column;
            focus_time_ = ImGui::GetTime();
        }
    }
    return clicked;
}

void main_menu_screen::game_column(std::uint8_t game, const char* heading, bool ready, const ImVec2& size,
                                   float centre_y) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetCursorPosY(centre_y -
                         (2 * ImGui::GetFontSize() + 2 * style.ItemSpacing.y + big_button_size_.y) / 2);
    // The distance from the column's left edge to the right edge of its centred button: 600 wide
    // with a 256 button gives 300 + 128 = 428. The pointer's blend starts this far in from either
    // side of the area. Measuring the first game's column is enough, as the columns are equally
    // wide.
    if (game == 1) margin_ = ImGui::GetContentRegionAvail().x / 2 + big_button_size_.x / 2;
    // A table cell starts its first line at the row's text baseline, which
    // the middle column's buttons lowered: both headings start level.
    ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset = 0.0f;
    ImGui::PushFont(shared().fonts.heading);
    ImGui::PushItemFlag(ImGuiItemFlags_NoNav, true);
    draw_centred([&] {
        ImGui::TextUnformatted(heading);
        return false;
    });
    note_item(heading);
    ImGui::PopItemFlag();
    ImGui::PopFont();
    ImGui::NewLine();
    // Both game columns use the same button labels. The game's number in the ID keeps the buttons
    // apart, for ImGui and for focused_id_.
    ImGui::PushID(game);
    const std::uint32_t setup_screen = game == 1 ? 1 : 2;
    const std::uint32_t settings_screen = game == 1 ? 5 : 6;
    // One button with two roles: it selects a game that is set up, and opens the setup screen of
    // one that is not. The theme command follows in both cases.
    if (big_button(ready ? start_label : setup_label, game, true)) {
        if (ready)
            shared().push(app_command_code::select_game, game);
        else
            shared().push(app_command_code::open_screen, setup_screen);
        shared().push(app_command_code::set_theme, game);
    }
    // Disabled until the game is set up, so its settings cannot be opened from here before that.
    if (big_button(game_settings_label, game, ready)) {
        shared().push(app_command_code::open_screen, settings_screen);
        shared().push(app_command_code::set_theme, game);
    }
    ImGui::PopID();
    (void)size;
}

// Returns the smallest of 1 and several ratios of room to need. It must run while big_button_size_
// holds the full size and the window's font scale is 1; otherwise a shrink already made would be
// counted again.
float main_menu_screen::menu_fit(const layout_area& area) const {
    const ui_shared& ui = shared();
    const ImGuiStyle& style = ImGui::GetStyle();
    // Widest in a column: a big button or a game's heading.
    ImGui::PushFont(ui.fonts.heading);
    // These repeat the headings draw passes to game_column. A longer heading put in only there
    // would not be measured.
    const float heading_width = std::max(ImGui::CalcTextSize("Drive the Past...").x,
                                         ImGui::CalcTextSize("Drive the Future...").x);
    const float heading_size = ImGui::GetFontSize();
    ImGui::PopFont();
    ImGui::PushFont(ui.fonts.body);
    const float body_size = ImGui::GetFontSize();
    ImGui::PopFont();
    const ImVec2 label = big_button_label_room(ui.fonts.heading);
    // Spacing and a button's frame padding do not shrink; what is left of
    // the room after them goes to what does.
    const float widest = std::max(big_button_size_.x, heading_width);
    // An area 960 wide with a spacing of 8 leaves 960 / 3 - 16 = 304 for a column. If the widest
    // item takes 512, the fit is at most 304 / 512, about 0.59.
    const float across = area.width / 3 - 2 * style.ItemSpacing.x;
    // Tallest: the middle column, the logo with the version and address
    // above the three buttons' room at the bottom, with a gap between.
    const float above_buttons = std::max(ui.metrics.logo_size[1] + 2 * body_size, heading_size);
    const float tallest = above_buttons + 3 * big_button_size_.y;
    const float down = area.height - 6 * style.ItemSpacing.y;
    float fit = 1.0f;
    // The tests of the divisors avoid dividing by zero. In a tiny area the room itself can come
    // out negative, and the lower bound at the end catches that.
    if (widest > 0) fit = std::min(fit, across / widest);
    // Labels have a limit of their own because the padding beside them keeps its size: with 304
    // across, a padding of 8 and a label 400 wide, it is (304 - 16) / 400 = 0.72.
    if (label.x > 0) fit = std::min(fit, (across - 2 * style.FramePadding.x) / label.x);
    if (tallest > 0) fit = std::min(fit, down / tallest);
    // The same limit for the height. Three stacked buttons have padding above and below their
    // labels, hence six.
    if (above_buttons + 3 * label.y > 0)
        fit = std::min(fit, (down - 6 * style.FramePadding.y) / (above_buttons + 3 * label.y));
    // Only kept above nothing: a large interface scale shrunk a long way is
    // still a readable size.
    return std::max(fit, 0.05f);
}

void main_menu_screen::draw(const ui_viewport& viewport) {
    const ui_shared& ui = shared();
    const ImGuiIO& io = ImGui::GetIO();
    const ImGuiStyle& style = ImGui::GetStyle();
    // Set back to the full size every frame, because it is overwritten with the shrunk size below.
    // Without this the menu would shrink further from frame to frame.
    big_button_size_ = ImVec2(256 * ui.scale, 52 * ui.scale);
    const layout_area area = area_for(viewport.size);
    // Without a host neither game counts as ready, so both columns offer Setup.
    const std::uint32_t availability = ui.host != nullptr ? ui.host->game_availability() : 0;

    // Background blend target.
    float target = 0.5f;
    // The first source that applies wins: a screen above the menu, then a focus change newer than
    // the last pointer movement, then a pointer inside the viewport. With none of them the blend
    // drifts back to the middle.
    const std::uint8_t top = ui.top_screen_id();
    if (top != to_byte(screen_id::main_menu) && top != 255 && target_for_top_screen(top)) {
        target = *target_for_top_screen(top);
    } else if (focused_column_ && focus_time_ > ui.last_pointer_time) {
        // Column 0 is the middle one and neutral; 1 and 2 are the games' numbers.
        target = *focused_column_ == 0 ? 0.5f : (*focused_column_ == 1 ? 0.0f : 1.0f);
    } else if (ImGui::IsMousePosValid() && io.MousePos.x >= 0 && io.MousePos.y >= 0 &&
               io.MousePos.x < viewport.size.x && io.MousePos.y < viewport.size.y) {
        // Runs from 0 to 1 between the inner edges of the outer columns' buttons. With area.x = 0,
        // a width of 1800 and a margin of 428, the span is 944, and a pointer at 664 gives 236 /
        // 944 = 0.25. The margin comes from an earlier frame, since the column that measures it is
        // drawn further down.
        const float span = area.width - 2 * margin_;
        target = span > 0 ? std::clamp((io.MousePos.x - area.x - margin_) / span, 0.0f, 1.0f) : 0.5f;
    }
    // The distance to the target halves every 0.3 seconds at any frame rate: two frames of 0.15 s
    // each multiply it by about 0.707, which together is the 0.5 of a single 0.3 s frame.
    blend_ = target + (blend_ - target) * std::exp2(-io.DeltaTime / blend_half_life);

    const ImVec4 background(channel(first_game_background.x, second_game_background.x, blend_),
                            channel(first_game_background.y, second_game_background.y, blend_),
                            channel(first_game_background.z, second_game_background.z, blend_),
                            channel(first_game_background.w, second_game_background.w, blend_));
    // The window covers the whole viewport: its opaque background is the
    // colour the frame is cleared to (each channel a whole step of 1/255, as
    // the window's vertices would carry it).
    shared().backdrop = std::array<float, 3>{background.x, background.y, background.z};
    ImGui::PushStyleColor(ImGuiCol_WindowBg, background);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0.56f, 0.389f, 0.23f, 0.39f));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0.1f));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(1, 0.83f, 0, 0.05f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(1, 0.678f, 0, 0.714f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(1, 0.64f, 0, 1));
    ImGui::PushStyleColor(ImGuiCol_NavHighlight, ImVec4(1, 0.64f, 0, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::SetNextWindowPos(viewport.centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(viewport.size);
    if (ImGui::Begin("##Menu", nullptr, menu_window_flags)) {
        // A large interface scale on a small window would push the columns
        // into each other: the whole menu shrinks until it fits its area.
        ImGui::SetWindowFontScale(1.0f);  // measured unshrunk
        const float fit = menu_fit(area);
        ImGui::SetWindowFontScale(fit);
        // Shrunk, a button would lose its label's frame padding first, as the
        // padding does not shrink with the text: it grows back to hold both.
        const ImVec2 label = big_button_label_room(ui.fonts.heading);
        // The label was measured again at the new font scale. At a fit of 0.5 a button 52 high
        // would be 26, but a label 20 high with a padding of 4 needs 28, so it becomes 28.
        big_button_size_ = ImVec2(std::max(big_button_size_.x * fit, label.x + 2 * style.FramePadding.x),
                                  std::max(big_button_size_.y * fit, label.y + 2 * style.FramePadding.y));
        // Under another screen the menu is still drawn, but takes no input.
        const bool disabled = top != to_byte(screen_id::main_menu);
        if (disabled) ImGui::BeginDisabled();
        ImGui::SetCursorPos(ImVec2(area.x, area.y));
        const float column_width = area.width / 3;
        if (ImGui::BeginTable("Main", 3, ImGuiTableFlags_NoPadInnerX | ImGuiTableFlags_NoPadOuterX,
                              ImVec2(area.width, 0))) {
            for (int i = 0; i < 3; ++i)
                ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, column_width);
            ImGui::TableNextRow();

            ImGui::TableSetColumnIndex(0);
            game_column(1, "Drive the Past...", (availability & first_game_ready) != 0, viewport.size,
                        viewport.centre.y);

            ImGui::TableSetColumnIndex(1);
            const float logo_w = ui.metrics.logo_size[0] * fit, logo_h = ui.metrics.logo_size[1] * fit;
            // Centred on the viewport, but never reaching down to the buttons
            // at the bottom of the area.
            ImGui::PushFont(ui.fonts.body);
            const float lines = 2 * (ImGui::GetFontSize() + style.ItemSpacing.y);
            ImGui::PopFont();
            const float logo_block = 2 * ImGui::GetFontSize() + style.ItemSpacing.y + logo_h + style.ItemSpacing.y;
            // Three buttons and the two gaps between them: 2 * (8 + 52) + 52 = 172 for a height of
            // 52 and a spacing of 8. The buttons start this far above the area's lower edge,
            // wherever the logo ends up.
            const float bottom_block = 2 * (style.ItemSpacing.y + big_button_size_.y) + big_button_size_.y;
            // The outer max is applied last, so in an area too short for everything the logo
            // starts at the area's top and not above it.
            ImGui::SetCursorPosY(std::max(area.y, std::min(viewport.centre.y - logo_block / 2,
                                                           area.y + area.height - bottom_block - logo_h -
                                                               style.ItemSpacing.y - lines)));
            if (ui.images[0] && ui.images[1]) {
                draw_cross_faded_logos(ui.images[0], ui.images[1], ImVec2(logo_w, logo_h), blend_);
            } else {
                // Takes up the logos' room until both textures are there, so the lines below do
                // not jump when they arrive.
                ImGui::Dummy(ImVec2(logo_w, logo_h));
            }
            note_item("##Logo");
            ImGui::PushFont(ui.fonts.body);
            draw_centred([&] {
                ImGui::TextUnformatted(version_number.data(), version_number.data() + version_number.size());
                return false;
            });
            note_item("##Version");
            // Keyboard and gamepad navigation skips the address and moves between the buttons.
            ImGui::PushItemFlag(ImGuiItemFlags_NoNav, true);
            with_web_address(web_address::homepage, [&](const std::string& url) {
                if (draw_centred([&] { return text_link(url.c_str(), ImVec4(1, 1, 1, 1)); }))
                    ui.host->open_url(url);
            });
            ImGui::PopItemFlag();
            ImGui::PopFont();
            ImGui::SetCursorPosY(area.y + area.height - bottom_block);
            if (big_button(system_settings_label, 0, true)) {
                shared().push(app_command_code::open_screen, 4);
                shared().push(app_command_code::set_theme, 0);
            }
            if (big_button(quit_label, 0, true)) shared().push(app_command_code::quit);

            ImGui::TableSetColumnIndex(2);
            // One bit of the mask is enough for the game to count as ready.
            game_column(2, "Drive the Future...", (availability & second_game_ready_mask) != 0, viewport.size,
                        viewport.centre.y);
            ImGui::EndTable();
        }
        if (disabled) ImGui::EndDisabled();
    }
    // ImGui wants End even when Begin returned false, so it stands outside the block. The pops
    // match the two style variables and eight colours pushed above.
    ImGui::End();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(8);
}

}  // namespace tvl
