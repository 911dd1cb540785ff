/*
 * Draws a centred, tabbed window of settings pages and carries their edits into the configuration.
 * The concrete window supplies the pages through pages(); on each frame draw lays out the tabs,
 * the open page and the button row, and that row also runs the two confirmation dialogs. Edits
 * stay pending in the pages until apply_dirty_pages hands them over and saves, or
 * discard_dirty_pages drops them. request_close opens and closes nothing itself: it sets
 * close_prompt_ or dismiss_dialogs_, which a later draw acts on. save_error_ ties a failed save to
 * the message above the page and to the Apply button.
 */
#include "ui/settings/settings_window.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include <spdlog/spdlog.h>

#include "base/config.h"
#include "base/settings_document.h"
#include "ui/ui_shared.h"
#include "ui/ui_theme.h"
#include "ui/widgets.h"

namespace tvl {
namespace {

// The dialog names double as popup ids: the name given to OpenPopup must equal the one given to
// begin_modal_dialog, or the dialog never appears.
constexpr const char* close_dialog_name = "Close Without Applying";
constexpr const char* revert_dialog_name = "Revert";

// These labels are only measured, to size the buttons and the window. Their order matches cells 0,
// 1 and 2 of the button row, and their text must stay the same as the labels drawn there.
constexpr std::array<const char*, 3> settings_action_labels = {"Close", "Revert", "Apply"};

// How the Close, Revert and Apply buttons fit the window: at a large
// interface scale in a narrow window, at their full width they would push
// Apply past its edge, so they share the row, each still wide enough for its
// label, and take a second row when even that is too wide.
button_row_fit fit_actions(const ui_shared& ui) { return fit_action_row(ui, settings_action_labels, 3); }

}  // namespace

settings_window::settings_window(ui_shared& shared, screen_id id, config& settings, std::string title)
    : ui_screen(shared, id), settings_(settings), title_(std::move(title)) {}

// The base constructor cannot do this itself, because the pure virtual pages() does not reach the
// concrete window until that window's own constructor runs.
void settings_window::load_pages() {
    for (settings_page* page : pages()) page->load();
}

bool settings_window::any_dirty() const {
    for (const settings_page* page : pages())
        if (page->is_dirty()) return true;
    return false;
}

// True only when the window may close right now: no popup is open and no page is dirty. The popup
// test comes first, so going back while the close prompt is showing dismisses the prompt instead
// of asking for it again. Without an ImGui context the popup test is skipped and the dirty test
// still decides.
bool settings_window::request_close() {
    // The back control first dismisses an open dialog (a mapping capture, a
    // prompt, an open list), not the whole window under it.
    if (ImGui::GetCurrentContext() != nullptr &&
        ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
        dismiss_dialogs_ = true;
        return false;
    }
    if (any_dirty()) {
        close_prompt_ = true;
        return false;
    }
    return true;
}

// Applies only the dirty pages but saves even when there are none, which is what lets Apply retry
// after a failed save: by then the pages may all be clean and only the file is behind.
bool settings_window::apply_dirty_pages() {
    for (settings_page* page : pages()) {
        if (!page->is_dirty()) continue;
        page->apply();
        page->after_apply();
        // The flag is recomputed by comparison instead of being cleared, so a page whose values
        // still differ after apply stays dirty.
        page->recompute_dirty();
    }
    // A file that cannot be written (or read back for the keys it keeps) must
    // not end the program: the applied values stay in effect and in the
    // configuration, the reason is shown, and Apply stays available to retry.
    try {
        settings_.save_checked();
        // Reached only when the save did not throw. Emptying the text removes the message and,
        // with no dirty page, disables Apply again.
        save_error_.clear();
        return true;
    } catch (const std::exception& e) {
        save_error_ = loggable_error_text(e.what());
    } catch (...) {
        save_error_ = "Unexpected error";
    }
    spdlog::error("Config: The settings could not be saved: {}", save_error_);
    return false;
}

// Clean pages are skipped. Nothing is saved here, since the pending values never reached the
// configuration.
void settings_window::discard_dirty_pages() {
    for (settings_page* page : pages()) {
        if (!page->is_dirty()) continue;
        page->discard();
        page->recompute_dirty();
    }
}

void settings_window::tab_hovered_while_disabled(settings_page&, bool hovered) {
    if (hovered) show_tooltip("Coming soon.");
}

void settings_window::draw(const ui_viewport& viewport) {
    // Where the window's title, tabs and buttons would leave its page no
    // room, it shrinks as a whole until they fit.
    std::vector<const char*> tabs;
    for (const settings_page* page : pages())
        if (page->visible()) tabs.push_back(page->title().c_str());
    // The guard lives until draw returns, so the window size, the tabs and the button row below
    // are all laid out under the same reduced scale.
    const scaled_drawing shrunk(
        shared(), fit_framed_window(shared(), viewport.size, {ImVec2(1200, 1000), tabs, settings_action_labels, 3}));
    const ui_shared& ui = shared();
    if (dismiss_dialogs_) {
        dismiss_dialogs_ = false;
        // Level 0 closes the whole popup stack, nested lists included, and gives the focus back to
        // the window underneath.
        if (!GImGui->OpenPopupStack.empty()) ImGui::ClosePopupToLevel(0, true);
    }
    // The pivot of 0.5 puts the window's middle on the viewport's centre: a 1200 by 1000 window
    // centred on (960, 540) starts at (360, 40).
    ImGui::SetNextWindowPos(viewport.centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // The scaled size is capped by the viewport: at scale 1 a 1280 by 800 viewport gives a 1200 by
    // 800 window.
    ImGui::SetNextWindowSize(
        ImVec2(std::min(viewport.size.x, 1200 * ui.scale), std::min(viewport.size.y, 1000 * ui.scale)));
    // A title with '#' as its first or second character counts as untitled and gets neither font
    // push. The same flag guards each matching pop, so the font stack stays balanced.
    const bool titled = !(title_[0] == '#' || (title_.size() > 1 && title_[1] == '#'));
    if (titled) ImGui::PushFont(ui.fonts.bold);
    const bool visible = ImGui::Begin(title_.c_str(), nullptr,
                                      ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
    // The bold font is in effect while Begin draws the title; the content
    // gets the body font, pushed and popped inside the window.
    if (!visible) {
        // ImGui wants End after every Begin, even one that returned false.
        ImGui::End();
        if (titled) ImGui::PopFont();
        return;
    }
    if (titled) ImGui::PushFont(ui.fonts.body);
    before_tabs();
    // This padding is still in effect when the open page is drawn inside its tab, and is gone
    // again before the button row.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(ui.metrics.tab_frame_padding[0], ui.metrics.tab_frame_padding[1]));
    if (ImGui::BeginTabBar("Tabs")) {
        // Marks the first visible page, which need not be the first entry of pages().
        bool first = true;
        for (settings_page* page : pages()) {
            if (!page->visible()) continue;
            draw_tab(*page, first);
            first = false;
        }
        ImGui::EndTabBar();
    }
    ImGui::PopStyleVar();
    draw_actions_row(viewport);
    // The body font was pushed inside the window and is popped before End; the bold one was pushed
    // before Begin and is popped after it.
    if (titled) ImGui::PopFont();
    ImGui::End();
    if (titled) ImGui::PopFont();
}

void settings_window::draw_tab(settings_page& page, bool first) {
    const ui_shared& ui = shared();
    const ImGuiStyle& style = ImGui::GetStyle();
    const bool disabled = page.disabled();
    if (disabled) ImGui::BeginDisabled();
    ImGuiTabItemFlags flags = 0;
    // The test of first comes before the call on purpose: take_select_first_tab may clear its
    // request when read, so a later tab must not consume it.
    if (first && take_select_first_tab()) flags |= ImGuiTabItemFlags_SetSelected;
    ImGui::PushFont(ui.fonts.body);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0));
    const bool open = ImGui::BeginTabItem(page.title().c_str(), nullptr, flags);
    note_item(page.title().c_str());
    ImGui::PopStyleVar();
    ImGui::PopFont();
    if (disabled) {
        ImGui::EndDisabled();
        // The hook runs on unhovered frames too, so an override can notice a hover ending. ImGui
        // reports a disabled item as not hovered unless AllowWhenDisabled is given.
        tab_hovered_while_disabled(page, ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled));
    }
    if (!open) return;
    const button_row_fit actions = fit_actions(ui);
    // Height kept free below the page for the separator and the buttons. One row of buttons adds
    // nothing in the last term; two rows add one more button height and its spacing.
    const float bottom = 2 * style.ItemSpacing.y + style.SeparatorTextPadding.y + ImGui::GetFrameHeightWithSpacing() +
                         static_cast<float>(actions.rows - 1) * (actions.size.y + style.ItemSpacing.y);
    // A negative height means "all but this much". EndChild below is outside the if because ImGui
    // needs it whatever BeginChild returned, unlike EndTabItem, which belongs only to an open tab.
    if (ImGui::BeginChild("ScrollingRegion", ImVec2(0, -bottom), ImGuiChildFlags_None,
                          ImGuiWindowFlags_NavFlattened | ImGuiWindowFlags_HorizontalScrollbar)) {
        ImGui::Dummy(ImVec2(0, style.ItemSpacing.y * 0.25f));
        if (!save_error_.empty()) draw_save_error();
        page.draw();
        ImGui::Dummy(ImVec2(0, style.ItemSpacing.y * 0.25f));
    }
    ImGui::EndChild();
    ImGui::EndTabItem();
}

