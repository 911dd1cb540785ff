#include "app/loop_host.h"

#include "app/asset_locator.h"
#include "base/current_game.h"
#include "input/input_manager.h"
#include "runtime/game_session.h"

namespace tvl {

void loop_host::abort_race() { tvl::abort_race(current_game.load()); }

void loop_host::set_ui_navigation(bool on) { input_.set_input_mode(on ? 1 : 0); }

std::uint32_t loop_host::game_availability() const {
    return locator_.found_slot_mask & (first_game_ready | second_game_ready_mask);
}

}  // namespace tvl
