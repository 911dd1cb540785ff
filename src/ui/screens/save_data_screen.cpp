/*
 * Draws a table of player profiles over a dimmed backdrop and lets the user choose which ones to
 * keep. The constructor copies the records out of the import state under its lock, and sorting
 * reorders only that copy. The keep flags are read and written in the import state itself, under
 * the same lock, and are found by player number because table rows and store entries need not
 * share an order. Each frame draw() sets up the window and its Save button and calls draw_table()
 * for the content between them.
 */
#include "ui/screens/save_data_screen.h"

#include <algorithm>
#include <array>
#include <mutex>

#include <fmt/format.h>
#include <imgui.h>

#include "games/vennix/players/save_data_import.h"
#include "ui/environment_locale.h"
#include "ui/screens/profile_table.h"
#include "ui/ui_shared.h"
#include "ui/ui_theme.h"
#include "ui/widgets.h"

namespace tvl {
namespace {

constexpr int column_count = 6;

void note(const std::string& label) { note_item(label.c_str()); }

// Aligning to the frame padding puts plain text on the same baseline as the Keep checkbox in its
// row.
void cell_text(const std::string& text) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text.c_str());
    note(text);
}

}  // namespace

// The records are copied while the lock is held, so the copy is of one moment. Records added to
// the import state later do not appear on a screen that is already open.
save_data_screen::save_data_screen(ui_shared& shared, save_data_import& import)
    : ui_screen(shared, screen_id::save_data), import_(import), locale_(environment_locale()) {
    std::lock_guard lock(import_.lock);
    records_ = import_.profiles.records;
}

void save_data_screen::draw(const ui_viewport& viewport) {
    if (!draw_backdrop(viewport)) return;
    // Where the window's title and Save would leave its table no room, it
    // shrinks as a whole until they fit.
    constexpr std::array<const char*, 1> actions = {"Save"};
    const framed_window_parts parts{ImVec2(1280, 768), {}, actions, 1};
    // This comes before ui.scale and the style are read below, so the sizes worked out there are
    // made while it is in force, and it stays so until draw() returns.
    const scaled_drawing shrunk(shared(), fit_framed_window(shared(), viewport.size, parts));
    const ui_shared& ui = shared();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetNextWindowPos(viewport.centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // At a scale of 1 a 1920x1080 viewport gives a 1280x768 window, while a 1024x700 one gives
    // 1024x700.
    ImGui::SetNextWindowSize(ImVec2(std::min(viewport.size.x, 1280 * ui.scale), std::min(viewport.size.y, 768 * ui.scale)));
    // Begin draws the title in the font current at that moment, so bold is pushed before it and
    // body after it. The pops mirror this: body before End, bold after it, since ImGui expects a
    // window's font stack to balance inside that window.
    ImGui::PushFont(ui.fonts.bold);
    const bool open = ImGui::Begin("Save Data", nullptr,
                                   ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                       ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                                       ImGuiWindowFlags_NoSavedSettings);
    ImGui::PushFont(ui.fonts.body);
    if (open) {
        // Height kept free below the table for the separator and the button row. With an item
        // spacing of 4, a separator padding of 3 and a frame height with spacing of 23 it is 8 + 3
        // + 23 = 34, and the negative child height tells ImGui to stop that far above the bottom.
        const float bottom = 2 * style.ItemSpacing.y + style.SeparatorTextPadding.y + ImGui::GetFrameHeightWithSpacing();
        if (ImGui::BeginChild("ProfileTable", ImVec2(0, -bottom), ImGuiChildFlags_AlwaysUseWindowPadding,
                              ImGuiWindowFlags_NavFlattened | ImGuiWindowFlags_HorizontalScrollbar)) {
            ImGui::PushTextWrapPos(ImGui::GetWindowWidth() - 2 * style.ScrollbarSize - 2 * style.ItemSpacing.x);
            draw_table();
            ImGui::PopTextWrapPos();
        }
        // EndChild is due whatever BeginChild returned, unlike EndTable, which may only follow a
        // BeginTable that returned true.
        ImGui::EndChild();
        ImGui::Separator();

        const theme_table& theme = theme_colours(ui.theme);
        const ImVec2 button(ui.metrics.action_button_size[0], ui.metrics.action_button_size[1]);
        // Without cell padding the middle column is just as wide as the button, and the two
        // stretch columns share the rest equally, which centres it: 1000 units and a 200 wide
        // button leave 400 on each side.
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0, 0));
        ImGui::PushStyleColor(ImGuiCol_Button, colour_of(theme, theme_colour::tab));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour_of(theme, theme_colour::tab_hovered));
        if (ImGui::BeginTable("Actions", 3)) {
            ImGui::TableSetupColumn("##l", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("##m", ImGuiTableColumnFlags_WidthFixed, button.x);
            ImGui::TableSetupColumn("##r", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(1);
            // Nothing is stored here, as each checkbox has already written its flag; the button
            // only asks for this screen to be closed.
            if (ui_button("Save", button)) ui.push(app_command_code::close_screen, to_byte(screen_id::save_data));
            ImGui::EndTable();
        }
        ImGui::PopStyleColor(2);
        ImGui::PopStyleVar();
    }
    ImGui::PopFont();
    ImGui::End();
    ImGui::PopFont();
}

