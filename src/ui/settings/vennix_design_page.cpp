/*
 * Draws the "Design" settings page, where a game style is picked and, for the custom style, single
 * presentation flags are ticked. The page edits its own copies, style_ and flags_, and the stored
 * configuration changes only in apply. discard fills the copies, draw changes them through
 * choose_style or the checkboxes, and recompute_dirty compares both sides to set dirty_.
 * after_apply hands out the stored flags, so it has to follow apply.
 */
#include "ui/settings/vennix_design_page.h"

#include <algorithm>

#include <array>
#include <string>
#include <string_view>

#include <imgui.h>

#include "base/config.h"
#include "ui/icon_codes.h"
#include "ui/settings/page_widgets.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {
namespace {

// "Game Style" items in style-number order.
constexpr std::array<std::string_view, 3> style_names = {"Halvern", "Original Release", "Custom"};

// One checkbox of the page. flag is also the index into flags_, so rows can be reordered for
// display without changing which setting a box edits.
struct design_option {
    style_flag flag;
    const char* label;
    const char* help;
};

// The options in display order, two per row.
constexpr design_option design_options[] = {
    {spark_particles, "Spark Particle Effect",
     "In the first iteration of the game, the sparks operated in a similar way to its predecessor, Quorran: Ostrel, "
     "using stationary objects with textures changing to emulate sparks. Later iterations of the game moved to a "
     "particle-based effect built off of the same system used for tire and hulk smoke."},
    {original_smoke, "Original Dirt and Tire Smoke",
     "In the first iteration of the game, tire smoke, dirt, and water splash effects were larger and their emission "
     "was frame rate dependent. In Halvern and later, the size of the effects were significantly reduced and the "
     "tire smoke and dirt textures became less opaque."},
    {original_font, "Original Font",
     "Changes most text from a Verdana-style font to a \"futuristic\" font introduced in the first iteration of the "
     "game."},
    {original_speedometer, "Original Speedometer",
     "Changes the speedometer to a \"futuristic\" font present in the first release of the game."},
    {original_fast_time_name_font, "Original Fast Time Name Font",
     "Changes the font for player names on \"Fast Times\" to the original font. Later iterations of the game moved "
     "to a Verdana-style font."},
    {hud_shake, "Dynamic HUD Movement",
     "During a race, HUD elements will move horizontally based on the total lateral force applied to the car. In "
     "the first iteration of the game, the HUD was static."},
    {updated_markers_on_track_map, "Updated Markers on Track Map",
     "The first iteration of the game had a colored box for the player with small markers for drones. The updated "
     "style changed to simple digits as the markers for players and drones."},
    {color_drones_on_track_map_and_radar, "Color Drones on Track Map and Radar",
     "The first iteration of the game displayed all drones as gray, similar to its predecessor Quorran: Ostrel, "
     "which instead used white for all drones. Later, drones were given a color matching their car on the radar as "
     "well as the track map."},
    {flash_markers_on_track_map, "Flash Markers on Track Map",
     "In the first iteration of the game, the markers on the track map behaved in the same way as the game's "
     "predecessor, Quorran: Ostrel, where the player's marker will always blink while other markers will blink "
     "after they've crashed until they are collidable again. Later iterations went with a static design."},
    {show_ghosts_on_track_map, "Show Ghosts on Track Map",
     "In the first iteration of the game, both the \"FREE\" and player-based ghosts were visible on the track map. "
     "This was removed in later iterations of the game."},
    {free_ghost_matches_car_color, "Free Ghost Matches Car Color",
     "In the first iteration of the game, the color of the \"FREE\" ghost's name and its radar and track map "
     "markers were set to the same color as the car the player chose when the ghost was recorded. In later "
     "iterations, the ghost was changed to always be a light green."},
    {large_split_times, "Large Split Times",
     "In the first iteration of the game, the active lap time when reaching a checkpoint appeared as large text "
     "close to the bottom of the screen. Later iterations of the game reduced the size and placed it closer to the "
     "center of the screen in View 3 while retaining something similar to the original style in View 1 and View "
     "2."},
    {enable_manual_abort_sound, "Enable Manual Abort Sound",
     "In the first iteration of the game, performing a manual abort played no sound. A \"futuristic\" sound was "
     "added in later iterations."},
    {checkpoint_ding, "Include Ding Sound for Checkpoint",
     "In the first iteration of the game, a ding was included with the announcer's line of \"Checkpoint!\". This "
     "was removed in later iterations of the game."},
    {leader_sound_with_players_drones, "Leader Sound with Players/Drones",
     "Enables the \"LEADER\" sound which is triggered when reaching first place. This will enable it only when "
     "other players or drones are in the race."},
    {leader_sound_with_ghosts, "Leader Sound with Ghosts",
     "Enables the \"LEADER\" sound which is triggered when reaching first place. This will enable it only when "
     "playing solo and ghosts are present."},
};
// Breaks the build when a flag is added without a row above, or a row without a flag. Only the
// counts are compared, so listing each flag exactly once is up to whoever edits the table.
static_assert(std::size(design_options) == style_flag_count);

}  // namespace

