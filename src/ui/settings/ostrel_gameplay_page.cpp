/*
 * Edits the first game's gameplay options through a pending block: the controls in draw() write
 * only to pending_, and apply() copies it field by field into the configuration. read_ostrel_block
 * gives the configuration in the same shape, so discard() can restore from it and
 * recompute_dirty() can compare with it. after_apply() reads the configuration, not the pending
 * block, and passes values on to the running game, so it has to follow apply(). load() must run
 * before the first draw, as it fills the colour labels the combo box shows.
 */
#include "ui/settings/ostrel_gameplay_page.h"

#include <algorithm>

#include <imgui.h>

#include "base/config.h"
#include "runtime/running_game_settings.h"
#include "ui/icon_codes.h"
#include "ui/settings/page_widgets.h"
#include "ui/settings/tracks_section.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {
namespace {

// The values are matched to the block's fields by position, so this order must stay that of the
// struct; swapping two of the bools would still compile.
ostrel_gameplay_page::block read_ostrel_block(const config& c) {
    return {c.show_damage, c.retain_damage_after_manual_abort, c.remember_name, c.car_color, c.default_name,
            c.first_game_tracks};
}

// Returning 1 makes ImGui drop the character; otherwise the upper-case form is written back, so
// typing "g" enters "G".
int fast_time_name_filter(ImGuiInputTextCallbackData* data) {
    const char c = filter_fast_time_name_char(data->EventChar);
    if (c == 0) return 1;
    data->EventChar = static_cast<ImWchar>(c);
    return 0;
}

}  // namespace

char filter_fast_time_name_char(unsigned int c) {
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '?' || c == '.') return static_cast<char>(c);
    return 0;
}

ostrel_gameplay_page::ostrel_gameplay_page(ui_shared& ui, config& settings, const game_settings_services& services)
    : settings_page(ui, "Gameplay"), settings_(settings), services_(services) {}

// The labels are assigned afresh before the suffix is added, so a second load does not append it
// twice. Availability is asked for here alone, and draw() and after_apply() use the kept answer.
void ostrel_gameplay_page::load() {
    discard();
    white_available_ = services_.predecessor_drive();
    for (std::size_t i = 0; i < car_color_names.size(); ++i) color_labels_[i] = car_color_names[i];
    if (!white_available_) color_labels_[white_car] += " (Unavailable)";
}

void ostrel_gameplay_page::discard() { pending_ = read_ostrel_block(settings_); }

void ostrel_gameplay_page::recompute_dirty() { dirty_ = !(pending_ == read_ostrel_block(settings_)); }

void ostrel_gameplay_page::apply() {
    settings_.show_damage = pending_.show_damage;
    settings_.retain_damage_after_manual_abort = pending_.retain_damage;
    settings_.remember_name = pending_.remember_name;
    settings_.car_color = pending_.car_color;
    settings_.default_name = pending_.name;
    settings_.first_game_tracks = pending_.tracks;
}

void ostrel_gameplay_page::after_apply() {
    set_running_track_settings(settings_.first_game_tracks);
    const std::uint8_t color = settings_.car_color;
    // When white is unavailable the running game gets index 0, Red, while the configuration keeps
    // 8.
    running_game_settings.car_color = color == white_car && !white_available_ ? 0 : color;
    running_game_settings.show_damage = settings_.show_damage ? 1 : 0;
}

void ostrel_gameplay_page::draw() {
    const ui_shared& ui = shared_ui();
    const std::string help = utf8_of(icon_help);
    bool changed = false;

    section_heading(ui, "General");
    // Wide enough for the name row: its field, label and help marker.
    if (begin_settings_table(ui, "General", 440)) {
        changed |= page_checkbox("Show Damage", pending_.show_damage);
        next_settings_row();
        changed |= page_checkbox("Retain Damage After Manual Abort", pending_.retain_damage);
        ImGui::SameLine();
        help_marker(ui, help.c_str(),
                    "Retains damage if a car is manually aborted. Damage would only be reset after a crash. This "
                    "matches how the home console version of the game handles a manual abort.",
                    440);
        next_settings_row();
        // A stored index past the table would read outside color_labels_, so 12, say, is shown as
        // 8, White. The pending value itself stays until a colour is chosen.
        const std::uint8_t shown = std::min<std::uint8_t>(pending_.car_color, white_car);
        changed |= page_combo(
            ui, "Car Color", 200, color_labels_[shown], color_labels_.size(),
            [&](std::size_t i) { return std::pair<std::string_view, bool>{color_labels_[i], i == shown}; },
            [&](std::size_t i) { pending_.car_color = static_cast<std::uint8_t>(i); }, 0,
            [&](std::size_t i) { return i == white_car && !white_available_; });
        ImGui::SameLine();
        help_marker(ui, help.c_str(),
                    "Default car color during car select. This value is updated automatically when a new color is "
                    "selected in-game.",
                    440);
        next_settings_row();
        if (page_checkbox("Remember Fast Time Name", pending_.remember_name)) {
            // page_checkbox has already written the new state, so this runs on unchecking, and the
            // pending name goes with it.
            if (!pending_.remember_name) pending_.name.clear();
            changed = true;
        }
        ImGui::SameLine();
        help_marker(ui, help.c_str(),
                    "Automatically remember and prefill the name entered for a fast time. Uncheck to match the "
                    "original arcade behavior.",
                    440);
        next_settings_row();
        ImGui::BeginDisabled(!pending_.remember_name);
        // One place more than the name length, for the terminator: string::copy writes none, so
        // the zeroed array supplies it, and a longer name is cut to eight characters.
        char text[fast_time_name_length + 1] = {};
        pending_.name.copy(text, fast_time_name_length);
        ImGui::SetNextItemWidth(200 * ui.scale);
        if (ImGui::InputText("Default Fast Time Name", text, sizeof text, ImGuiInputTextFlags_CallbackCharFilter,
                             fast_time_name_filter)) {
            pending_.name = text;
            changed = true;
        }
        note_item("Default Fast Time Name");
        ImGui::EndDisabled();
        ImGui::SameLine();
        help_marker(ui, help.c_str(),
                    "Name automatically entered for a fast time. This value is updated to the last entered fast time "
                    "name when \"Remember Fast Time Name\" is checked.",
                    440);
        ImGui::EndTable();
    }
    if (changed) recompute_dirty();
    if (draw_tracks_section(ui, pending_.tracks)) recompute_dirty();
}

}  // namespace tvl
