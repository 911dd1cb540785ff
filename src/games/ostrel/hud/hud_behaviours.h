/*
 * Declares the factories that hand out the race HUD's behaviours, so that callers need only the
 * base class and the concrete classes stay in their source files. Each call returns a new object
 * that the caller owns. Behaviours that use the flow keep a pointer to it, so it must outlive
 * them.
 */
#pragma once

#include <memory>

#include "runtime/screen/screen_element.h"

namespace tvl {

struct ostrel_flow;

// The race HUD's behaviour classes, one factory each (race_hud.cpp puts them
// on its rows).
namespace hud {

// The element with parameter 0 computes the speed, time digits and car orders that other
// behaviours read, so it must update before them to give values of the same frame.
std::unique_ptr<element_behaviour> make_tachometer(ostrel_flow& flow);
std::unique_ptr<element_behaviour> make_rev_dot(ostrel_flow& flow);
std::unique_ptr<element_behaviour> make_speed_digit(ostrel_flow& flow);
std::unique_ptr<element_behaviour> make_race_time_digit(ostrel_flow& flow);
std::unique_ptr<element_behaviour> make_time_limit_digit(ostrel_flow& flow);
std::unique_ptr<element_behaviour> make_lap_time(ostrel_flow& flow);
std::unique_ptr<element_behaviour> make_bonus(ostrel_flow& flow);
std::unique_ptr<element_behaviour> make_place(ostrel_flow& flow);
std::unique_ptr<element_behaviour> make_shifter(ostrel_flow& flow);

std::unique_ptr<element_behaviour> make_car_marker(ostrel_flow& flow);
std::unique_ptr<element_behaviour> make_track_map(ostrel_flow& flow);
std::unique_ptr<element_behaviour> make_map_dot(ostrel_flow& flow);
std::unique_ptr<element_behaviour> make_map_frame(ostrel_flow& flow);
std::unique_ptr<element_behaviour> make_traffic(ostrel_flow& flow);

std::unique_ptr<element_behaviour> make_wrong_way(ostrel_flow& flow);
std::unique_ptr<element_behaviour> make_lap_flag(ostrel_flow& flow);
std::unique_ptr<element_behaviour> make_lap_count_digit(ostrel_flow& flow);

}  // namespace hud
}  // namespace tvl
