#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tvl {

struct ui_shared;

// What the player table of a game's Music Player page shows and does.
struct music_player_rows {
    bool enabled = false;
    std::function<void(bool)> set_player;
    // Why the last try to turn the player on failed; shown under the switch
    // while not empty.
    std::string_view failure;
    std::size_t song_count = 0;
    std::function<std::string_view(std::size_t)> song_label;
    std::uint32_t* song = nullptr;
    std::function<void()> play;
    std::function<void()> stop;
    // Further rows inside the table, disabled with the rest while the player
    // is off (the first game's advanced sender).
    std::function<void()> more_rows;
};

// What a page shows when its game's sound engine would not start for the
// player: `reason` is the engine's own words (may be empty).
std::string player_start_failure(std::string_view reason);

// The "Player" table both games' Music Player pages share: the warning, the
// "Enable" switch, the song list and Play/Stop, every row centred.
void draw_music_player(const ui_shared& ui, const music_player_rows& rows);

}  // namespace tvl
