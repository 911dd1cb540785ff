#pragma once

#include <cstdint>

namespace tvl {

// The first game's text language (0 English, 1 French, 2 German, 3 Italian,
// 4 Japanese, 5 Spanish); in language 4 pictures with a "J" in front of
// their names stand in for texts. Set from the settings at session start.
inline std::uint8_t game_language = 0;
inline constexpr std::uint8_t picture_text_language = 4;

// Which banner picture was applied last (1 the wrong-way text, 2 an attract
// movie frame, 3 a start prompt, 6 the music banner; -1 after the front-end
// texture folders were loaded again), so that a banner applies its picture
// only when another one has been shown since.
inline std::int8_t banner_texture_marker = -1;

}  // namespace tvl
