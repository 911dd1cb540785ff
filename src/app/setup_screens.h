#pragma once

#include <filesystem>

#include <boost/asio/thread_pool.hpp>

#include "ui/ui_context.h"

struct SDL_Window;

namespace tvl {

class app_context;
class config;
struct asset_locator;
struct installed_game;

// What the setup wizards are built over. Everything referenced outlives the
// wizards.
struct setup_screen_wiring {
    SDL_Window* window = nullptr;  // the file dialogs' parent; may be null
    boost::asio::thread_pool::executor_type executor;
    config& settings;
    std::filesystem::path save_folder;
    asset_locator& locator;  // finished setups are recorded here
};

// The factory of both setup wizards: SDL's file dialogs, the data folder
// under XDG_DATA_HOME (worked out when the first wizard opens and kept).
ui_context::screen_factory make_setup_screen_factory(const setup_screen_wiring& wiring);

// Gives the launcher its two setup wizards, built over the program's worker
// pool, settings, window (the file dialogs' parent) and save folder. Call
// once the UI context exists.
void register_setup_screens(app_context& context);

// Records a finished setup in the locator, so the launcher offers the game
// without a restart.
void record_installed_game(asset_locator& locator, const installed_game& game);

}  // namespace tvl
