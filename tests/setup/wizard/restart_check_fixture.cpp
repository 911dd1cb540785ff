/*
 * Plays a program start on the given settings file. The settings are loaded first, the
 * availability check then works on them and the locator, and the loop host is built last, so its
 * bits reflect the checked settings.
 */
#include "restart_check.h"

#include "app/asset_locator.h"
#include "base/config.h"
#include "app/loop_host.h"
#include "app/startup_asset_checks.h"
#include "input/input_manager.h"

#include <mutex>

namespace tvl::test {

restart_outcome restart_with(const std::filesystem::path& settings_file) {
    config settings(false, settings_file);
    asset_locator locator{&settings};
    check_game_availability(settings, locator);
    std::mutex game_mutex;
    input_manager input({settings.joystick_profiles, settings.gamepad_profiles, settings.keyboard_profile}, game_mutex);
    const loop_host host(input, locator, 0);
    return {settings.asset_folder, settings.setup_complete_qor, settings.setup_complete_qrunvx,
            settings.vennix.variant, host.game_availability()};
}

}  // namespace tvl::test
