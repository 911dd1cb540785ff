/*
 * Lets the player unlock cheats by code or name and choose which are enabled. The page works on
 * its own copies of the unlocked and enabled sets: load and discard fill them from the
 * configuration, toggle edits the enabled one, and apply writes them back. An unlock is the
 * exception, as it goes to the configuration at once. Typed characters pass the filter into text_,
 * which try_unlock looks up through find_cheat. Cheats are addressed by their index in
 * cheat_code_table, where the car modifiers come first.
 */
#include "ui/settings/vennix_cheats_page.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "base/config.h"
#include "base/current_game.h"
#include "ui/settings/page_widgets.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {
namespace {

// Longest text the field takes; the buffer in draw adds one more for the terminator.
constexpr std::size_t code_characters = 10;

// Returning 1 makes ImGui drop the character; otherwise the upper-case form is written back and
// accepted.
int cheat_code_filter(ImGuiInputTextCallbackData* data) {
    const char c = filter_cheat_code_char(data->EventChar);
    if (c == 0) return 1;
    data->EventChar = static_cast<ImWchar>(c);
    return 0;
}

}  // namespace

char filter_cheat_code_char(unsigned int c) {
    // Lower case is folded first, so the range test below sees only capitals: 'a' (97) minus 32 is
    // 'A' (65).
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<char>(c);
    return 0;
}

std::optional<std::uint32_t> find_cheat(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // Digits alone are matched only against codes, so a name made up only of digits could not be
    // found. Comparing text also means leading zeros do not match: "07" is not 7.
    const bool number = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    for (const cheat_code_entry& entry : cheat_code_table) {
        // An entry without a name cannot be found, not even by its code.
        if (entry.name.empty()) continue;
        if (number ? text == std::to_string(entry.code) : text == entry.name) return entry.code;
    }
    return std::nullopt;
}

vennix_cheats_page::vennix_cheats_page(ui_shared& ui, config& settings, const game_settings_services& services)
    : settings_page(ui, "Cheats"), settings_(settings), services_(services) {}

// Also serves as load, so opening the page and undoing its edits take the same path.
void vennix_cheats_page::discard() {
    unlocked_ = settings_.vennix.unlocked_cheats;
    enabled_ = settings_.vennix.enabled_cheats;
}

void vennix_cheats_page::recompute_dirty() {
    dirty_ = unlocked_ != settings_.vennix.unlocked_cheats || enabled_ != settings_.vennix.enabled_cheats;
}

void vennix_cheats_page::apply() {
    if (unlocked_ != settings_.vennix.unlocked_cheats) settings_.vennix.unlocked_cheats = unlocked_;
    if (enabled_ != settings_.vennix.enabled_cheats) settings_.vennix.enabled_cheats = enabled_;
}

// Silent unless the second game is the current one and a play_cue callback is set.
void vennix_cheats_page::play(std::int32_t cue) const {
    if (current_game == game_vennix && services_.play_cue) services_.play_cue(cue);
}

// An unknown code leaves the text in place to be corrected; a known one clears it, whether newly
// unlocked or already there.
void vennix_cheats_page::try_unlock() {
    if (text_.empty()) return;
    const std::optional<std::uint32_t> code = find_cheat(text_);
    if (!code) {
        if (current_game == game_vennix) {
            if (services_.stop_cue) services_.stop_cue(cheat_refused_cue);
            play(cheat_refused_cue);
        }
        return;
    }
    if (unlocked_.contains(*code)) {
        play(cheat_repeat_cue);
    } else {
        play(cheat_unlocked_cue);
        unlocked_.insert(*code);
        // An unlock is kept at once, without Apply.
        settings_.vennix.unlock_cheat(*code);
    }
    text_.clear();
}

// The entry is an index into cheat_code_table, not a code, and must be below its size. A locked
// cheat is ignored.
void vennix_cheats_page::toggle(std::size_t entry) {
    const std::uint32_t code = cheat_code_table[entry].code;
    if (!unlocked_.contains(code)) return;
    if (enabled_.contains(code)) {
        enabled_.erase(code);
    } else {
        // Car modifiers exclude one another: with entry 0 enabled, choosing entry 2 first erases
        // all of them, then inserts 2. General modifiers are left alone.
        if (entry < car_modifier_count)
            for (std::size_t i = 0; i < car_modifier_count; ++i) enabled_.erase(cheat_code_table[i].code);
        enabled_.insert(code);
    }
    recompute_dirty();
}

