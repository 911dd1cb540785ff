/*
 * Owns the hook objects of both games and lends the runtime plain pointers to them, from the end
 * of construction until destruction begins.
 */
#include "app/game_hook_tables.h"

#include "base/current_game.h"
#include "games/ostrel/ostrel_game_hooks.h"
#include "games/vennix/vennix_game_hooks.h"
#include "runtime/game_hooks.h"

namespace tvl {

game_hook_tables::game_hook_tables(std::mutex& game_mutex, const sound_bank_loader* banks, config* settings,
                                   input_manager* input, overlay_draw_list* overlay, scene_services* scene,
                                   async_asset_loader* uploads, std::function<bool()> ninth_colour)
    : ostrel_(std::make_unique<ostrel_game_hooks>(&game_mutex, settings, input,
                                                  ostrel_asset_links{scene, uploads, std::move(ninth_colour)})),
      vennix_(std::make_unique<vennix_game_hooks>(&game_mutex, banks, settings, input, overlay, scene, uploads)) {
    register_game_hooks(game_ostrel, ostrel_.get());
    register_game_hooks(game_vennix, vennix_.get());
}

// The pointers are withdrawn in the body because the members are destroyed after it; the runtime
// would otherwise hold pointers to freed hooks for a moment.
game_hook_tables::~game_hook_tables() {
    register_game_hooks(game_ostrel, nullptr);
    register_game_hooks(game_vennix, nullptr);
}

}  // namespace tvl
