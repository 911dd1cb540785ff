#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "assets/asset_refs.h"
#include "runtime/overlay_draw_list.h"

namespace tvl {

struct team_table;

// The attract sequence's screens beyond the fast-time tables: the driver
// banner over the demo races' pages, the free-game time table on marked
// movie frames and the join step's banner. Main thread.

// The banner's picture pair for a track: the Kestine pair on tracks 5 and 6
// when both exist, else the standard pair; none when that is incomplete.
struct driver_banner_pair {
    texture_ref first{};
    texture_ref second{};
    bool kestine = false;
};
using texture_lookup = std::function<std::optional<texture_ref>(std::string_view name)>;
std::optional<driver_banner_pair> pick_driver_banner(std::int32_t track, const texture_lookup& find);

// The banner's centre height as a share of the window height.
float driver_banner_height(bool kestine, bool original_font, std::uint8_t language);

// The window size and the width of its centred 4:3 area, in pixels.
struct banner_window {
    float width = 0.0f;
    float height = 0.0f;
    float classic_width = 0.0f;
    bool mirrored = false;
};
// The banner's two quads `since_slide_ms` after it started sliding in from
// the left (at rest from 1280 ms on).
std::vector<overlay_item> driver_banner_items(const driver_banner_pair& pair, std::int64_t since_slide_ms,
                                              float height_share, const banner_window& window);

// When the banner last showed and when its slide began.
struct driver_banner_memory {
    std::int64_t seen_ms = 0;
    std::int64_t slide_start_ms = 0;
};
// One frame of the banner: a new slide after more than a second away.
void draw_driver_banner(overlay_draw_list& list, driver_banner_memory& memory,
                        const std::optional<driver_banner_pair>& pair, float height_share,
                        const banner_window& window, std::int64_t now_ms);

// One cell of the free-game table: the three-lap threshold times the laps,
// over three, as a race time, with the lap digit unless the laps are 3;
// empty when no time shows.
std::string free_time_cell(std::int32_t threshold, std::uint32_t laps);
// The table: tracks 0-4 (a track of 0 laps left out), solo left, linked right.
void draw_free_time_table(overlay_draw_list& list, const team_table& teams,
                          const std::array<std::uint8_t, 5>& laps);

// The glow's alpha: a pulse once a second on the time left.
std::uint32_t join_pulse_alpha(std::int64_t remaining_ms);
// "JOIN" and "NOW" with their glows pulsing over them.
void draw_join_banner(overlay_draw_list& list, const std::array<texture_ref, 4>& textures,
                      std::int64_t remaining_ms);

}  // namespace tvl