void save_data_screen::draw_table() {
    const ui_shared& ui = shared();
    // Held until the function returns, so an index found in the store still fits keep_flags when
    // the flag is read and written further down.
    std::lock_guard lock(import_.lock);
    profile_store& store = import_.profiles;

    if (ui_button("Select All")) store.set_keep_all(true);
    ImGui::SameLine();
    if (ui_button("Deselect All")) store.set_keep_all(false);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    // Built after both buttons, so kept_count is read as a click in this frame left it. The L
    // format groups digits by the locale, such as 12,345 in US English.
    const std::string counts =
        fmt::format(locale_, "Profile count: {:L}  Selected: {:L}", records_.size(), store.kept_count);
    ImGui::TextUnformatted(counts.c_str());
    note(counts);

    constexpr ImGuiTableFlags flags = ImGuiTableFlags_Sortable | ImGuiTableFlags_NoSavedSettings |
                                      ImGuiTableFlags_Borders | ImGuiTableFlags_SizingStretchProp |
                                      ImGuiTableFlags_ScrollY;
    if (!ImGui::BeginTable("PlayerProfiles", column_count, flags)) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    // The last argument of each column is the id that returns as ColumnUserID when sorting, so
    // these ids must agree with what profile_sort_less expects.
    ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_None, 0.0f, 0);
    ImGui::TableSetupColumn("Pin", ImGuiTableColumnFlags_None, 0.0f, 1);
    ImGui::TableSetupColumn("Last Used", ImGuiTableColumnFlags_DefaultSort | ImGuiTableColumnFlags_PreferSortDescending,
                            0.0f, 2);
    ImGui::TableSetupColumn("Mileage", ImGuiTableColumnFlags_None, 0.0f, 3);
    ImGui::TableSetupColumn("Total Races", ImGuiTableColumnFlags_None, 0.0f, 4);
    // The id 0 repeats that of Name, but NoSort keeps this column out of the sort specs.
    ImGui::TableSetupColumn("Keep", ImGuiTableColumnFlags_NoSort, 0.0f, 0);
    ImGui::PushFont(ui.fonts.body);
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    for (int column = 0; column < column_count; ++column) {
        if (!ImGui::TableSetColumnIndex(column)) continue;
        const char* name = ImGui::TableGetColumnName(column);
        ImGui::TableHeader(name);
        note(std::string("header:") + name);
    }
    ImGui::PopFont();

    // ImGui marks the specs dirty at first and whenever the user changes the sorting. records_
    // keeps its order between frames, so sorting is needed only then, and clearing the flag stops
    // it from running every frame.
    if (ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs(); specs != nullptr && specs->SpecsDirty) {
        if (records_.size() > 1) {
            std::vector<profile_sort_key> keys;
            for (int i = 0; i < specs->SpecsCount; ++i) {
                const ImGuiTableColumnSortSpecs& spec = specs->Specs[i];
                keys.push_back({spec.ColumnUserID, spec.SortDirection == ImGuiSortDirection_Descending});
            }
            std::sort(records_.begin(), records_.end(), [&](const player_record& a, const player_record& b) {
                return profile_sort_less(a, b, keys);
            });
        }
        specs->SpecsDirty = false;
    }

    // Only rows in view are submitted, so a long list costs little per frame. The clipper works
    // from one row height, so rows must stay equally tall.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(records_.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const player_record& record = records_[static_cast<std::size_t>(i)];
            const player_number number = record.number();
            // The id comes from the player number and not the row, so a checkbox keeps its
            // identity when sorting moves it. Some id is needed because the rows share the label
            // "Keep".
            ImGui::PushID(static_cast<int>(static_cast<std::uint32_t>(player_number_hash{}(number))));
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            cell_text(profile_name(record));
            ImGui::TableSetColumnIndex(1);
            ImGui::PushFont(ui.fonts.mono);
            cell_text(profile_number(record));
            ImGui::PopFont();
            ImGui::TableSetColumnIndex(2);
            cell_text(last_used_text(record.last_used(), locale_));
            ImGui::TableSetColumnIndex(3);
            cell_text(fmt::format(locale_, "{:L}", record.mileage()));
            ImGui::TableSetColumnIndex(4);
            cell_text(fmt::format(locale_, "{:L}", record.races()));
            ImGui::TableSetColumnIndex(5);
            // Row i is a position in the sorted copy; the flag's index must come from the store.
            // The profile in row 0 may well be entry 7 there.
            const auto index = store.find(number);
            const bool known = index && *index < store.keep_flags.size();
            bool keep = known && store.keep_flags[*index];
            // Checkbox stands before the test of known so that it is drawn in either case. For a
            // number the store lacks it shows unticked and a click changes nothing.
            if (ImGui::Checkbox("Keep", &keep) && known) {
                store.keep_flags[*index] = keep;
                store.recount();
            }
            note("Keep:" + profile_number(record));
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
}

}  // namespace tvl
