/*
 * Resets and looks up the one global table of junction weights, which holds only zeros until the
 * first reset runs.
 */
#include "runtime/drones/path_choice_weights.h"

namespace tvl {

void reset_path_choice_weights() {
    for (auto& row : path_choice_weights)
        for (auto& entry : row) entry.w = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
}

const path_choice_weight_set& path_choice_weights_for(std::int32_t track, std::int32_t drone_order) {
    // Row and column fall back separately: track 7 with order 3 reads row 0, column 3.
    const std::size_t row = track >= 0 && track < static_cast<std::int32_t>(path_choice_track_rows)
                                ? static_cast<std::size_t>(track)
                                : 0;
    const std::size_t column = drone_order >= 0 && drone_order < static_cast<std::int32_t>(path_choice_drone_columns)
                                   ? static_cast<std::size_t>(drone_order)
                                   : 0;
    return path_choice_weights[row][column];
}

}  // namespace tvl
