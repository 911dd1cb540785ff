#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "base/config_error.h"
#include "base/config_ids.h"
#include "base/style_presets.h"
#include "base/track_settings.h"
#include "base/vennix_settings.h"
#include "input/profiles/device_profiles.h"

namespace tvl {

inline constexpr const char* bad_settings_file_name = "tarvolt.bad.toml";

// The program's persistent settings. Built once on the main thread; loads the
// settings file on construction (writing a fresh one when there is none) and
// saves it on destruction. No lock: main thread only.
class config {
public:
    // Uses the settings file `config_file_path` gives.
    explicit config(bool portable);
    // Uses the given settings file (tests, tools).
    config(bool portable, std::filesystem::path settings_file);
    ~config();
    config(const config&) = delete;
    config& operator=(const config&) = delete;

    // Reads the settings file; never throws for a problem with the file.
    void load();
    // Writes the members into the settings file, keeping keys it does not know.
    // Write failures are logged; an unreadable existing file or a value the
    // file cannot hold throws.
    void save();
    // As save, but a failed write throws too, so that the caller can show it
    // (the settings windows' Apply).
    void save_checked();

    std::filesystem::path settings_file;
    std::filesystem::path asset_folder;
    bool setup_complete_qor = false;
    bool setup_complete_qrunvx = false;
    bool portable = false;

    std::optional<std::pair<std::int32_t, std::int32_t>> window_position;  // x, y
    std::optional<std::pair<std::int32_t, std::int32_t>> window_size;      // width, height
    std::int32_t mode = display_borderless;
    float screen_pixel_density = 1.0f;
    std::int32_t refresh_rate_numerator = 0;
    std::int32_t refresh_rate_denominator = 0;  // 0: no refresh rate chosen
    float interface_scale = 0.0f;               // 0: automatic; else 0.5..4
    float hud_position_bias = 0.95f;            // 0..1
    float draw_distance_bias = 2.0f;            // 1..4
    std::int32_t msaa_samples = 4;              // 1, 2, 4, .. 64
    float anisotropic_filtering = 16.0f;

    bool metric = false;
    bool explorer_mode = false;
    std::uint8_t language = language_english;
    std::uint8_t audio_language = language_english;  // never Japanese
    std::optional<std::uint8_t> user_interface_theme;
    bool show_damage = true;
    bool retain_damage_after_manual_abort = false;
    bool remember_name = true;
    std::uint8_t car_color = 0;
    std::string default_name;  // at most 8 of player_name_characters
    track_settings first_game_tracks = first_game_track_defaults;
    vennix_settings vennix;

    std::uint8_t game_style = game_style_custom;
    style_flag_set style_flags = default_style_flags;

    float game_volume = 1.0f;
    float attract_volume = 1.0f;
    float background_volume = 0.25f;
    bool match_attract_to_game_volume = true;
    bool reverb = true;
    bool stereo_compressor_qrunvx = true;

    joystick_profile_map joystick_profiles;
    gamepad_profile_map gamepad_profiles;
    ::tvl::keyboard_profile keyboard_profile = init_keyboard_profile();  // never stored in the file

private:
    void write_settings_file(bool write_failures_throw);
};

// Moves the unusable settings file aside as "tarvolt.bad.toml" and writes a
// fresh one from the members. `error` is the caught exception, or null.
void rename_bad_config_file(config& settings, const std::exception* error);

// Logs a save failure caught by the destructor; `error` may be null.
void log_config_save_failure(const std::exception* error);

}  // namespace tvl
