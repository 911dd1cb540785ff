#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace tvl {

struct ui_shared;

// What the player table of a game's Music Player page shows and does.
struct music_player_rows {
    bool enabled = false;
    std::function<void(bool)> set_player;
    std::size_t song_count = 0;
    std::function<std::string_view(std::size_t)> song_label;
    std::uint32_t* song = nullptr;
    std::function<void()> play;
    std::function<void()> stop;
    // Further rows inside the table, disabled with the rest while the player
    // is off (the first game's advanced sender).
    std::function<void()> more_rows;
};

// The "Player" table both games' Music Player pages share: the warning, the
// "Enable" switch, the song list and Play/Stop, every row centred.
void draw_music_player(const ui_shared& ui, const music_player_rows& rows);

}  // namespace tvl
