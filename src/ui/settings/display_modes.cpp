/*
 * Turns what the window manager reports about displays into the entries, labels and choices of the
 * Display page, and decides whether its pending settings differ from those in force. The table is
 * built in one pass per display, grouping full-screen modes by size and density; the lookups then
 * work on that finished table. The functions keep no state, so a changed display list or window
 * size needs a new table.
 */
#include "ui/settings/display_modes.h"

#include <cmath>

#include <fmt/format.h>

namespace tvl {

resolution_entry make_resolution_entry(std::int32_t width, std::int32_t height, float pixel_density,
                                       bool show_density, refresh_rate rate) {
    resolution_entry e;
    e.width = width;
    e.height = height;
    e.pixel_density = pixel_density;
    e.show_density = show_density;
    e.label = fmt::format("{}x{}", width, height);
    if (show_density) e.label += fmt::format(" ({}x)", pixel_density);
    // An empty rate is how build_display_table asks for a custom entry. Such an entry keeps an
    // empty `rates` list, so callers cannot count on a first rate.
    if (rate.numerator < 1 || rate.denominator == 0) {
        e.custom = true;
        e.label += " (Custom)";
    } else {
        e.rates.push_back(rate);
    }
    return e;
}

display_table build_display_table(const std::vector<display_info>& displays, std::int32_t window_mode,
                                  size_pair window_size) {
    display_table table;
    for (const display_info& d : displays) {
        display_entry entry;
        entry.label = d.name;
        entry.position = d.position;
        entry.current_rate = {d.current_mode.refresh_numerator, d.current_mode.refresh_denominator};
        size_pair first = d.size;
        // Both dimensions must fit: on a 1920x1080 display a 1280x720 window gives "1280x720
        // (Custom)", while a 2560x1080 one falls back to 1920x1080.
        if (window_mode == 0 && window_size.first <= d.size.first && window_size.second <= d.size.second)
            first = window_size;
        entry.resolutions.push_back(
            make_resolution_entry(first.first, first.second, d.current_mode.pixel_density, d.show_pixel_density, {}));
        for (const display_mode_info& m : d.fullscreen_modes) {
            const refresh_rate rate{m.refresh_numerator, m.refresh_denominator};
            bool merged = false;
            for (resolution_entry& r : entry.resolutions) {
                // Skipping custom entries keeps a real mode of the same size from being merged
                // into entry 0. Modes of 1920x1080 at 60 and 144 Hz with equal density share one
                // entry with two rates.
                if (!r.custom && r.width == m.width && r.height == m.height && r.pixel_density == m.pixel_density) {
                    r.rates.push_back(rate);
                    merged = true;
                    break;
                }
            }
            if (merged) continue;
            entry.resolutions.push_back(
                make_resolution_entry(m.width, m.height, m.pixel_density, d.show_pixel_density, rate));
            // Checked only when an entry is created, which is enough because merged modes share
            // its size and density. With no match the index stays 0, the custom entry.
            if (m.width == d.current_mode.width && m.height == d.current_mode.height &&
                m.pixel_density == d.current_mode.pixel_density)
                entry.current_mode_index = entry.resolutions.size() - 1;
        }
        table[d.id] = std::move(entry);
    }
    return table;
}

const display_entry* find_display_entry(const display_table& table, std::uint32_t id) {
    if (table.empty()) return nullptr;
    auto it = table.find(id);
    // The map is ordered by id, so the fallback is the display with the lowest id.
    return it != table.end() ? &it->second : &table.begin()->second;
}

display_entry* find_display_entry(display_table& table, std::uint32_t id) {
    // Casting const away is valid because the caller's table is itself not const; it lets both
    // overloads share one lookup.
    return const_cast<display_entry*>(find_display_entry(static_cast<const display_table&>(table), id));
}

std::string refresh_rate_label(refresh_rate rate) {
    // A display that reports no rate (a virtual one, say) gives 0 or nothing.
    if (rate.denominator <= 0 || rate.numerator <= 0) return "Unknown";
    // Dividing as doubles keeps the fraction: 60000/1001 is 59.94006, which rounds to 5994
    // hundredths and prints as "59.94Hz".
    const double hz = static_cast<double>(rate.numerator) / static_cast<double>(rate.denominator);
    return fmt::format("{}Hz", std::round(hz * 100.0) / 100.0);
}

std::vector<std::int32_t> msaa_choices(std::uint32_t colour_sample_counts, std::uint32_t depth_sample_counts) {
    std::vector<std::int32_t> choices;
    // Each count is its own bit: masks 15 and 5 share bits 1 and 4, giving the choices 1 and 4.
    for (std::int32_t n = 1; n <= 64; n *= 2)
        if ((colour_sample_counts & depth_sample_counts & static_cast<std::uint32_t>(n)) != 0) choices.push_back(n);
    return choices;
}

std::string msaa_label(std::int32_t samples) {
    for (std::int32_t n = 2; n <= 64; n *= 2)
        if (samples == n) return fmt::format("{}x", n);
    return "Off";
}

bool display_block_clean(const display_block& pending, const display_block& configured, size_pair window_size) {
    if (pending.mode != configured.mode) return false;
    if (pending.mode == 0) {
        // Measured against the real window, not the configured size: a pending 1280x720 matches a
        // 1280x720 window even if the configuration holds 1600x900.
        if (pending.size && *pending.size != window_size) return false;
    } else if (pending.size != configured.size) {
        return false;
    }
    // Rates compare by their parts, so 60/1 and 60000/1000 count as different. A field added to
    // display_block must be added here too, or a change to it alone would go unnoticed.
    return pending.pixel_density == configured.pixel_density && pending.refresh == configured.refresh &&
           pending.interface_scale == configured.interface_scale &&
           pending.hud_position_bias == configured.hud_position_bias &&
           pending.draw_distance_bias == configured.draw_distance_bias &&
           pending.msaa_samples == configured.msaa_samples &&
           pending.anisotropic_filtering == configured.anisotropic_filtering;
}

}  // namespace tvl
