/*
 * Draws the player's switch, song list and buttons in the middle column of a table, and words the
 * message for a failed start. The rows keep no state: clicks go out through the callbacks in
 * music_player_rows, and a chosen song is written through its pointer.
 */
#include "ui/settings/music_player_rows.h"

#include <imgui.h>

#include "ui/settings/page_widgets.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {

std::string player_start_failure(std::string_view reason) {
    std::string text = "The game's sound engine did not start";
    if (!reason.empty()) text.append(": ").append(reason);
    return text;
}

void draw_music_player(const ui_shared& ui, const music_player_rows& rows) {
    const ImVec2 button(ui.metrics.dialog_button_size[0], ui.metrics.dialog_button_size[1]);
    // EndTable may only be called when BeginTable returned true.
    if (!ImGui::BeginTable("Player", 3)) return;
    ImGui::TableSetupColumn("##left", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("##middle", ImGuiTableColumnFlags_WidthFixed, 460 * ui.scale);
    ImGui::TableSetupColumn("##right", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(1);

    warning_text("Turning on the player will stop all in-game sounds.");
    ImGui::Dummy(ImVec2(0, ImGui::GetStyle().ItemSpacing.y * 1.5f));
    centred_row("enable", [&] {
        // The checkbox edits a copy; the player's state changes only through set_player.
        bool on = rows.enabled;
        if (page_checkbox("Enable", on)) rows.set_player(on);
    });
    if (!rows.failure.empty()) warning_text(rows.failure);

    ImGui::BeginDisabled(!rows.enabled);
    centred_row("song", [&] {
        std::uint32_t& song = *rows.song;
        // An index past the list shows entry 0, but the stored value stays until the user picks a
        // song.
        const std::size_t shown = song < rows.song_count ? song : 0;
        page_combo(
            ui, "##Song", 300, rows.song_label(shown), rows.song_count,
            [&](std::size_t i) { return std::pair{rows.song_label(i), i == shown}; },
            [&](std::size_t i) { song = static_cast<std::uint32_t>(i); });
    });
    centred_row("buttons", [&] {
        if (ImGui::Button("Play", button)) rows.play();
        note_item("Play");
        ImGui::SameLine();
        if (ImGui::Button("Stop", button)) rows.stop();
        note_item("Stop");
    });
    // Optional rows of the caller, drawn inside the disabled block so they grey out with the
    // player.
    if (rows.more_rows) rows.more_rows();
    ImGui::EndDisabled();
    ImGui::EndTable();
}

}  // namespace tvl
