#pragma once

#include <array>
#include <cstdint>

namespace tvl {

inline constexpr std::size_t fog_table_size = 64;

// Depth of fog-table step i (the 3dfx fog-table depths):
// 2^(3 + floor(i / 4)) / (8 - i mod 4), 1.0 at step 0 to 52428.8 at step 63.
float fog_step_depth(std::size_t step);

// The fog the renderer applies to the 3-D scene while `enabled` is set: the
// published colour and table. Main thread.
struct fog_state {
    std::array<float, fog_table_size> work_table{};
    std::array<float, 3> colour{};
    std::uint32_t packed_colour = 0;
    std::array<float, 3> published_colour{};
    std::array<float, fog_table_size> table{};
    bool enabled = false;

    // The games' uniform-fog fade: mode 2 skips a repeat of the same level
    // and colour; the level is the density of every step but the first.
    std::uint32_t fade_mode = 0;
    float fade_level = 0.0f;
    bool fade_white = false;
    std::uint32_t fade_last_level = 0;
    std::uint32_t fade_last_colour = 0;
};

struct fog_params {
    std::uint32_t packed_colour = 0;  // bits 0-7 red, 8-15 green, 16-23 blue
    float start = 0.0f;
    float end = 0.0f;
    float near_density = 0.0f;
    float far_density = 0.0f;
};

inline fog_state fog;

// A linear ramp from the near density at `start` to the far density at
// `end` (a start beyond the end is taken as the end; densities clamped to
// 0..1, NaN as 0), published with its colour; turns the fog on.
void set_fog_table(const fog_params& params, fog_state& state = fog);
// One density for every step but the first, in black or white, from the
// fade inputs; turns the fog on.
void set_uniform_fog(fog_state& state = fog);

// What both functions above end with, for a working table built elsewhere
// (the first game's fog zones): the colour bytes of `packed_colour` become
// the fog colour, the packed colour is published when it changed, the
// working table is published and the fog turned on.
void publish_fog_table(std::uint32_t packed_colour, fog_state& state = fog);
// No fog: both tables, the colour and its published copy zeroed, the fog off.
void clear_fog(fog_state& state = fog);

}  // namespace tvl
