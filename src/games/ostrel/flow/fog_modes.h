#pragma once

#include <array>
#include <cstdint>

#include "runtime/fog_state.h"

namespace tvl {

// The first game's fog modes (the `fade_mode` word of the runtime's fog
// state): 1 none, 2 the uniform screen fade, 3 the race fog of the track or
// of the fog zone the viewed car is in, 4 the track fog thickened by the fade.
inline constexpr std::uint32_t fog_mode_none = 1;
inline constexpr std::uint32_t fog_mode_fade = 2;
inline constexpr std::uint32_t fog_mode_race = 3;
inline constexpr std::uint32_t fog_mode_faded_track = 4;

// A track's fog: colour (bytes from the low one up), start and end depth of
// the ramp, and its density at the end.
struct track_fog_row {
    std::int32_t packed_colour;
    float start;
    float end;
    float density;
};

inline constexpr std::array<track_fog_row, 8> track_fog_rows = {{
    {0, 200.0f, 2000.0f, 0.0f},
    {0, 200.0f, 2000.0f, 0.0f},
    {0, 200.0f, 2000.0f, 0.0f},
    {static_cast<std::int32_t>(0xFFC4E3FFu), 200.0f, 2000.0f, 0.0f},
    {-36, 200.0f, 2000.0f, 1.0f},
    {-36, 200.0f, 2000.0f, 1.0f},
    {-36, 200.0f, 2000.0f, 1.0f},
    {-36, 200.0f, 2000.0f, 1.0f},
}};

// Row of a track; tracks outside 0..7 use row 0.
std::size_t track_fog_row_index(std::int32_t track);

// The haze colour of the fog zones that fade with distance.
inline constexpr std::int32_t zone_haze_colour = -36;

// What a fog zone gives at a distance from its centre: the level (at most 1)
// and the density of its exponential table (0: no fog) and its colour
// (black, or the haze colour). Below level code 1000 the zone is a ground fog
// that holds only while the viewed car stands on a surface of a non-zero
// class and thins to nothing at half its radius; from 1000 up its level falls
// with the square of the distance.
struct zone_fog {
    float level = 0.0f;
    float density = 0.0f;
    bool haze = false;
    bool operator==(const zone_fog&) const = default;
};
zone_fog zone_fog_at(std::int16_t level_code, double distance, float radius, std::uint8_t surface_class);

// The exponential fog table of a zone: entry j = min(level, (1 - exp(-d_j k))
// / (1 - exp(-52428.8 k))) clamped to 0..1, d_j the fog-table depths.
void build_zone_fog_table(float level, float density, std::array<float, fog_table_size>& table);

}  // namespace tvl
