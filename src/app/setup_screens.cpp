/*
 * Connects the two setup wizards to the launcher and writes their results back to the asset
 * locator. One factory serves both screens: each time it is called it assembles the wizard's
 * services from the wiring, with a callback that records a finished setup.
 */
#include "app/setup_screens.h"

#include <filesystem>
#include <memory>
#include <optional>

#include "app/app_context.h"
#include "base/config.h"
#include "base/user_folders.h"
#include "app/window_manager.h"
#include "app/worker_pool.h"
#include "setup/wizard/file_dialog.h"
#include "setup/wizard/setup_wizard_screen.h"
#include "ui/ui_context.h"

namespace tvl {

void record_installed_game(asset_locator& locator, const installed_game& game) {
    // Bits are added and never cleared, so slots found earlier stay available.
    locator.found_slot_mask |= game.slot_bits;
    if (game.game == 1) {
        locator.first_game_folder_variant = game.variant;
    } else if (game.game == 2) {
        locator.second_game_folder_variant = game.variant;
    }
}

ui_context::screen_factory make_setup_screen_factory(const setup_screen_wiring& wiring) {
    // Shared pointers let copies of the factory, such as the two registered below, use the same
    // dialog service and the same resolved folder.
    auto dialogs = std::make_shared<sdl_file_dialog_service>(wiring.window);
    auto asset_folder = std::make_shared<std::optional<std::filesystem::path>>();
    // The wiring is captured by value, but its settings and locator members are references, so the
    // copy still needs the originals alive.
    return [wiring, dialogs, asset_folder](ui_context& ui, screen_id id) -> std::unique_ptr<ui_screen> {
        if (!*asset_folder) *asset_folder = resolve_user_folder("XDG_DATA_HOME", data_folder_fallback);
        asset_locator& locator = wiring.locator;
        wizard_services services{
            wiring.executor,
            wiring.settings,
            *dialogs,
            **asset_folder,
            wiring.save_folder,
            [&locator](const installed_game& game) { record_installed_game(locator, game); },
            {},
            {},
        };
        // Any id other than the first game's builds the second game's wizard.
        const std::uint8_t game = id == screen_id::setup_first_game ? 1 : 2;
        return std::make_unique<setup_wizard_screen>(ui.shared(), game, std::move(services), ui.save_import());
    };
}

// The window pointer and executor are taken here once, so the window and the pool must already
// exist.
void register_setup_screens(app_context& context) {
    auto factory = make_setup_screen_factory(
        {context.windows->window(), context.pool->executor(), context.settings(), context.save_folder, context.locator});
    context.ui->set_screen_factory(screen_id::setup_first_game, factory);
    context.ui->set_screen_factory(screen_id::setup_second_game, factory);
}

}  // namespace tvl
