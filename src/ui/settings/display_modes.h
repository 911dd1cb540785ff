#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/settings/display_control.h"

namespace tvl {

struct refresh_rate {
    std::int32_t numerator = 0;
    std::int32_t denominator = 0;
    bool operator==(const refresh_rate&) const = default;
};

// One line of the Resolution box: a size and density with its refresh rates.
struct resolution_entry {
    std::int32_t width = 0;
    std::int32_t height = 0;
    float pixel_density = 1.0f;
    bool custom = false;  // not a real display mode (the window's or display's own size)
    bool show_density = false;
    std::string label;
    std::vector<refresh_rate> rates;
};

// "{w}x{h}", then " ({density}x)" when densities are shown; an entry without a
// valid refresh rate (numerator below 1 or denominator 0) is custom and gets
// " (Custom)", otherwise the rate is its first.
resolution_entry make_resolution_entry(std::int32_t width, std::int32_t height, float pixel_density,
                                       bool show_density, refresh_rate rate);

struct display_entry {
    std::string label;
    size_pair position{0, 0};
    refresh_rate current_rate;
    std::vector<resolution_entry> resolutions;  // entry 0 is always custom
    std::size_t current_mode_index = 0;
};

using display_table = std::map<std::uint32_t, display_entry>;

// The Display page's table: per display a custom first entry (the display's
// size in the full-screen modes; windowed, the window's size when it fits the
// display, else the display's), then one entry per distinct size and density
// of its full-screen modes, holding their refresh rates in the window
// manager's order.
display_table build_display_table(const std::vector<display_info>& displays, std::int32_t window_mode,
                                  size_pair window_size);

// The display of that id, else the first one; null for an empty table.
const display_entry* find_display_entry(const display_table& table, std::uint32_t id);
display_entry* find_display_entry(display_table& table, std::uint32_t id);

// "60Hz", "59.94Hz": the rate rounded to hundredths, halves away from zero;
// "Unknown" for a rate the display did not report (no numerator or denominator).
std::string refresh_rate_label(refresh_rate rate);

// MSAA sample counts the processor offers: each power of two from 1 to 64
// whose bit is set in both masks, in increasing order.
std::vector<std::int32_t> msaa_choices(std::uint32_t colour_sample_counts, std::uint32_t depth_sample_counts);
// "Off" for 1 and any count that is not 2..64 in powers of two, else "{n}x".
std::string msaa_label(std::int32_t samples);

// The display settings the page edits, laid out like the configuration's block.
struct display_block {
    std::optional<size_pair> position;
    std::optional<size_pair> size;
    std::int32_t mode = 2;
    float pixel_density = 1.0f;
    refresh_rate refresh;
    float interface_scale = 0.0f;
    float hud_position_bias = 0.95f;
    float draw_distance_bias = 2.0f;
    std::int32_t msaa_samples = 4;
    float anisotropic_filtering = 16.0f;
};

// Whether the pending block leaves nothing to apply: equal mode; in the
// full-screen modes equal sizes (both unset or both set and equal), in
// windowed mode an unset size or one equal to the window's; equal density and
// refresh rate; equal scale, HUD bias, draw-distance bias, MSAA and
// anisotropy (floats exactly). The window position never counts.
bool display_block_clean(const display_block& pending, const display_block& configured, size_pair window_size);

}  // namespace tvl
