/*
 * Names the built-in fonts and logos and gives read-only access to their bytes, which are static
 * data and not copies.
 */
#pragma once

#include <cstdint>
#include <span>

namespace tvl {

// Files built into the program.
enum class embedded_resource : std::uint8_t {
    font_display_regular,
    font_display_medium,
    font_display_semibold,
    font_mono,
    font_icons,
    logo_first_game_512,
    logo_first_game_256,
    logo_second_game_512,
    logo_second_game_256,
};

std::span<const unsigned char> resource_bytes(embedded_resource which);

}  // namespace tvl
