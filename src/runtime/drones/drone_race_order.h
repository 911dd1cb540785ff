#pragma once

#include <array>
#include <cstdint>

namespace tvl {

// The race's cars (player slots) in place order: for place p the first
// participant whose player record has that place, or the last participant
// looked at when none has it (so a car can appear twice). Participants with a
// slot outside 0-7 are passed over. Main thread.
struct race_place_order {
    std::int32_t count = 0;
    std::array<std::int16_t, 8> slots{};
};
race_place_order race_cars_by_place();

// Hands out drone path tables to the drones of a race in turn: from a
// rotating index into the candidate tables, the first (wrapping) whose rating
// is above 5; when none is, the index where the search began, or 0 when all
// eight tables are candidates. The index then moves one past the choice.
// With no candidate at all every drone gets table 0.
class drone_table_chooser {
public:
    std::int16_t next();

private:
    std::int32_t index_ = 0;
};

}  // namespace tvl
