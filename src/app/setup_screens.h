#pragma once

namespace tvl {

class app_context;
struct asset_locator;
struct installed_game;

// Gives the launcher its two setup wizards, built over the program's worker
// pool, settings, window (the file dialogs' parent) and save folder. Call
// once the UI context exists.
void register_setup_screens(app_context& context);

// Records a finished setup in the locator, so the launcher offers the game
// without a restart.
void record_installed_game(asset_locator& locator, const installed_game& game);

}  // namespace tvl
