/*
 * Derives the radar's scale and centre; the negative vertical divisor puts cars ahead above the
 * centre.
 */
#include "games/ostrel/radar_placement.h"

namespace tvl::ostrel {

void place_radar(float scale_x, float scale_y, float inset_left, float inset_top) {
    radar_scale = {58.0f * scale_x / 206.24f, 250.0f * scale_y / -480.0f};
    radar_centre = {static_cast<float>(inset_left + 28.5 * scale_x), static_cast<float>(inset_top + 98.0 * scale_y)};
}

}  // namespace tvl::ostrel
