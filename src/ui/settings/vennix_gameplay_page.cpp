/*
 * Draws the "Gameplay" settings page and takes its values from edit to running game. discard
 * copies the stored values into pending_, the controls in draw change only pending_, and
 * recompute_dirty compares the two. apply first drops values whose parent option is off, then
 * copies pending_ back; after_apply must follow it, as it passes on the stored track, ghost and
 * opacity values. Options that depend on Halvern assets or on the free-game ghost are shown as off
 * while that condition is missing, yet drawing them so leaves their pending value alone.
 */
#include "ui/settings/vennix_gameplay_page.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>

#include "base/config.h"
#include "base/current_game.h"
#include "runtime/race_globals.h"
#include "runtime/running_game_settings.h"
#include "ui/icon_codes.h"
#include "ui/settings/page_widgets.h"
#include "ui/settings/tracks_section.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {
namespace {

// The values this page edits, compared for the dirty flag.
bool same_gameplay_values(const vennix_settings& a, const vennix_settings& b) {
    // Has to list the same fields as copy_gameplay_values. A field missing here could be edited
    // without the page turning dirty; one missing there would keep the page dirty after apply.
    return a.variant == b.variant && a.select_background == b.select_background &&
           a.remember_last_player_profile == b.remember_last_player_profile &&
           a.last_player_profile_pin == b.last_player_profile_pin &&
           a.drone_car_liveries_from_profile == b.drone_car_liveries_from_profile &&
           a.free_game_ghost == b.free_game_ghost && a.free_game_continue == b.free_game_continue &&
           a.cabinet1_bug_fix == b.cabinet1_bug_fix && a.hv_attract_movies == b.hv_attract_movies &&
           a.ghost_opacity_scalar == b.ghost_opacity_scalar && a.tracks == b.tracks;
}

// discard runs this from the settings to pending_, apply the other way. A field not listed keeps
// its value in the target, so apply leaves the rest of vennix_settings as stored.
void copy_gameplay_values(const vennix_settings& from, vennix_settings& to) {
    to.variant = from.variant;
    to.select_background = from.select_background;
    to.remember_last_player_profile = from.remember_last_player_profile;
    to.last_player_profile_pin = from.last_player_profile_pin;
    to.drone_car_liveries_from_profile = from.drone_car_liveries_from_profile;
    to.free_game_ghost = from.free_game_ghost;
    to.free_game_continue = from.free_game_continue;
    to.cabinet1_bug_fix = from.cabinet1_bug_fix;
    to.hv_attract_movies = from.hv_attract_movies;
    to.ghost_opacity_scalar = from.ghost_opacity_scalar;
    to.tracks = from.tracks;
}

constexpr const char* background_names[] = {"Default", "Crown Racing Venue"};
constexpr float help_wrap = 520;

}  // namespace

std::uint8_t ghost_opacity_byte(float scalar) {
    // clamp would let a NaN through to lround, which has no defined result for it. Infinity is
    // caught here too, so it becomes 1.0 and not the upper bound.
    if (!std::isfinite(scalar)) scalar = 1.0f;
    return static_cast<std::uint8_t>(std::lround(std::clamp(scalar, 0.0f, 2.0f) * 79.0f));
}

vennix_gameplay_page::vennix_gameplay_page(ui_shared& ui, config& settings, const game_settings_services& services)
    : settings_page(ui, "Gameplay"), settings_(settings), services_(services) {}

void vennix_gameplay_page::discard() {
    copy_gameplay_values(settings_.vennix, pending_);
}

void vennix_gameplay_page::recompute_dirty() { dirty_ = !same_gameplay_values(pending_, settings_.vennix); }

// The dependent values are reset in pending_ itself before the copy, so both sides are equal
// afterwards and recompute_dirty finds no difference.
void vennix_gameplay_page::apply() {
    if (!pending_.remember_last_player_profile && !pending_.pin().empty()) pending_.set_pin("");
    // Until this point unticking the ghost only hides the continue choice, and ticking it again
    // brings the choice back. Once applied, it is gone.
    if (!pending_.free_game_ghost) pending_.free_game_continue = false;
    copy_gameplay_values(pending_, settings_.vennix);
}

// The track settings are passed on whichever game is current. The two callbacks need the second
// game and are optional, an unset one being skipped; the opacity is also sent only in race mode
// and otherwise just stays stored.
void vennix_gameplay_page::after_apply() {
    const vennix_settings& s = settings_.vennix;
    set_running_track_settings(s.tracks);
    if (current_game == game_vennix && services_.free_game_ghost_applied)
        services_.free_game_ghost_applied(s.free_game_ghost);
    if (current_game == game_vennix && race_globals.game_mode == game_mode_race && services_.ghost_opacity_changed)
        services_.ghost_opacity_changed(ghost_opacity_byte(s.ghost_opacity_scalar));
}