void settings_window::draw_save_error() {
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.828f, 0.0f, 1.0f));
    // The reason is passed as an argument, so a percent sign in it is not read as a format.
    ImGui::TextWrapped("The settings could not be saved: %s", save_error_.c_str());
    ImGui::TextWrapped("The applied settings are in use until the program ends. Press \"Apply\" to try again.");
    ImGui::PopStyleColor();
    note_item("Settings Not Saved");
    ImGui::Separator();
}

void settings_window::draw_actions_row(const ui_viewport& viewport) {
    const ui_shared& ui = shared();
    const theme_table& theme = theme_colours(ui.theme);
    const button_row_fit fit = fit_actions(ui);
    const ImVec2 button = fit.size;
    ImGui::Separator();
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_Button, colour_of(theme, theme_colour::tab));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour_of(theme, theme_colour::tab_hovered));
    if (begin_action_table(fit)) {
        // Read once, before the buttons act. A dialog may discard the edits in the middle of this
        // row, and testing again would leave a BeginDisabled without its EndDisabled.
        const bool dirty = any_dirty();
        ImGui::PushFont(ui.fonts.body);

        enter_action_cell(fit, 0);
        if (ui_button("Close", button)) {
            if (dirty)
                ImGui::OpenPopup(close_dialog_name);
            else
                ui.push(app_command_code::close_screen, to_byte(id()));
        }
        // Opens the prompt asked for by request_close. It happens here because a popup id depends
        // on the ID stack, which must be the same for OpenPopup and for the dialog drawn just
        // below.
        if (close_prompt_ && !ImGui::IsPopupOpen(close_dialog_name)) ImGui::OpenPopup(close_dialog_name);
        close_prompt_ = false;
        draw_close_dialog(viewport);

        enter_action_cell(fit, 1);
        if (!dirty) ImGui::BeginDisabled();
        if (ui_button("Revert", button)) ImGui::OpenPopup(revert_dialog_name);
        if (!dirty) ImGui::EndDisabled();
        draw_revert_dialog(viewport);

        enter_action_cell(fit, 2);
        // After a failed save Apply stays enabled to try the save again.
        const bool can_apply = dirty || !save_error_.empty();
        if (!can_apply) ImGui::BeginDisabled();
        if (ui_button("Apply", button)) apply_dirty_pages();
        if (!can_apply) ImGui::EndDisabled();

        ImGui::PopFont();
        ImGui::EndTable();
    }
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar();
}

