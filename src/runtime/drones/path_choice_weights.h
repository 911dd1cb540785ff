#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvl {

// How a drone rates the alternative paths at a junction: w0 nearness to the
// path, w1 heading, w2 speed match, w3 the assigned table, w4 the table's
// rating, w5 staying on the current table in a steered segment.
struct path_choice_weight_set {
    std::array<float, 6> w{};
};

// One row per first-game track number (0-6), one entry per drone order (0-7).
inline constexpr std::size_t path_choice_track_rows = 7;
inline constexpr std::size_t path_choice_drone_columns = 8;
inline std::array<std::array<path_choice_weight_set, path_choice_drone_columns>, path_choice_track_rows>
    path_choice_weights{};

// Every entry back to w3 = 1, the others 0: drones then simply take their
// assigned table wherever it joins. Race set-up.
void reset_path_choice_weights();

// The entry for a track and a drone's order. The second game's track 7 (and
// any number outside 0-6) uses row 0, and an order outside 0-7 column 0; all
// rows hold the same weights after a reset.
const path_choice_weight_set& path_choice_weights_for(std::int32_t track, std::int32_t drone_order);

}  // namespace tvl
