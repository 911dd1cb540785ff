#pragma once

#include <cstdint>
#include <functional>

#include "runtime/car_state.h"

namespace tvl {

// The index of a car in the race table, or -1 for a record outside it.
inline std::int16_t race_car_index(const car_state& car) {
    const car_state* first = car_states.data();
    const car_state* end = first + car_states.size();
    if (std::less<const car_state*>{}(&car, first) || !std::less<const car_state*>{}(&car, end)) return -1;
    return static_cast<std::int16_t>(&car - first);
}

}  // namespace tvl
