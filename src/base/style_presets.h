#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tvl {

// The second game's design options: a preset, or custom flags.
enum : std::uint8_t { game_style_updated = 0, game_style_original = 1, game_style_custom = 2 };
inline constexpr std::array<std::string_view, 3> game_style_words = {"updated", "original", "custom"};

inline constexpr std::size_t style_flag_count = 16;
using style_flag_set = std::array<bool, style_flag_count>;

// Index of each design option in a style_flag_set.
enum style_flag : std::size_t {
    spark_particles,
    original_smoke,
    original_font,
    original_speedometer,
    original_fast_time_name_font,
    hud_shake,
    color_drones_on_track_map_and_radar,
    updated_markers_on_track_map,
    flash_markers_on_track_map,
    show_ghosts_on_track_map,
    free_ghost_matches_car_color,
    large_split_times,
    enable_manual_abort_sound,
    checkpoint_ding,
    leader_sound_with_players_drones,
    leader_sound_with_ghosts,
};

// The settings-file key of each option, in index order.
inline constexpr std::array<std::string_view, style_flag_count> style_flag_keys = {
    "spark_particles",
    "original_smoke",
    "original_font",
    "original_speedometer",
    "original_fast_time_name_font",
    "hud_shake",
    "color_drones_on_track_map_and_radar",
    "updated_markers_on_track_map",
    "flash_markers_on_track_map",
    "show_ghosts_on_track_map",
    "free_ghost_matches_car_color",
    "large_split_times",
    "enable_manual_abort_sound",
    "checkpoint_ding",
    "leader_sound_with_players_drones",
    "leader_sound_with_ghosts",
};

inline constexpr style_flag_set updated_style_preset = {
    true, false, false, false, false, true, true, true, false, false, false, false, true, false, false, false};
inline constexpr style_flag_set original_style_preset = {
    false, true, true, true, true, false, false, false, true, true, true, true, false, true, true, true};
// Custom defaults: the updated preset with the leader sound in races with
// players or drones.
inline constexpr style_flag_set default_style_flags = {
    true, false, false, false, false, true, true, true, false, false, false, false, true, false, true, false};

// True when all 16 flags equal the preset's.
bool flags_match_preset(const style_flag_set& flags, const style_flag_set& preset);

// The preset of a game style, or null for custom.
const style_flag_set* style_preset(std::uint8_t game_style);

// The process-wide flags the second game reads while it runs. Written on the
// main thread (loading, the design settings page); each flag is atomic since
// the simulation thread may read them.
extern std::array<std::atomic<bool>, style_flag_count> active_style_flags;

void store_active_style_flags(const style_flag_set& flags);
style_flag_set load_active_style_flags();

}  // namespace tvl
