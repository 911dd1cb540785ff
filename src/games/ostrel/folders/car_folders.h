#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "games/ostrel/link/link_stations.h"

namespace tvl {

class flow_services;
class ostrel_link;

inline constexpr std::int32_t showroom_car_count = 12;
// The colours of every car; the ninth (8) comes from the drone folders.
inline constexpr std::int32_t plain_car_colours = 8;
inline constexpr std::int32_t ninth_car_colour = 8;

// The data folder of car `car` (0-11) in colour `colour` (0-8), each held to
// its range: "CARS/CAR<car + 1>/COL<colour + 1>"; the ninth colour is COL7
// for cars 1, 2, 4 and 7 and a drone folder "CARS/DRONES/DRONE<n>" for the
// others.
std::string car_colour_folder(std::int32_t car, std::int32_t colour);

// The showroom's first load: the twelve cars in their first colour, then
// "SELECT" and "REFLECT".
std::vector<std::string> showroom_model_folders();
// Its second load: every colour of every car, car by car (8 colours, 9
// with the ninth).
std::vector<std::string> showroom_colour_folders(bool ninth_colour);

// The car colour folder of every link slot for a race. A slot whose car is a
// player's keeps its station's car; every other slot's car is drawn from the
// random source and written back into its station. Before the draw the
// source is seeded with the race seed that the first player's car from slot
// `first_seed_slot` on reports in its cabinet status (no reseeding without
// one), so that linked cabinets draw alike. Slot 0 takes the player's colour,
// the slot numbered like that colour takes the first, every other slot j
// colour j.
std::array<std::string, link_slot_count> draw_race_car_folders(ostrel_link& link, flow_services& services,
                                                               std::int32_t player_colour, std::size_t first_seed_slot);

}  // namespace tvl