vennix_design_page::vennix_design_page(ui_shared& ui, config& settings)
    : settings_page(ui, "Design"), settings_(settings) {}

void vennix_design_page::discard() {
    style_ = settings_.game_style;
    flags_ = settings_.style_flags;
}

// Compares values instead of remembering that something was touched, so ticking a box and
// unticking it again leaves nothing to apply. The stored flags stand in the place of a preset
// here.
void vennix_design_page::recompute_dirty() {
    dirty_ = style_ != settings_.game_style || !flags_match_preset(flags_, settings_.style_flags);
}

void vennix_design_page::apply() {
    settings_.game_style = style_;
    settings_.style_flags = flags_;
}

// Reads settings_ and not the pending copies, so the flags handed on are those apply has just
// written.
void vennix_design_page::after_apply() { store_active_style_flags(settings_.style_flags); }

// style_preset gives null for a style without a preset, and the flags then stay as they are.
// Picking Halvern (0) and then Custom (2) therefore leaves Halvern's flags ticked as the start of
// a custom mix, while going from Custom back to 0 replaces any edits.
void vennix_design_page::choose_style(std::uint8_t style) {
    style_ = style;
    if (const style_flag_set* preset = style_preset(style)) {
        if (!flags_match_preset(flags_, *preset)) flags_ = *preset;
    }
    recompute_dirty();
}

void vennix_design_page::draw() {
    const ui_shared& ui = shared_ui();
    // A named string, so that the buffer behind help.c_str() lives through all the help markers
    // below.
    const std::string help = utf8_of(icon_help);

    section_heading(ui, "Overview");
    if (begin_settings_table(ui, "Header", 680)) {
        ImGui::TextWrapped("%s",
                           "The game's design can be customized based on the design choices made in the first "
                           "Quorran Vennix, the updates of Halvern, or a mix of both.");
        ImGui::EndTable();
    }

    section_heading(ui, "Options");
    if (begin_settings_table(ui, "Design", 400)) {
        // The combo's preview text and its selected mark both use this index. A stored style
        // number beyond the names, such as 7, falls back to the custom entry instead of reading
        // past the array.
        const std::size_t shown = style_ < style_names.size() ? style_ : game_style_custom;
        page_combo(
            ui, "Game Style", 200, style_names[shown], style_names.size(),
            [&](std::size_t i) { return std::pair{style_names[i], i == shown}; },
            [&](std::size_t i) { choose_style(static_cast<std::uint8_t>(i)); });
        ImGui::EndTable();
    }

    // Both option columns as wide as the widest option with its box and
    // help marker, so no marker is cut whatever the scale.
    const ImGuiStyle& style = ImGui::GetStyle();
    float option_width = 0;
    for (const design_option& option : design_options) option_width = std::max(option_width, ImGui::CalcTextSize(option.label).x);
    option_width += ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + help_marker_width(ui);
    // Two options a row where two fit, else one.
    const std::size_t per_row =
        ImGui::GetContentRegionAvail().x >= 2 * option_width + 8 * style.CellPadding.x ? 2 : 1;
    // Under a preset style the boxes still show the flags but take no input, so they cannot drift
    // from the preset here. EndDisabled stands outside the table's if because it is due even when
    // BeginTable returns false.
    ImGui::BeginDisabled(style_ != game_style_custom);
    // The outer stretch columns share the spare width and so centre the options. The width test
    // above counts 8 cell paddings, two for each of four columns: options 300 wide with a padding
    // of 4 need 600 + 32 = 632, and at 631 there is one option a row.
    if (ImGui::BeginTable("DesignOptions", static_cast<int>(2 + per_row))) {
        ImGui::TableSetupColumn("##left", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("##first", ImGuiTableColumnFlags_WidthFixed, option_width);
        if (per_row == 2) ImGui::TableSetupColumn("##second", ImGuiTableColumnFlags_WidthFixed, option_width);
        ImGui::TableSetupColumn("##right", ImGuiTableColumnFlags_WidthStretch);
        bool changed = false;
        for (std::size_t i = 0; i < std::size(design_options); ++i) {
            const design_option& option = design_options[i];
            if (i % per_row == 0) ImGui::TableNextRow();
            // Column 0 is the left spacer, hence the 1. With two a row, option 5 opens no row (5 %
            // 2 is 1) and lands in column 2; with one a row it opens its own and sits in column 1.
            ImGui::TableSetColumnIndex(1 + static_cast<int>(i % per_row));
            bool on = flags_[option.flag];
            if (page_checkbox(option.label, on)) {
                flags_[option.flag] = on;
                changed = true;
            }
            ImGui::SameLine();
            // The markers all draw the same icon text, so the option's index goes on the ID stack
            // to keep them apart for ImGui.
            ImGui::PushID(static_cast<int>(i));
            help_marker(ui, help.c_str(), option.help, 440);
            ImGui::PopID();
        }
        ImGui::EndTable();
        if (changed) recompute_dirty();
    }
    ImGui::EndDisabled();
}

}  // namespace tvl