// Called on every frame the row is drawn; it returns at once while the dialog is closed, and then
// end_modal_dialog must not be called.
void settings_window::draw_close_dialog(const ui_viewport& viewport) {
    const ui_shared& ui = shared();
    ImGui::SetNextWindowPos(viewport.centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (!begin_modal_dialog(close_dialog_name, ui)) return;
    constexpr std::string_view lines[] = {"There are unapplied settings.",
                                          "Would you like to apply or discard the changes?",
                                          "Press \"Cancel\" to return to the settings window."};
    dialog_buttons buttons(ImVec2(ui.metrics.dialog_button_size[0], ui.metrics.dialog_button_size[1]), 3);
    // The text area takes the wider of the longest line and the button row, so neither sticks out
    // of the dialog.
    dialog_text(std::max(centred_dialog_text_width({lines[0], lines[1], lines[2]}), buttons.width()),
                dialog_separator_height() + buttons.height(), [&] {
                    for (const std::string_view line : lines) centred_dialog_text(line);
                });
    ImGui::Separator();
    if (ui_button("Cancel", buttons.next())) ImGui::CloseCurrentPopup();
    const ImVec2 discard = buttons.next();
    if (ui_button("Discard", discard)) {
        discard_dirty_pages();
        ImGui::CloseCurrentPopup();
        ui.push(app_command_code::close_screen, to_byte(id()));
    }
    const ImVec2 apply = buttons.next();
    // Focuses the next widget, Apply, on the first frame only. Doing it on every frame would keep
    // the keyboard from reaching the other buttons.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    if (ui_button("Apply", apply)) {
        ImGui::CloseCurrentPopup();
        // The window stays open to show why the file could not be saved.
        if (apply_dirty_pages()) ui.push(app_command_code::close_screen, to_byte(id()));
    }
    end_modal_dialog();
}

// Works like the close dialog, but confirming only discards the edits: the window stays open and
// nothing is pushed.
void settings_window::draw_revert_dialog(const ui_viewport& viewport) {
    const ui_shared& ui = shared();
    ImGui::SetNextWindowPos(viewport.centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (!begin_modal_dialog(revert_dialog_name, ui)) return;
    constexpr std::string_view line = "Undo all unapplied changes to settings?";
    dialog_buttons buttons(ImVec2(ui.metrics.dialog_button_size[0], ui.metrics.dialog_button_size[1]), 2);
    dialog_text(std::max(centred_dialog_text_width({line}), buttons.width()),
                dialog_separator_height() + buttons.height(), [&] { centred_dialog_text(line); });
    ImGui::Separator();
    if (ui_button("Cancel", buttons.next())) ImGui::CloseCurrentPopup();
    const ImVec2 revert = buttons.next();
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    if (ui_button("Revert", revert)) {
        discard_dirty_pages();
        ImGui::CloseCurrentPopup();
    }
    end_modal_dialog();
}

}  // namespace tvl
