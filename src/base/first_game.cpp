/*
 * Settles what runs at startup: choose_first_game picks the requested game or the launcher, and
 * refused_start_text then compares that pick with the request to explain a refusal.
 */
#include "base/first_game.h"

#include "base/config.h"
#include "base/current_game.h"
#include "base/entry_exists.h"
#include "base/settings_values.h"

namespace tvl {

bool settings_entry_exists(const std::filesystem::path& path) { return entry_exists(path); }

std::uint8_t choose_first_game(bool settings_existed, std::uint8_t start_mode, const config& settings) {
    if (!settings_existed) return game_launcher;
    if (start_mode == game_ostrel && settings.setup_complete_qor) return game_ostrel;
    if (start_mode == game_vennix && settings.setup_complete_qrunvx) return game_vennix;
    return game_launcher;
}

std::string refused_start_text(std::uint8_t start_mode, std::uint8_t first_game) {
    // A message needs both a requested game and the launcher as the outcome: start mode 2 with
    // first game 0 names "--vennix", while 2 with 2 gives an empty text.
    if (first_game != game_launcher || (start_mode != game_ostrel && start_mode != game_vennix)) return {};
    const std::string title = start_mode == game_ostrel ? "Quorran: Ostrel" : "Quorran Vennix";
    const std::string option = start_mode == game_ostrel ? "--qor" : "--vennix";
    return "\"" + title + "\" cannot start yet (" + option + "): its setup is not complete. Choose \"Setup\" in its " +
           "column of the main menu to set it up from your copy of the arcade drive.";
}

}  // namespace tvl
