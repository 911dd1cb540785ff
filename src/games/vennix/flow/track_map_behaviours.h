#pragma once

#include <cstdint>
#include <memory>

#include "runtime/screen/element_group.h"
#include "runtime/screen/screen_element.h"

namespace tvl {

struct race_view;

// The marker colour of a race slot: a car's paint colour (0-7), a ghost car's
// (8-16; green for a "Free" or "Qualify" run unless free runs take the car's
// colour, 0 past the ghost count); green for an unknown car type or paint.
std::uint32_t car_marker_colour(const race_view& view, std::int32_t slot);

// The hidden elements that publish the track-map and radar markers each
// tick: one per car (map dot, radar blip), the lap-line flag and the laps
// left. Each reads current_race_view and writes race_display's tables.
class map_dot_behaviour final : public element_behaviour {
public:
    bool update(screen_element& element) override;
};

class traffic_marker_behaviour final : public element_behaviour {
public:
    // Once its car has left the race the behaviour drops itself from the
    // element, which stays listed and hidden.
    bool update(screen_element& element) override;
};

class map_flag_behaviour final : public element_behaviour {
public:
    bool update(screen_element& element) override;
};

class map_digit_behaviour final : public element_behaviour {
public:
    bool update(screen_element& element) override;
};

std::unique_ptr<element_behaviour> make_map_dot_behaviour();
std::unique_ptr<element_behaviour> make_traffic_marker_behaviour();
std::unique_ptr<element_behaviour> make_map_digit_behaviour();
std::unique_ptr<element_behaviour> make_map_flag_behaviour();

// The race's 18 marker elements (8 map dots, 8 radar blips, the laps digit
// and the flag), built into race_display.map_group.
void build_track_map_elements();

}  // namespace tvl
