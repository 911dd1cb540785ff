#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tvl {

struct vennix_flow;

// Most distinct (car type, colour) model sets a race loads for its cars, and
// the most once the ghost cars have added theirs.
inline constexpr std::size_t car_model_set_limit = 9;
inline constexpr std::size_t phantom_model_set_limit = 5;

// The model set of a car: "CARS/CAR<type + 1>/COL<colour + 1>".
std::string car_model_set_name(std::int32_t type, std::int32_t colour);

// Chooses the race's car model sets: for car 0, the players' cars and, with
// drones on, every car, its type and colour (the choices made, another
// cabinet's, or drawn from the game's random source with the colour counters
// handed out per type), then for every ghost car its own. Each distinct pair
// gets a set from `add` (its folder in, the set's index out, negative when it
// failed) while fewer than the limit are listed; later pairs borrow the
// listed sets in turn. The indices go to the race start memory's
// car_model_set_of and phantom_model_set_of (-1 for cars without a set).
// False when `add` failed.
bool choose_car_model_sets(vennix_flow& flow, const std::function<std::int32_t(const std::string&)>& add);

}  // namespace tvl
