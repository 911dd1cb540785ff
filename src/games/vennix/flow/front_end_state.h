#pragma once

#include <array>
#include <cstdint>

#include "assets/asset_refs.h"

namespace tvl {

// The attract sequence's memory between frames.
struct attract_memory {
    // The step asked for now (0-39) and the one last entered (-1 none).
    std::uint8_t step = 0;
    std::int8_t entered_step = -1;
    // A step asked for from outside; taken at the start of the next frame.
    std::uint8_t pending_step = 0;
    std::int16_t index = 0;
    std::int64_t radio_press_ms = 0;
    // When the idle link check last loaded the profiles.
    std::int64_t profile_load_ms = 0;
    // The shown clip carries the free-game time table (the attract screens
    // read and clear it).
    bool free_times = false;
    // The clip the last entered step chose.
    std::int32_t chosen_clip = -1;
    // The last race earned a free game (set by the results).
    bool free_game = false;
};

// Controls the front end reads (bits of the masks) beyond the frame's own.
namespace front_control {
inline constexpr std::uint32_t view1 = 5;
inline constexpr std::uint32_t view2 = 6;
inline constexpr std::uint32_t view3 = 7;
inline constexpr std::uint32_t clear = 30;
}  // namespace front_control

// Bits of a station record's flags the front end reads and writes.
namespace station_flag {
inline constexpr std::uint16_t catch_up = 1u << 0;
inline constexpr std::uint16_t drones = 1u << 1;
inline constexpr std::uint16_t solo = 1u << 3;
inline constexpr std::uint16_t confirmed = 1u << 5;
inline constexpr std::uint16_t waiting = 1u << 6;
inline constexpr std::uint16_t manual = 1u << 10;
}  // namespace station_flag

// How long after the selection's start view2 may start a sign-in.
inline constexpr std::int64_t sign_in_window_ms = 59999;
// The wheel's usable range in steering units.
inline constexpr float wheel_span = 3768.32f;

// One movie slot of the front end.
enum class front_movie : std::uint8_t { attract = 0, background = 1, car_preview = 2, loading = 3 };

// Sub-states of the selection.
namespace selection_substate {
inline constexpr std::int32_t track = 0;
inline constexpr std::int32_t car = 2;
inline constexpr std::int32_t gearbox = 3;
inline constexpr std::int32_t loading = 4;
inline constexpr std::int32_t name_entry = 6;
inline constexpr std::int32_t number_entry = 7;
inline constexpr std::int32_t sign_in_prompt = 9;
}  // namespace selection_substate

// The race options of the car screen, each also kept in station 0's record.
struct race_options {
    bool drones = true;
    bool catch_up = true;
    std::uint8_t feedback = 1;  // 0 light, 1 medium, 2 heavy
};

// The selection front end's memory between frames (states 4 to 7 and 16).
struct front_end_memory {
    std::int32_t substate = selection_substate::sign_in_prompt;
    std::int32_t saved_substate = -1;
    std::int32_t last_substate = -1;
    std::int16_t chosen_track = -1;
    std::int16_t car_choice = 0;
    std::int16_t car_choice_raw = 0;
    std::int16_t car_choice_base = 0;
    std::array<std::uint8_t, 12> car_paints{};
    std::uint16_t automatic_gearbox = 1;
    std::array<std::uint8_t, 2> manual_allowed{1, 1};
    bool track_confirmed = false;
    bool car_confirmed = false;
    bool gearbox_confirmed = false;
    bool solo = false;
    bool last_solo = false;
    std::int16_t same_track_count = 0;
    std::int32_t link_race_kind = 0;
    bool track_timer_started = false;
    bool link_cancelled = false;
    std::int64_t confirm_ms = 0;
    std::int64_t track_cue_ms = 0;
    std::int16_t last_car_item = -1;
    std::int16_t last_gearbox_item = -1;
    // The track screen's marker: -1 until its first frame.
    std::int16_t track_marker = -1;
    bool number_reentry = false;
    std::int32_t reentry_player_index = 0;
    std::int32_t back_allowance = 3;
    std::int64_t post_race_stamp = 0;
    std::uint8_t charset_index = 0;
    std::int8_t ring_item = 0;
    std::uint8_t ring_count = 0;
    std::int8_t last_seen_ring_item = -1;
    // The item the selection-screen drawing preselects (-1 none).
    std::int8_t preselected_item = -1;
    std::int32_t entry_mode = 0;
    std::int32_t movie_clip = 0;
    std::int32_t sign_in_attempts = 0;
    race_options options;
    std::uint8_t handling_choice = 0;
    bool handling_shown = false;
    std::int32_t last_applied_track = -1;
    bool radio_combination = false;
    bool race_start_flag = false;
    // When the linked stations began to agree on a track (0 none).
    std::int64_t agreement_ms = 0;
    std::int64_t hint_ms = 0;
    // The preview's turn and the background clip's counters.
    std::int32_t turn_counter = 0;
    std::int64_t turn_start_ms = 0;
    std::int32_t clip_counter = 0;
    std::int64_t clip_start_ms = 0;
    std::int32_t preview_movie = 7;
    // The wheel detents: when the sub-state last changed, the kick phase and
    // the resting position and force it compares against.
    std::int64_t substate_change_ms = 0;
    bool kick = false;
    float kick_position = 0.0f;
    float kick_force = 0.0f;
    std::int32_t kick_push_frames = 0;
    bool kick_started = false;
    // A shared race set-up byte the model loads clear, and the one the track
    // screen sets.
    std::uint8_t race_setup_byte = 0;
    std::uint8_t front_display_value = 0;
    // This frame's new accelerator press, and whether the pedal was back at
    // rest since the last one.
    bool accelerator_pressed = false;
    bool accelerator_armed = false;
    // The character of the highlighted ring item in name and number entry
    // (kept by the selection-screen drawing with the ring).
    char ring_char = 0;
    bool drawing_on = false;
    // The name the HUD shows (every name change of the front end is copied).
    std::array<char, 13> hud_name{};
};

// What the screen models resolved for the selection screens.
inline constexpr std::size_t select_screen_texture_count = 189;
struct selection_textures {
    std::array<texture_ref, select_screen_texture_count> select{};
    // "JOIN", "JOIN_GLOW", "NOW", "NOW_GLOW".
    std::array<texture_ref, 4> join{};
};

}  // namespace tvl