// Draws the entries from first up to, but not including, end, two to a row between stretching
// outer columns.
void vennix_cheats_page::draw_cheat_list(std::size_t first, std::size_t end, bool car_modifiers) {
    const ui_shared& ui = shared_ui();
    if (!ImGui::BeginTable("Cheats", 4)) return;
    ImGui::TableSetupColumn("##left", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("##first", ImGuiTableColumnFlags_WidthFixed, 310 * ui.scale);
    ImGui::TableSetupColumn("##second", ImGuiTableColumnFlags_WidthFixed, 310 * ui.scale);
    ImGui::TableSetupColumn("##right", ImGuiTableColumnFlags_WidthStretch);
    if (ui.fonts.mono) ImGui::PushFont(ui.fonts.mono);
    for (std::size_t i = first; i < end; ++i) {
        const cheat_code_entry& entry = cheat_code_table[i];
        if ((i - first) % 2 == 0) ImGui::TableNextRow();
        // The offset from first picks the cell: with first 5, entry 8 has offset 3, so it lands in
        // column 2 of the second row.
        ImGui::TableSetColumnIndex(1 + static_cast<int>((i - first) % 2));
        // Locked cheats with names of equal length have the same label, so the index is what keeps
        // their ids apart.
        ImGui::PushID(static_cast<int>(i));
        const bool unlocked = unlocked_.contains(entry.code);
        // A locked cheat shows one question mark per character of its name.
        const std::string label = unlocked ? fmt::format("{} - {}", entry.code, entry.name)
                                           : std::string(entry.name.size(), '?');
        ImGui::BeginDisabled(!unlocked);
        const bool active = enabled_.contains(entry.code);
        bool pressed = false;
        if (car_modifiers) {
            pressed = ImGui::RadioButton(label.c_str(), active);
        } else {
            // A throwaway copy: ImGui flips it, but the set changes only through toggle, which
            // also applies the car modifier rule.
            bool on = active;
            pressed = ImGui::Checkbox(label.c_str(), &on);
        }
        note_item(label.c_str());
        if (unlocked && ImGui::IsItemHovered()) show_tooltip(entry.description);
        ImGui::EndDisabled();
        if (pressed) toggle(i);
        ImGui::PopID();
    }
    if (ui.fonts.mono) ImGui::PopFont();
    ImGui::EndTable();
}

void vennix_cheats_page::draw() {
    const ui_shared& ui = shared_ui();

    section_heading(ui, "Overview");
    if (begin_settings_table(ui, "Header", 620)) {
        ImGui::TextWrapped("%s",
                           "Cheat codes include modifiers to your car during gameplay, replacing the selected "
                           "handling, as well as general modifiers that can affect anything.");
        ImGui::Spacing();
        warning_text("In a future update, Fast Times will be recorded for cheats, separate from the existing \"Solo\" "
                     "and \"Linked\" modes. Currently, they are not recorded.");
        ImGui::Spacing();
        ImGui::TextWrapped("%s",
                           "To unlock cheats, their code may be entered below or during a race with the number pad. "
                           "Once unlocked, they may be selected here, removing the need to enter the code during "
                           "every race.");
        ImGui::Spacing();
        ImGui::TextWrapped("%s", "During the countdown of a race, a message will appear indicating what cheats are "
                                 "enabled.");
        ImGui::EndTable();
    }

    section_heading(ui, "Unlock");
    if (begin_settings_table(ui, "UnlockTable", 465)) {
        const bool all = unlocked_.size() >= cheat_code_table.size();
        ImGui::BeginDisabled(all);
        // Grouping makes the label, field and button one item, so the hover test after EndGroup
        // covers the whole row.
        ImGui::BeginGroup();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Cheat Code");
        ImGui::SameLine();
        if (ui.fonts.mono) ImGui::PushFont(ui.fonts.mono);
        // string::copy writes no terminator; the zeroed extra element supplies it.
        char text[code_characters + 1] = {};
        text_.copy(text, code_characters);
        ImGui::SetNextItemWidth(232.5f * ui.scale);
        // Set when Enter was pressed on an earlier frame, since Enter takes the focus from the
        // field. Clearing it here makes the request last one frame.
        if (refocus_) {
            ImGui::SetKeyboardFocusHere();
            refocus_ = false;
        }
        const bool entered =
            ImGui::InputText("##Code", text, sizeof text,
                             ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCharFilter,
                             cheat_code_filter);
        // Copied back before try_unlock runs, because that reads text_ and not the buffer.
        text_ = text;
        note_item("##Code");
        if (ui.fonts.mono) ImGui::PopFont();
        ImGui::SameLine();
        const bool button = ImGui::Button("Enter");
        note_item("Enter");
        ImGui::EndGroup();
        ImGui::EndDisabled();
        if (all && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            show_tooltip("All cheats have been unlocked.");
        if (entered || button) {
            try_unlock();
            // Only Enter returns the focus, not the button, and not once everything is unlocked,
            // as the field is then disabled.
            if (entered && unlocked_.size() < cheat_code_table.size()) refocus_ = true;
        }
        ImGui::EndTable();
    }

    section_heading(ui, "Car Modifiers");
    if (begin_settings_table(ui, "CarModHeader", 620)) {
        ImGui::TextWrapped("%s", "Only one car modifier can be enabled at a time. Click again to disable it.");
        ImGui::EndTable();
    }
    // Both lists use the table name "Cheats"; the pushed ids keep ImGui from treating them as one
    // table.
    ImGui::PushID("car");
    draw_cheat_list(0, car_modifier_count, true);
    ImGui::PopID();

    section_heading(ui, "Other");
    ImGui::PushID("other");
    // Starts where the car modifiers end, so the two calls together cover the whole table without
    // overlap.
    draw_cheat_list(car_modifier_count, cheat_code_table.size(), false);
    ImGui::PopID();
}

}  // namespace tvl
