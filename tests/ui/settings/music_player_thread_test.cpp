// The first game's music player started from the launcher runs the game's
// sound engine (its thread) only while the player is on.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "audio/audio_system.h"
#include "audio/ostrel/sound_senders.h"
#include "base/current_game.h"
#include "settings_pages_fixture.h"
#include "ui/settings/ostrel_music_page.h"
#include "ui/ui_context.h"

namespace tvl {
namespace {

using test::settings_rig;

TEST(music_player_thread, the_launchers_player_starts_the_first_games_engine_and_stops_it_again) {
    current_game = game_launcher;
    settings_rig rig;
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
    audio_system audio({});
    std::atomic<int> starts{0};
    audio.set_engine_body(game_ostrel, [&starts](audio_engine_handle& h) {
        ++starts;
        h.ready.store(true);
        while (h.running.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    rig.h.ui->game_services().audio = &audio;
    rig.open(screen_id::first_game_settings);
    rig.open_tab("Music Player");

    rig.click("Enable");
    EXPECT_TRUE(audio.engine_running(game_ostrel));
    EXPECT_EQ(starts.load(), 1);
    EXPECT_EQ(game_sound_enabled.load(), 0);

    rig.click("Enable");
    EXPECT_FALSE(audio.engine_running(game_ostrel));
    EXPECT_EQ(game_sound_enabled.load(), 1);

    // Closing the window with the player on stops the engine too.
    rig.click("Enable");
    EXPECT_TRUE(audio.engine_running(game_ostrel));
    while (rig.h.ui->close_top_screen()) {
    }
    rig.frame();
    EXPECT_FALSE(audio.engine_running(game_ostrel));
    EXPECT_EQ(game_sound_enabled.load(), 1);
    EXPECT_EQ(starts.load(), 2);
    rig.h.ui->game_services().audio = nullptr;
}

}  // namespace
}  // namespace tvl
