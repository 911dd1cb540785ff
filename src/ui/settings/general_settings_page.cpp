/*
 * Edits the general options on a pending copy and writes them to the configuration only on Apply.
 * The copy is read from the configuration by discard, changed by the widgets in draw, and compared
 * with the configuration to set the dirty flag. Applying takes two steps in fixed order: apply
 * stores the values and remembers the old audio language, then after_apply tries to load the
 * speech, takes the language back on failure, and passes the outcome to the running game.
 */
#include "ui/settings/general_settings_page.h"

#include <fmt/format.h>
#include <imgui.h>

#include "base/config.h"
#include "runtime/running_game_settings.h"
#include "ui/icon_codes.h"
#include "ui/settings/page_widgets.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

namespace tvl {
namespace {

// The values fill the block by position, so they must follow the order in which block declares its
// fields. Swapping the two flags or the two languages would still compile and mix them up.
general_settings_page::block read_block(const config& c) {
    return {c.metric, c.explorer_mode, c.language, c.audio_language, c.user_interface_theme};
}

}  // namespace

general_settings_page::general_settings_page(ui_shared& ui, config& settings,
                                             std::function<std::string(std::uint8_t)> audio_language_applied)
    : settings_page(ui, "General"), settings_(settings), audio_language_applied_(std::move(audio_language_applied)) {}

// The first test catches an unset override and stored values without a choice, such as 7.
// Otherwise the list is searched by value because its order differs from the ids: theme 0 is
// "Generic", the last entry.
std::string_view general_settings_page::theme_preview(const std::optional<std::uint8_t>& theme) {
    if (!theme || *theme > 2) return "Dynamic";
    for (const theme_choice& c : theme_choices)
        if (c.theme == theme) return c.name;
    return "Dynamic";
}

std::string_view general_settings_page::language_name(std::uint8_t id) {
    return id < language_names.size() ? language_names[id] : language_names[0];
}

void general_settings_page::discard() { pending_ = read_block(settings_); }

// Compares whole blocks instead of noting that something was touched, so setting an option back to
// its stored value makes the page clean again.
void general_settings_page::recompute_dirty() { dirty_ = !(pending_ == read_block(settings_)); }

void general_settings_page::apply() {
    settings_.user_interface_theme = pending_.theme;
    settings_.metric = pending_.metric;
    settings_.explorer_mode = pending_.explorer_mode;
    settings_.language = pending_.language;
    // Must be read before the next line overwrites it, as after_apply needs the old language both
    // for its message and for going back.
    previous_audio_language_ = settings_.audio_language;
    settings_.audio_language = pending_.audio_language;
}

// Relies on apply having just stored the new values. The error of an earlier try is cleared first,
// so a successful Apply also removes the warning.
void general_settings_page::after_apply() {
    audio_language_error_.clear();
    if (audio_language_applied_) {
        const std::string error = audio_language_applied_(settings_.audio_language);
        if (!error.empty()) {
            // The speech in effect plays on, and the settings keep its
            // language: the choice stays pending for another try.
            audio_language_error_ = fmt::format("The {} speech could not be loaded ({}). {} speech plays on.",
                                                language_name(settings_.audio_language), error,
                                                language_name(previous_audio_language_));
            settings_.audio_language = previous_audio_language_;
        }
    }
    // Comes after the possible step back above, so the running game is told the audio language
    // really in effect and not the one that failed to load.
    set_running_units_and_languages(settings_.metric, settings_.language, settings_.audio_language);
}

// Each widget edits pending_ directly and reports a change. The results are gathered with |=,
// which does not short-circuit, so every widget is still drawn after one of them has changed.
void general_settings_page::draw() {
    const ui_shared& ui = shared_ui();
    // Keeps the icon's text alive for the whole function, since the help markers receive only a
    // pointer into it.
    const std::string help = utf8_of(icon_help);
    bool changed = false;

    section_heading(ui, "Language and Units");
    if (begin_settings_table(ui, "Language and Units", 410)) {
        changed |= page_checkbox("Metric", pending_.metric);
        next_settings_row();
        changed |= page_combo(ui, "Text Language", 200, language_name(pending_.language), language_names.size(),
                              [&](std::size_t i) { return std::pair{language_names[i], i == pending_.language}; },
                              [&](std::size_t i) { pending_.language = static_cast<std::uint8_t>(i); });
        help_marker(ui, help.c_str(),
                    "In-game language. Only affects text and graphics used in the game. French, German, Italian, "
                    "and Spanish will fallback to English when playing Quorran: Ostrel.",
                    440);
        next_settings_row();
        // Japanese speech does not exist: the list leaves it out, though a
        // configuration holding it still shows it as the preview.
        static constexpr std::size_t audio_choices[] = {0, 1, 2, 3, 5};
        changed |= page_combo(
            ui, "Audio Language", 200, language_name(pending_.audio_language), std::size(audio_choices),
            [&](std::size_t i) {
                // The list index is not the language id here: index 4 stands for id 5, Spanish.
                // Both the selected mark and the stored value must go through audio_choices.
                return std::pair{language_names[audio_choices[i]], audio_choices[i] == pending_.audio_language};
            },
            [&](std::size_t i) { pending_.audio_language = static_cast<std::uint8_t>(audio_choices[i]); });
        help_marker(ui, help.c_str(),
                    "Audio language set for Quorran Vennix only. English is the only audio language supported in "
                    "Quorran: Ostrel.",
                    440);
        if (!audio_language_error_.empty()) {
            next_settings_row();
            warning_text(audio_language_error_);
        }
        ImGui::EndTable();
    }

    section_heading(ui, "Gameplay");
    if (begin_settings_table(ui, "Gameplay", 410)) {
        changed |= page_checkbox("Explorer Mode (when Drones are disabled)", pending_.explorer_mode);
        help_marker_pair(ui, help.c_str(),
                         "When drones are turned off during car selection, enabling this will enable \"Explorer "
                         "Mode\". This option disables the countdown and sets unlimited laps.",
                         "This feature will be enhanced in the future.", 440);
        ImGui::EndTable();
    }

    section_heading(ui, "Design");
    if (begin_settings_table(ui, "Design", 410)) {
        // The comparison is between optionals, so an unset override marks "Dynamic" as selected,
        // and picking "Dynamic" clears the override.
        changed |= page_combo(
            ui, "UI Theme", 200, theme_preview(pending_.theme), theme_choices.size(),
            [&](std::size_t i) { return std::pair{theme_choices[i].name, theme_choices[i].theme == pending_.theme}; },
            [&](std::size_t i) { pending_.theme = theme_choices[i].theme; });
        help_marker(ui, help.c_str(),
                    "Tarvolt's UI theme can be overridden with a predefined theme that will apply to all games and "
                    "the main menu. Setting it to \"Dynamic\" will allow it to change to match each game.",
                    440);
        ImGui::EndTable();
    }
    // Runs once after all tables, when pending_ holds every edit of this frame.
    if (changed) recompute_dirty();
}

}  // namespace tvl
