#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/settings/game_settings_services.h"
#include "ui/settings/settings_page.h"

namespace tvl {

class config;

struct ostrel_song {
    std::string_view label;
    std::uint16_t word;  // the sound command that plays it
};

inline constexpr std::array<ostrel_song, 11> ostrel_songs = {{
    {"Select (Track/Car Selection)", 0x8046},
    {"Pulp Country (Track 1)", 0x8052},
    {"Aug8 (Track 2)", 0x8050},
    {"Zethno (Track 3)", 0x8056},
    {"Ostrel (Track 4)", 0x80D8},
    {"STL (Track 5)", 0x8054},
    {"Rave Quorran (Track 6)", 0x8058},
    {"Blue Fog (Track 7)", 0x805A},
    {"whatsyername", 0x8042},
    {"Play It Again", 0x805C},
    {"whatsyername (Live Performance Take)", 0x80F5},
}};

// The hexadecimal fields' rule for one typed character: 0-9 and A-F are
// accepted, a-f taken as upper case, anything else gives 0.
char filter_hex_char(unsigned int c);

// How many argument words the advanced sender sends with a command word: the
// command table's count for 0x8000 to 0x80FF, else 0 (nothing can be sent).
std::uint8_t advanced_argument_count(std::uint16_t word);

// "Music Player" of the first game: plays the game's songs through its sound
// engine with the game's own sounds held off, and in an advanced mode sends
// any command the user types.
class ostrel_music_page final : public settings_page {
public:
    ostrel_music_page(ui_shared& ui, config& settings, const game_settings_services& services);
    // Closing the window turns the player off.
    ~ostrel_music_page() override;

    void draw() override;

    // Switches the player on or off as the "Enable" checkbox does.
    void set_ostrel_player(bool on);
    bool player_on() const { return enabled_; }
    // "Play", "Stop" and the advanced "Send".
    void play(std::size_t song);
    void stop();
    void send_advanced();
    void set_command(std::uint16_t word);
    void set_argument(std::size_t i, std::uint16_t value);
    bool advanced() const { return advanced_; }

private:
    void draw_advanced_rows(const ImVec2& button);

    config& settings_;
    const game_settings_services& services_;
    bool enabled_ = false;
    // Why the player could not be turned on last time; empty once it was.
    std::string start_failure_;
    std::uint32_t song_ = 0;
    bool advanced_ = false;
    std::uint16_t command_ = 0x8000;
    std::array<char, 5> command_text_{'8', '0', '0', '0', 0};
    std::array<std::uint16_t, 8> arguments_{};
    std::array<std::array<char, 5>, 8> argument_texts_{};
};

}  // namespace tvl
