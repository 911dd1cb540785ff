#pragma once

#include <string_view>

#include "games/vennix/race/track_progress.h"

namespace tvl {

// The hand-made region function of tracks 0 to 6 (tracks 5 and 6 take their
// values from progress.rom and only add names); null for other tracks.
region_function builtin_region_function(int track);

// The place name of a region number ("" for numbers without one).
std::string_view region_place_name(int region);

}  // namespace tvl
