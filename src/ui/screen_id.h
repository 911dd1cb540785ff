#pragma once

#include <cstdint>

namespace tvl {

// Screens of the launcher, by the number the command words carry.
enum class screen_id : std::uint8_t {
    main_menu = 0,
    setup_first_game = 1,
    setup_second_game = 2,
    pause_menu = 3,
    system_settings = 4,
    first_game_settings = 5,
    second_game_settings = 6,
    save_data = 7,
    read_me = 8,
    licence = 9,
};

inline constexpr std::uint8_t screen_count = 10;
// In commands: the screen on top of the stack.
inline constexpr std::uint32_t top_screen = 255;

constexpr std::uint8_t to_byte(screen_id id) { return static_cast<std::uint8_t>(id); }

}  // namespace tvl
