/*
 * Draws the table of tracks and writes edits straight into the track_settings it is given. It
 * keeps no state between frames: the return value tells the caller that something changed, and a
 * stored lap count outside the limits is corrected as its row is drawn.
 */
#include "ui/settings/tracks_section.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "ui/icon_codes.h"
#include "ui/settings/page_widgets.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {

// Clamps as an int before narrowing. Cast first, 300 would wrap to 44 and look valid; this way it
// becomes 99.
std::uint8_t clamp_laps(int typed) {
    return static_cast<std::uint8_t>(std::clamp(typed, int{min_track_laps}, int{max_track_laps}));
}

bool draw_tracks_section(const ui_shared& ui, track_settings& tracks) {
    const std::string help = utf8_of(icon_help);
    bool changed = false;
    section_heading(ui, "Tracks");
    // The three fixed columns need 88 + 268 + 168 = 524 units at scale 1.
    const ImVec2 size = table_size_holding("Tracks", (88 + 268 + 168) * ui.scale, 5);
    if (!ImGui::BeginTable("Tracks", 5, ImGuiTableFlags_None, size)) return false;
    // The empty outer columns share the leftover width, which centres the three between them.
    ImGui::TableSetupColumn("##left", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("##name", ImGuiTableColumnFlags_WidthFixed, 88 * ui.scale);
    ImGui::TableSetupColumn("##difficulty", ImGuiTableColumnFlags_WidthFixed, 268 * ui.scale);
    ImGui::TableSetupColumn("##laps", ImGuiTableColumnFlags_WidthFixed, 168 * ui.scale);
    ImGui::TableSetupColumn("##right", ImGuiTableColumnFlags_WidthStretch);
    for (std::size_t t = 0; t < track_count; ++t) {
        track_setting& track = tracks[t];
        ImGui::PushID(static_cast<int>(t));
        ImGui::TableNextRow();

        ImGui::TableSetColumnIndex(1);
        const std::string name = fmt::format("Track {}", t + 1);
        ImGui::AlignTextToFramePadding();
        // Right-aligns the name: with 88 units free and a 50 unit text, the cursor moves 38 to the
        // right.
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x -
                             ImGui::CalcTextSize(name.c_str()).x);
        ImGui::TextUnformatted(name.c_str());

        ImGui::TableSetColumnIndex(2);
        // Keeps the index inside difficulty_names. A stored level that is too high is only shown
        // as the highest; it stays stored until another is picked.
        const std::uint8_t level = std::min<std::uint8_t>(track.difficulty, max_track_difficulty);
        // Tests find each track's combo by its own label.
        const std::string combo = fmt::format("Difficulty##{}", t + 1);
        changed |= page_combo(
            ui, combo.c_str(), 160, difficulty_names[level], difficulty_names.size(),
            [&](std::size_t i) { return std::pair{difficulty_names[i], i == level}; },
            [&](std::size_t i) { track.difficulty = static_cast<std::uint8_t>(i); });
        ImGui::SameLine();
        help_marker_pair(ui, help.c_str(),
                         "Difficulty affects how much time is received per checkpoint. The easier settings give the "
                         "most time while the harder settings give the least time.",
                         "This does not affect drone difficulty currently.", 440);

        ImGui::TableSetColumnIndex(3);
        ImGui::SetNextItemWidth(120 * ui.scale);
        int laps = track.laps;
        const std::string field = fmt::format("Laps##{}", t + 1);
        const std::uint8_t step = 1;
        std::uint8_t value = track.laps;
        if (ImGui::InputScalar(field.c_str(), ImGuiDataType_U8, &value, &step, &step)) laps = value;
        note_item(field.c_str());
        // The range tests also catch a bad stored value nobody typed: a stored 0 becomes 1 and
        // counts as a change.
        if (laps != track.laps || track.laps < min_track_laps || track.laps > max_track_laps) {
            const std::uint8_t stored = clamp_laps(laps);
            if (stored != track.laps) {
                track.laps = stored;
                changed = true;
            }
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
    return changed;
}

}  // namespace tvl
