#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "assets/asset_refs.h"
#include "runtime/screen/element_group.h"

namespace tvl {

// The race display's tables and the memory it keeps from frame to frame.
// Main thread only: the map behaviours write the marker tables during the
// screen-element update, the race display draws from them afterwards.

struct car_label_row {
    float x = 0.0f;  // window pixels, y upwards
    float y = 0.0f;
    float inverse_depth = 1.0f;
    std::uint32_t colour = 0;
    std::uint8_t visible = 0;
};

// A radar blip in 512 x 384 units (y upwards) with its heading.
struct radar_marker_row {
    float x = 0.0f;
    float y = 383.0f;
    float dx = 0.0f;
    float dy = 0.0f;
    std::uint32_t colour = 0;
};

struct track_map_dot_row {
    float x = 0.0f;
    float y = 0.0f;
    std::uint32_t colour = 0;
};

struct map_text_request_row {
    std::int32_t value = 0;  // > 0 a number, < 0 the flag glyph -value - 1
    float x = 0.0f;
    float y = 0.0f;
};

// The textures of the race's track map and radar frame.
struct map_texture_set {
    texture_ref map{0, 0};
    std::array<texture_ref, 3> frame{texture_ref{0, 0}, texture_ref{0, 0}, texture_ref{0, 0}};
    bool loaded = false;
};

// The pre-race lines: the free-game target, the race-time record and the lap record.
struct pre_race_line {
    std::array<char, 10> time{};
    std::array<char, 13> name{};
};

struct side_standings_list {
    std::uint8_t count = 0;
    std::array<std::uint8_t, 17> slots{};
    std::array<std::int64_t, 17> stamps{};
};

struct wrong_way_sign_state {
    std::int64_t start = 0;
    float growth = 0.0f;
};

struct leader_cue_memory {
    std::int32_t last_place = 0;
    std::int64_t start = 0;
    bool played = false;
};

struct coin_spin_state {
    std::int64_t previous = 0;
    std::int32_t last_count = 0;
    float speed = 0.0f;  // radians per ms
    float angle = 0.0f;
    std::int64_t start = 0;
    float duration = 0.0f;  // ms
};

struct lap_list_memory {
    std::int32_t count = -1;
    std::array<std::uint8_t, 3> best{};
    std::array<std::uint8_t, 3> highlight{};
    std::array<std::array<char, 20>, 3> texts{};
};

inline constexpr std::size_t hud_texture_count = 20;

template <std::size_t n>
constexpr std::array<texture_ref, n> zero_texture_refs() {
    std::array<texture_ref, n> refs{};
    refs.fill(texture_ref{0, 0});
    return refs;
}
inline constexpr std::size_t race_slot_count = 17;

// The radar's placement, which every race set-up restores: a car (right,
// forward) world units from the viewed one shows at centre + scale x that, in
// the 512 x 384 units of the screen elements (y down, so cars ahead show
// above the viewed car, which sits in the middle of the strip). The strip
// (x 12-62, y 74-312) then spans about 206 units across and 480 along.
inline constexpr std::array<float, 2> race_radar_centre{37.0f, 193.0f};
inline constexpr std::array<float, 2> race_radar_scale{50.0f / 206.24f, -238.0f / 480.0f};

struct race_display_state {
    // Looked up by the race set-up; a missing texture is (0, 0), which the
    // overlay draws from its fallback slot.
    std::array<texture_ref, hud_texture_count> hud_textures = zero_texture_refs<hud_texture_count>();
    std::array<pre_race_line, 3> pre_race{};  // green, red, blue
    side_standings_list standings;
    std::array<std::int32_t, race_slot_count> results_time_cache{};
    std::uint8_t results_overlay_shown = 0;
    std::array<std::uint8_t, race_slot_count> results_rank{};
    std::uint8_t player_rank = 0;
    // The track map's markers; removed on the first results frame.
    screen_element_group map_group;

    map_texture_set map_textures;
    std::array<car_label_row, race_slot_count> labels{};
    std::array<std::int64_t, race_slot_count> label_stamps{};
    std::array<radar_marker_row, race_slot_count> radar{};
    std::array<track_map_dot_row, 8> map_dots{};
    map_text_request_row map_text;
    // Car-relative (right, forward) distance to radar units, and world (x, z)
    // to track-map units.
    std::array<float, 2> radar_scale = race_radar_scale;
    std::array<float, 2> radar_centre = race_radar_centre;
    std::array<float, 2> map_scale{0.0f, 0.0f};
    std::array<float, 2> map_offset{0.0f, 0.0f};

    std::int64_t hud_fade_start = 0;
    lap_list_memory lap_list;
    std::int32_t time_left_beeped = 0;
    wrong_way_sign_state wrong_way;
    leader_cue_memory leader;
    coin_spin_state coins;
};

inline race_display_state race_display;

// The HUD pictures by entry, and the track map of each track index.
extern const std::array<std::string_view, hud_texture_count> hud_texture_names;
extern const std::array<std::string_view, 8> track_map_texture_names;

// What the race set-up does for the display: HUD pictures looked up, the
// results cache zeroed, the side standings built (linked players in station
// order, then every ghost slot), the leader's place forgotten and every
// blink stamp 3 s old, the radar placed, and the track map's marker elements
// built (a demo race, run while the race HUD's pictures are not loaded,
// builds none).
struct race_view;
void set_up_race_display(const race_view& view, std::int64_t now_ms, bool with_track_map = true);

}  // namespace tvl
