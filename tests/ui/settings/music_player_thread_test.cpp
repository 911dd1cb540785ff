// The first game's music player started from the launcher runs the game's
// sound engine (its thread) only while the player is on.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "audio/audio_system.h"
#include "audio/ostrel/sound_senders.h"
#include "base/current_game.h"
#include "settings_pages_fixture.h"
#include "ui/settings/ostrel_music_page.h"
#include "ui/settings/vennix_music_page.h"
#include "fixtures/byte_writer.h"
#include "fixtures/synthetic_sound_banks.h"
#include "games/vennix/sound/sound_system_bridge.h"
#include "ui/ui_context.h"

namespace tvl {
namespace {

using test::settings_rig;

// An engine body that is ready at once and runs until told to stop, counting
// its starts in `starts` when given.
audio_engine_body running_engine(std::atomic<int>* starts = nullptr) {
    return [starts](audio_engine_handle& h) {
        if (starts) ++*starts;
        h.ready.store(true);
        while (h.running.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
}

TEST(music_player_thread, the_launchers_player_starts_the_first_games_engine_and_stops_it_again) {
    current_game = game_launcher;
    settings_rig rig;
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
    audio_system audio({});
    std::atomic<int> starts{0};
    audio.set_engine_body(game_ostrel, running_engine(&starts));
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

// An engine that fails while it sets itself up (its audio ROMs missing, say)
// leaves the player off with the engine's reason on the page, not on and
// silent; a later start that works clears the reason.
TEST(music_player_thread, the_first_games_player_stays_off_and_says_why_when_the_engine_does_not_start) {
    current_game = game_launcher;
    settings_rig rig;
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
    audio_system audio({});
    std::atomic<bool> fail{true};
    audio.set_engine_body(game_ostrel, [&fail, run = running_engine()](audio_engine_handle& h) {
        if (fail.load()) throw std::runtime_error("Missing Audio ROM file: audio.u62");
        run(h);
    });
    rig.h.ui->game_services().audio = &audio;
    rig.open(screen_id::first_game_settings);
    rig.open_tab("Music Player");

    rig.click("Enable");
    EXPECT_FALSE(rig.page<ostrel_music_page>("Music Player").player_on());
    EXPECT_FALSE(audio.engine_running(game_ostrel));
    EXPECT_EQ(game_sound_enabled.load(), 1);
    rig.frame();
    EXPECT_TRUE(rig.drew("The game's sound engine did not start: Missing Audio ROM file: audio.u62"));

    fail.store(false);
    rig.click("Enable");
    EXPECT_TRUE(rig.page<ostrel_music_page>("Music Player").player_on());
    EXPECT_TRUE(audio.engine_running(game_ostrel));
    rig.frame();
    EXPECT_FALSE(rig.drew("did not start"));
    rig.click("Enable");
    EXPECT_FALSE(audio.engine_running(game_ostrel));
    rig.h.ui->game_services().audio = nullptr;
}

TEST(music_player_thread, the_second_games_player_runs_its_worker_with_the_banks_and_a_connection_while_on) {
    current_game = game_launcher;
    settings_rig rig;
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
    audio_system audio({});
    audio.set_engine_body(game_vennix, running_engine());
    const std::filesystem::path data = rig.h.folder / "qrunvx";
    audio.sound_banks().set_data_path([data](std::string_view relative) { return data / relative; });
    std::mutex game_mutex;
    game_settings_services& services = rig.h.ui->game_services();
    services.audio = &audio;
    services.game_mutex = &game_mutex;
    rig.open(screen_id::second_game_settings);
    rig.open_tab("Music Player");

    // Without the game's banks the player stays off, says why, and nothing keeps running.
    rig.click("Enable");
    EXPECT_FALSE(rig.page<vennix_music_page>("Music Player").player_on());
    EXPECT_FALSE(audio.engine_running(game_vennix));
    EXPECT_EQ(vennix_sound(), nullptr);
    rig.frame();
    EXPECT_TRUE(rig.drew("The game's sound engine did not start: "));

    for (const auto& [name, bytes] : fixtures::synthetic::vennix_synthetic_audio_files())
        fixtures::write_bytes(data / name, bytes);
    rig.click("Enable");
    EXPECT_TRUE(rig.page<vennix_music_page>("Music Player").player_on());
    EXPECT_TRUE(audio.engine_running(game_vennix));
    EXPECT_NE(vennix_sound(), nullptr);
    rig.frame();
    EXPECT_FALSE(rig.drew("did not start"));
    EXPECT_GT(audio.sound_banks().bank_count(), 0u);
    EXPECT_EQ(game_sound_enabled.load(), 0);

    rig.click("Enable");
    EXPECT_FALSE(audio.engine_running(game_vennix));
    EXPECT_EQ(vennix_sound(), nullptr);
    EXPECT_EQ(game_sound_enabled.load(), 1);
    services.audio = nullptr;
    services.game_mutex = nullptr;
}

}  // namespace
}  // namespace tvl
