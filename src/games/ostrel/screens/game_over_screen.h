#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tvl {

struct ostrel_flow;

// The race time as the game-over screen writes it: MM:SS.hh (negative as 0);
// 6 000 000 ms and more read "99:59.99".
std::string game_over_time_text(std::int64_t ms);

// The picture of a finishing place (0 first): "M8F05" for the winner on.
std::string finish_place_texture(std::int32_t place);

// The colour name of a player slot's car; "??????" past the ninth.
std::string_view car_colour_name(std::int32_t slot);

// The player slot of the race's winning player's car: the first participant
// that finished first and is a player's car; -1 when none did.
std::int32_t race_winner_slot();

// Puts the game-over screen up (the pulsing banner, the finishing place,
// the race time and, once, who won) or takes it down together with the
// race's HUD and music banner. Showing it twice builds it once. Main thread.
void game_over_screen(ostrel_flow& flow, bool show);

}  // namespace tvl
