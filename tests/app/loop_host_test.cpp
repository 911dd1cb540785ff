// The main loop's side of the launcher's commands, as the pause menu reads it.
#include "app/loop_host.h"

#include <gtest/gtest.h>

#include <mutex>

#include "app/asset_locator.h"
#include "base/current_game.h"
#include "input/input_manager.h"
#include "runtime/race_globals.h"

namespace tvl {
namespace {

TEST(loop_host, a_race_runs_while_a_game_is_in_its_race_state) {
    std::mutex game_mutex;
    joystick_profile_map joysticks;
    gamepad_profile_map gamepads;
    keyboard_profile keyboard;
    input_manager input({joysticks, gamepads, keyboard}, game_mutex);
    const asset_locator locator{};
    const loop_host host(input, locator, game_launcher);
    struct moment {
        std::uint8_t game;
        std::uint16_t mode;
        bool racing;
    };
    // The pause menu offers "Back" and "Quit Race" only in a race: elsewhere
    // its last button quits the program.
    for (const moment& m : {moment{game_ostrel, game_mode_race, true}, moment{game_vennix, game_mode_race, true},
                            moment{game_ostrel, game_mode_attract, false}, moment{game_vennix, game_mode_race_end, false},
                            moment{game_launcher, game_mode_race, false}}) {
        current_game = m.game;
        race_globals.game_mode = m.mode;
        EXPECT_EQ(host.race_running(), m.racing) << "game " << int(m.game) << ", mode " << m.mode;
    }
    current_game = game_launcher;
    race_globals.game_mode = game_mode_attract;
}

}  // namespace
}  // namespace tvl
