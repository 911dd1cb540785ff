#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/settings/game_settings_services.h"
#include "ui/settings/settings_page.h"

namespace tvl {

class config;

struct vennix_song {
    std::string_view label;
    std::uint16_t stream;  // the music table's stream number
};

inline constexpr std::array<vennix_song, 29> vennix_songs = {{
    {"Select (Track/Car Selection)", 1},
    {"Morning (Track 1)", 2},
    {"Noon (Track 2)", 3},
    {"Sunset (Track 3)", 4},
    {"Ostrel (Track 4)", 5},
    {"Night (Track 5)", 6},
    {"Dawn (Track 6)", 7},
    {"Dusk (Track 7)", 8},
    {"Ostrel (Remix)", 27},
    {"1st Place Finish", 23},
    {"2nd Place Finish", 24},
    {"3rd Place Finish", 25},
    {"Solo or 4th Place or lower Finish", 22},
    {"Game Over (Out of Time)", 21},
    {"Free Game Finish", 26},
    {"Game Logo Movie Audio", 28},
    {"Kelbo/Pellam Logo Movie Audio", 29},
    {"Car 1 Peelout", 9},
    {"Car 2 Peelout", 10},
    {"Car 3 Peelout", 11},
    {"Car 4 Peelout", 12},
    {"Car 5 Peelout", 13},
    {"Car 6 Peelout", 14},
    {"Car 7 Peelout", 15},
    {"Car 8 Peelout", 16},
    {"Car 9 Peelout", 17},
    {"Car 10 Peelout", 18},
    {"Car 11 Peelout", 19},
    {"Car 12 Peelout (Unused)", 20},
}};

// "Music Player" of the second game: plays the game's music streams through
// its sound-call engine, with the game's own sounds held off.
class vennix_music_page final : public settings_page {
public:
    vennix_music_page(ui_shared& ui, config& settings, const game_settings_services& services);
    // Closing the window turns the player off.
    ~vennix_music_page() override;

    void draw() override;

    void set_vennix_player(bool on);
    bool player_on() const { return enabled_; }
    void play(std::size_t song);
    // The music stop sequence.
    void stop();

private:
    config& settings_;
    const game_settings_services& services_;
    bool enabled_ = false;
    // Why the player could not be turned on last time; empty once it was.
    std::string start_failure_;
    std::uint32_t song_ = 0;
};

}  // namespace tvl