void vennix_gameplay_page::draw() {
    const ui_shared& ui = shared_ui();
    const std::string help = utf8_of(icon_help);
    const bool halvern = services_.halvern_assets();
    bool changed = false;

    section_heading(ui, "General");
    // Wide enough for the background row: its combo, label and help marker.
    if (begin_settings_table(ui, "General", 460)) {
        // The |= matters here and below: it evaluates its right side even when changed is already
        // true, so each control is still drawn. With a short-circuiting || the later ones would
        // vanish for that frame.
        changed |= page_checkbox("Remember Last Player Profile", pending_.remember_last_player_profile);
        ImGui::SameLine();
        help_marker(ui, help.c_str(),
                    "Remembers the last profile PIN entered between game restarts. When enabled, entering the race "
                    "select screens will present the option to \"Continue\" with the last saved profile without "
                    "requiring the PIN to be entered.",
                    help_wrap);
        next_settings_row();
        changed |= page_checkbox("Drone Cars and Liveries Select from Profile", pending_.drone_car_liveries_from_profile);
        ImGui::SameLine();
        help_marker(ui, help.c_str(),
                    "Allows drones to select from any available car or livery of the current player profile. If not "
                    "signed in, this allows the drones to select from the same expanded selection as the player "
                    "beyond their original limitations.",
                    help_wrap);
        next_settings_row();
        changed |= page_checkbox("Enable \"Free Game\" Ghost", pending_.free_game_ghost);
        ImGui::SameLine();
        help_marker(ui, help.c_str(),
                    "Enables the \"FREE\" game ghost and associated attract screens. Defaults to a win percentage of "
                    "15% when enabled.",
                    help_wrap);
        next_settings_row();
        {
            ImGui::BeginDisabled(!pending_.free_game_ghost);
            // What the box displays, which is not always the setting: with the ghost off it is
            // unticked even if continue is pending. The write below needs the ghost on, so the
            // disabled box cannot wipe the pending choice.
            bool shown = pending_.free_game_ghost && pending_.free_game_continue;
            if (page_checkbox("Enable \"Free Game\" Continue", shown) && pending_.free_game_ghost) {
                pending_.free_game_continue = shown;
                changed = true;
            }
            ImGui::EndDisabled();
            ImGui::SameLine();
            help_marker(ui, help.c_str(),
                        "Enables game continuation after a race when beating the \"FREE\" game ghost's time.",
                        help_wrap);
        }
        next_settings_row();
        changed |= page_checkbox("Enable \"Cabinet #1\" Fix", pending_.cabinet1_bug_fix);
        ImGui::SameLine();
        help_marker_pair(ui, help.c_str(),
                         "Enables a fix to car behavior during race start. In the original game, when the cabinet is "
                         "set to #1 and prior to crash or abort, the car will tend to continue to turn in the same "
                         "direction after a jump. With this fix, the car will twist back and forth in the air in the "
                         "same way it would after a crash or abort.",
                         "Thanks to the players who tracked down the original behavior.", help_wrap);
        next_settings_row();
        {
            ImGui::BeginDisabled(!halvern);
            // Without the assets, or with a value other than 1, the combo shows entry 0. The
            // pending value is not corrected, so a stored 1 survives an apply made without the
            // assets and shows again once they are there.
            const std::uint8_t shown = halvern && pending_.select_background == 1 ? 1 : 0;
            changed |= page_combo(
                ui, "Select Background", 250, background_names[shown], 2,
                [&](std::size_t i) { return std::pair<std::string_view, bool>{background_names[i], i == shown}; },
                [&](std::size_t i) { pending_.select_background = static_cast<std::uint8_t>(i); }, 0,
                [&](std::size_t i) { return i == 1 && !halvern; });
            ImGui::EndDisabled();
            ImGui::SameLine();
            help_marker(ui, help.c_str(),
                        "Requires Halvern assets. Allows changing the race select background to the \"Crown Racing "
                        "Venue\" version, which was only shown when a tournament was selected.",
                        help_wrap);
        }
        next_settings_row();
        {
            ImGui::BeginDisabled(!halvern);
            bool shown = halvern && pending_.hv_attract_movies;
            if (page_checkbox("Halvern Attract Movies", shown) && halvern) {
                pending_.hv_attract_movies = shown;
                changed = true;
            }
            ImGui::EndDisabled();
            ImGui::SameLine();
            help_marker_pair(ui, help.c_str(),
                             "Requires Halvern assets. During attract mode, play the attract movies exclusive to "
                             "Halvern.",
                             "Disclaimer: There are no cash prizes.", help_wrap);
        }
        next_settings_row();
        ImGui::SetNextItemWidth(200 * ui.scale);
        float scalar = pending_.ghost_opacity_scalar;
        if (ImGui::SliderFloat("Ghost Opacity Scalar", &scalar, 0.0f, 2.0f, "%.1fx", ImGuiSliderFlags_AlwaysClamp)) {
            // Holds the stored value to the slider's range whatever the widget returns. A NaN,
            // which clamp alone would let through, becomes 1.0.
            pending_.ghost_opacity_scalar = std::isfinite(scalar) ? std::clamp(scalar, 0.0f, 2.0f) : 1.0f;
            changed = true;
        }
        note_item("Ghost Opacity Scalar");
        ImGui::SameLine();
        help_marker_pair(ui, help.c_str(),
                         "Scales the opacity of a ghost in a race. Increase to make ghosts more opaque or decrease to "
                         "make them more translucent.",
                         "Setting this to 0.0x hides the ghosts and the nameplates above them while still showing "
                         "them on other HUD elements.",
                         help_wrap);
        ImGui::EndTable();
    }
    if (changed) recompute_dirty();
    // Track edits are not part of changed and come after the recompute above, so they need their
    // own.
    if (draw_tracks_section(ui, pending_.tracks)) recompute_dirty();
}

}  // namespace tvl
