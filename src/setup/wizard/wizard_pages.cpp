/*
 * Draws four pages of the setup wizard: what each of two games needs, the version choice for the
 * second, and what becomes of its save data. Each method builds its page anew every frame and acts
 * at once on what ImGui reports as clicked. The introductions only show text, while the other two
 * change the wizard's variant or the shared import settings. Widgets are followed directly by
 * wt::note, because it records the last item drawn.
 */
#include "setup/wizard/setup_wizard_screen.h"

#include "games/vennix/players/save_data_import.h"
#include "setup/extraction_list.h"
#include "setup/game_identification.h"
#include "setup/wizard/wizard_text.h"
#include "ui/screen_id.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

#include <fmt/format.h>
#include <imgui.h>

#include <mutex>

namespace tvl {

namespace wt = wizard_text;

namespace {

constexpr std::string_view second_game_title = "Quorran Vennix";
constexpr std::string_view closing_sentence =
    "If these are all available, click \"Next\" to begin specifying their locations or \"Close\" to quit the setup "
    "process.";

// Gives a variant without a title a visible name, so the combo box is not left blank.
std::string_view variant_title(std::uint8_t variant) {
    const std::string_view title = game_title(variant);
    return title.empty() ? std::string_view("Unknown") : title;
}

}  // namespace

void setup_wizard_screen::draw_first_game_introduction() {
    const ui_shared& ui = shared();
    wt::show("For this game, \"Quorran: Ostrel\" assets are required. This includes the following files:");
    ImGui::Spacing();
    wt::show_bullet("A copy of a \"Quorran: Ostrel\" arcade hard drive:");
    ImGui::Indent();
    ImGui::Bullet();
    ImGui::SameLine();
    wt::show_in(ui.fonts.mono, "qrunos");
    // Zero spacing puts the next text right against the drive name; the space between them comes
    // from the string itself.
    ImGui::SameLine(0, 0);
    wt::show(" CHD or raw hard drive dump");
    ImGui::Unindent();
    wt::show_bullet("All four Audio ROMs:");
    ImGui::Indent();
    for (const std::string_view rom : audio_rom_names) {
        ImGui::Bullet();
        ImGui::SameLine();
        wt::show_in(ui.fonts.mono, rom);
    }
    ImGui::Unindent();
    ImGui::Spacing();
    // The pieces join without a gap unless marked spaced, so the opening bracket and the quoted
    // drive name form one word and cannot be split at a line end. The last piece is spaced because
    // the one before it ends without a blank.
    wt::show_flowing({
        {"Optionally, a copy of the original \"Quorran\" hard drive ("},
        {"\"qrun\"", ui.fonts.mono},
        {" CHD or raw hard drive dump)"},
        {"adds the white color option to the original 8 cars.", nullptr, true},
    });
    ImGui::Spacing();
    wt::show(closing_sentence);
}

void setup_wizard_screen::draw_second_game_introduction() {
    const ui_shared& ui = shared();
    wt::show(fmt::format("For this game, \"{}\" assets are required. The following are supported:", second_game_title));
    struct edition {
        std::uint8_t variant;
        const char* drive;
    };
    // Each supported edition pairs its variant, which supplies the title, with the drive name to
    // show in the mono font.
    for (const edition& e : {edition{variant_kestine, "qrunvxk"}, edition{variant_halvern, "qrunvxh"}}) {
        ImGui::Spacing();
        wt::show_bullet(fmt::format("\"{}\" arcade hard drive", game_title(e.variant)));
        ImGui::Indent();
        wt::show("(");
        ImGui::SameLine(0, 0);
        wt::show_in(ui.fonts.mono, e.drive);
        ImGui::SameLine(0, 0);
        wt::show(" CHD or raw hard drive dump)");
        ImGui::Unindent();
    }
    ImGui::Spacing();
    wt::show(fmt::format("Note: The original \"{}\" is not currently supported.", second_game_title));
    ImGui::Spacing();
    wt::show_flowing({
        {"Optionally, if a MAME CHD is provided, a MAME delta CHD ("},
        {".dif", ui.fonts.mono},
        {" file) allows player profiles, wisp"},
        {"drivers, and fast times to be imported.", nullptr, true},
    });
    ImGui::Spacing();
    wt::show(
        "Player profiles, wisp drivers, and fast times may still be imported through the base CHD or the raw hard "
        "drive dump of the game.");
    ImGui::Spacing();
    wt::show(closing_sentence);
}

void setup_wizard_screen::draw_version_choice() {
    wt::show(fmt::format("Select the version of \"{}\" that will be provided:", second_game_title));
    // Zero means nothing was chosen yet. The default is applied before the combo box reads
    // variant_, so the first frame goes through the same path as a later choice.
    if (variant_ == 0) {
        choose_variant(variant_kestine);
    }
    // A click is only remembered here and applied after the list is drawn, so every option is
    // compared with the same variant_.
    std::uint8_t chosen = variant_;
    const std::string preview(variant_title(variant_));
    // The "##" prefix gives the widget an ID without a visible label. EndCombo may be called only
    // when BeginCombo returned true.
    if (ImGui::BeginCombo("##Variant", preview.c_str())) {
        for (const std::uint8_t option : {variant_kestine, variant_halvern}) {
            const std::string title(variant_title(option));
            if (ImGui::Selectable(title.c_str(), variant_ == option)) chosen = option;
            wt::note(title);
        }
        ImGui::EndCombo();
    }
    wt::note("##Variant");
    // Another version discards every chosen file and its checks.
    if (chosen != variant_) {
        choose_variant(chosen);
    }
}

void setup_wizard_screen::draw_save_data_choice() {
    const ui_shared& ui = shared();
    wt::show(
        "Player profiles, Wisp Drivers, and Fast Times may be imported. Please select the option you would like to "
        "proceed with.");
    wt::show("Note that save data can be imported again or reset later from this game's \"Game Settings\" menu.");

    // Held until the method returns, so the flags, the counts and the records shown belong to one
    // state of the import for any code that takes the same lock.
    std::lock_guard import_lock(import_.lock);
    if (ImGui::RadioButton("Import data", !import_.factory_reset)) import_.factory_reset = false;
    wt::note("Import data");
    if (ImGui::RadioButton("Start from scratch (\"Factory Reset\")", import_.factory_reset)) import_.factory_reset = true;
    wt::note("Start from scratch (\"Factory Reset\")");

    // Read after the radio buttons, so a click on either one already takes effect on the widgets
    // below in this frame.
    const bool reset = import_.factory_reset;
    ImGui::BeginDisabled(reset);
    if (ui_button("Select Profiles")) ui.push(app_command_code::open_screen, to_byte(screen_id::save_data));
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    // With 3 of 8 profiles kept this shows "3/8", and during a factory reset "0/8"; the kept count
    // itself is untouched.
    wt::show(fmt::format("Profiles: {:d}/{:d}", reset ? std::uint64_t{0} : import_.profiles.kept_count,
                         import_.profiles.records.size()));
    // The checkbox works on a copy that a reset forces to false. If import_scores is true and a
    // reset is selected, the box looks unticked, but being disabled it reports no click and
    // nothing is written back. Choosing "Import data" again therefore brings the tick back. The
    // ghost option below works the same way.
    bool retain_times = import_.import_scores && !reset;
    if (ImGui::Checkbox("Retain Fast Times", &retain_times)) import_.import_scores = retain_times;
    wt::note("Retain Fast Times");
    bool retain_ghosts = import_.ghost_option && !reset;
    if (ImGui::Checkbox("Retain Wisp Drivers (Ghosts)", &retain_ghosts)) import_.ghost_option = retain_ghosts;
    wt::note("Retain Wisp Drivers (Ghosts)");
    // Must be reached whether or not `reset` was true, since BeginDisabled pushes its state either
    // way.
    ImGui::EndDisabled();

    ImGui::Dummy(ImVec2(0, 2 * ImGui::GetStyle().ItemSpacing.y));
    wt::show("When finished, click \"Next\" to proceed.");
}

}  // namespace tvl
