#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tvl {

struct ostrel_flow;

// The models of the four spinning title letters, in the title's order. A
// model that is not found gives a hidden node.
inline constexpr std::array<std::string_view, 4> title_letter_models{"LOGOA", "LOGOB", "LOGOC", "LOGOD"};

// What the logo screen covers while it is up.
enum class logo_kind : std::int32_t {
    game_start = 0,  // the front end's folders load; the game moves to track select
    race_load = 1,   // the race's folders load
};

// Puts the logo screen up (nothing when it is up already): the language
// folder, the four title letters spinning towards the viewer over a hidden
// black backdrop, and the loads it covers, started on the upload worker: at
// a game start the showroom's cars, then every car colour (and the game moves
// to track select); for a race the HUD, each link slot's car colour folder
// (drones drawn from the race seed), the track folder and "REFLECT", after
// the track's road and drone paths were read.
void show_logo_screen(ostrel_flow& flow, logo_kind kind);
// Takes it down (nothing when it is down): letters, overlay texts, backdrop.
void hide_logo_screen(ostrel_flow& flow);

}  // namespace tvl
