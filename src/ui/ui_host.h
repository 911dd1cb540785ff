#pragma once

#include <cstdint>
#include <string>

namespace tvl {

// Which games are set up, as the main menu reads it: bit 0 the first game,
// bits 8 and 9 an edition of the second game.
inline constexpr std::uint32_t first_game_ready = 1u << 0;
inline constexpr std::uint32_t second_game_ready_mask = (1u << 8) | (1u << 9);

// What the UI needs the rest of the program to do or tell. The main loop
// implements it; tests record the calls.
class ui_host {
public:
    virtual ~ui_host() = default;
    // The quit command: the main loop ends after this frame.
    virtual void quit() = 0;
    // The select-game command: the switch happens at the start of the next frame.
    virtual void select_game(std::uint8_t game) = 0;
    // Abandons the running race through the running game's state machine;
    // the UI closes its screens afterwards itself.
    virtual void abort_race() = 0;
    // Turns the input devices' UI-navigation mode on or off (called on change only).
    virtual void set_ui_navigation(bool on) { (void)on; }
    // Whether a race is running (the pause menu's "Back" and "Quit Race").
    virtual bool race_running() const { return false; }
    // Which games are set up (flags above).
    virtual std::uint32_t game_availability() const { return 0; }
    // Opens a web address in the system browser.
    virtual void open_url(const std::string& url);
};

}  // namespace tvl
