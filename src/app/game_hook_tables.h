#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace tvl {

class async_asset_loader;
class config;
class input_manager;
class ostrel_game_hooks;
class overlay_draw_list;
class scene_services;
class sound_bank_loader;
class vennix_game_hooks;

// Both games' hook tables, registered with the runtime for as long as this
// lives. Built with the application context once the audio system exists;
// destroyed after the simulation thread has been joined.
class game_hook_tables {
public:
    // `scene` and `uploads` are what the first game's folder loading works
    // with; `ninth_colour` tells whether its data hold the drone models.
    game_hook_tables(std::mutex& game_mutex, const sound_bank_loader* banks, config* settings = nullptr,
                     input_manager* input = nullptr, overlay_draw_list* overlay = nullptr,
                     scene_services* scene = nullptr, async_asset_loader* uploads = nullptr,
                     std::function<bool()> ninth_colour = {});
    ~game_hook_tables();
    game_hook_tables(const game_hook_tables&) = delete;
    game_hook_tables& operator=(const game_hook_tables&) = delete;

    ostrel_game_hooks& ostrel() { return *ostrel_; }
    vennix_game_hooks& vennix() { return *vennix_; }

private:
    std::unique_ptr<ostrel_game_hooks> ostrel_;
    std::unique_ptr<vennix_game_hooks> vennix_;
};

}  // namespace tvl
