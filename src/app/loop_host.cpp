/*
 * Carries the launcher's commands to the running game and the input manager, and answers its
 * questions about the race and the available games.
 */
#include "app/loop_host.h"

#include "app/asset_locator.h"
#include "base/current_game.h"
#include "input/input_manager.h"
#include "runtime/game_session.h"
#include "runtime/race_globals.h"

namespace tvl {

void loop_host::abort_race() { tvl::abort_race(current_game.load()); }

bool loop_host::race_running() const {
    // One load serves both comparisons, so they judge the same game.
    const std::uint8_t game = current_game.load();
    return (game == game_ostrel || game == game_vennix) && race_globals.game_mode.load() == game_mode_race;
}

void loop_host::set_ui_navigation(bool on) { input_.set_input_mode(on ? 1 : 0); }

std::uint32_t loop_host::game_availability() const {
    return locator_.found_slot_mask & (first_game_ready | second_game_ready_mask);
}

}  // namespace tvl
