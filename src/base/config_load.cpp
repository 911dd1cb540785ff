/*
 * Fills a config from the settings file one section at a time, and writes a fresh file when none
 * exists. config::load parses the file and read_settings_document passes a copy of each section to
 * its reader, which converts the words and numbers into fields. Many absent keys leave their field
 * as it was, so the values the config held beforehand act as defaults. A missing asset folder or
 * an unknown display mode throws, which ends the whole read; load catches that and has the bad
 * file renamed.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/config.h"
#include "base/config_document.h"
#include "base/entry_exists.h"
#include "base/settings_document.h"
#include "base/settings_values.h"
#include "base/style_settings.h"
#include "input/profiles/profile_settings.h"

namespace fs = std::filesystem;

namespace tvl {

namespace {

// Finite and within the float range: a nan or an infinity must not reach the renderer.
bool fits_float(double v) { return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max(); }

// Rounds down to the nearest supported sample count: 6 gives 4 and 100 gives 64, while 1, 0 and
// negative values give 1.
std::int32_t msaa_from(std::int64_t value) {
    const std::int32_t v = low_32_bits(value);
    for (std::int32_t samples : {64, 32, 16, 8, 4, 2})
        if (v >= samples) return samples;
    return 1;
}

// First 8 bytes, lower case raised, anything else outside the name set "!".
std::string sanitize_name(const std::string& name) {
    // Works on bytes, not letters: "bob smith" is cut to "bob smit" and becomes "BOB!SMIT", and a
    // two-byte UTF-8 letter turns into "!!".
    std::string out = name.substr(0, 8);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (player_name_characters.find(c) == std::string_view::npos) c = '!';
    }
    return out;
}

void read_assets(config& c, const settings_value& t) {
    if (auto path = read_string(t, "path")) {
        // The path is tried as written first, so a relative one is resolved against the working
        // folder.
        c.asset_folder = *path;
        if (!entry_exists(c.asset_folder)) {
            // Only a portable setup retries beside the settings file: "data" with settings in
            // /opt/t becomes /opt/t/data.
            if (c.portable && !c.asset_folder.has_root_directory())
                c.asset_folder = c.settings_file.parent_path() / *path;
            if (c.asset_folder.empty() || !entry_exists(c.asset_folder))
                throw config_parse_error(fmt::format("Asset path doesn't exist: \"{}\"", c.asset_folder.string()));
        }
    }
    if (const settings_value* setup = find_key(t, "setup_complete")) {
        // A plain boolean sets just the qor flag; the table form holds one flag for each game, and
        // a key missing from it leaves that flag alone.
        if (setup->is_boolean()) {
            c.setup_complete_qor = setup->as_boolean();
        } else if (setup->is_table()) {
            if (auto v = read_bool(*setup, "qor")) c.setup_complete_qor = *v;
            if (auto v = read_bool(*setup, "qrunvx")) c.setup_complete_qrunvx = *v;
        }
    }
}

void read_display(config& c, const settings_value& t) {
    if (auto word = read_string(t, "mode")) {
        // Unlike the language and colour words, an unknown mode has no fallback and makes the
        // whole file count as bad.
        auto mode = parse_display_mode(*word);
        if (!mode) throw config_parse_error(invalid_config_value_text);
        c.mode = *mode;
    }
    auto x = read_integer(t, "screen_position_x"), y = read_integer(t, "screen_position_y");
    // Position, size and refresh rate are each taken as a pair; half a pair is ignored so that old
    // and new values never mix.
    if (x && y) c.window_position = {low_32_bits(*x), low_32_bits(*y)};
    auto w = read_integer(t, "screen_width"), h = read_integer(t, "screen_height");
    if (w && h) c.window_size = {low_32_bits(*w), low_32_bits(*h)};
    // A density written as an integer is ignored, as is one that does not fit a float.
    if (const settings_value* density = find_key(t, "screen_pixel_density");
        density && density->is_floating() && fits_float(density->as_floating()))
        c.screen_pixel_density = static_cast<float>(density->as_floating());
    auto num = read_integer(t, "refresh_rate_numerator"), den = read_integer(t, "refresh_rate_denominator");
    if (num && den) {
        c.refresh_rate_numerator = low_32_bits(*num);
        c.refresh_rate_denominator = low_32_bits(*den);
    }
    if (auto v = read_clamped(t, "interface_scale", 0.5f, 4.0f, 1.0f)) c.interface_scale = *v;
    if (auto v = read_clamped(t, "hud_position_bias", 0.0f, 1.0f, 0.95f)) c.hud_position_bias = *v;
    if (auto v = read_clamped(t, "draw_distance_bias", 1.0f, 4.0f, 2.0f)) c.draw_distance_bias = *v;
    if (auto v = read_integer(t, "msaa_samples")) c.msaa_samples = msaa_from(*v);
    // An absent key leaves the field alone, but a key with an unusable value sets 16.
    if (find_key(t, "anisotropic_filtering")) {
        auto v = read_number(t, "anisotropic_filtering");
        // No range is enforced, but the value must be a usable float.
        const bool usable = v && fits_float(*v);
        c.anisotropic_filtering = usable ? static_cast<float>(*v) : 16.0f;
    }
}

void read_gameplay(config& c, const settings_value& t) {
    if (auto word = read_string(t, "language")) c.language = parse_language(*word);
    // Needs the language read above: without its own key the audio language follows it. A key that
    // is not a string keeps the earlier value.
    if (const settings_value* audio = find_key(t, "audio_language")) {
        if (audio->is_string()) c.audio_language = parse_language(audio->as_string());
    } else {
        c.audio_language = c.language;
    }
    // Applies to both routes, so Japanese text with no audio key ends up with English audio.
    if (c.audio_language == language_japanese) c.audio_language = language_english;
    if (auto v = read_bool(t, "metric")) c.metric = *v;
    if (auto v = read_bool(t, "explorer_mode")) c.explorer_mode = *v;
    // An unknown word unsets the theme instead of keeping the previous one.
    if (auto word = read_string(t, "user_interface_theme")) c.user_interface_theme = parse_theme(*word);
    if (auto word = read_string(t, "car_color")) c.car_color = parse_car_color(*word);
    if (auto v = read_bool(t, "show_damage")) c.show_damage = *v;
    if (auto v = read_bool(t, "retain_damage_after_manual_abort")) c.retain_damage_after_manual_abort = *v;
    if (auto v = read_bool(t, "remember_name")) c.remember_name = *v;
    // Depends on remember_name having just been read; when it is off, a name in the file is
    // ignored.
    if (c.remember_name)
        if (auto name = read_string(t, "default_name")) c.default_name = sanitize_name(*name);
    read_track_settings(c.first_game_tracks, t);
    if (const settings_value* block = find_key(t, "qrunvx"); block && block->is_table()) read_vennix_settings(c.vennix, *block);
}

void read_audio(config& c, const settings_value& t) {
    if (auto v = read_clamped(t, "game_volume", 0.0f, 1.0f, 1.0f)) c.game_volume = *v;
    // An absent key behaves as a match, and so does a value that is not a boolean. Only an
    // explicit false lets attract_volume be read; otherwise it copies game_volume, which must
    // therefore be read first. With game_volume 0.4 and no match key, attract_volume becomes 0.4.
    const settings_value* match = find_key(t, "match_attract_to_game_volume");
    if (match) c.match_attract_to_game_volume = match->is_boolean() ? match->as_boolean() : true;
    if (match && !c.match_attract_to_game_volume) {
        if (auto v = read_clamped(t, "attract_volume", 0.0f, 1.0f, 1.0f)) c.attract_volume = *v;
    } else {
        c.attract_volume = std::clamp(c.game_volume, 0.0f, 1.0f);
    }
    if (auto v = read_clamped(t, "background_volume", 0.0f, 1.0f, 0.25f)) c.background_volume = *v;
    const settings_value* reverb = find_key(t, "reverb");
    // The older key counts only when "reverb" is absent, not when "reverb" holds the wrong type.
    if (!reverb) reverb = find_key(t, "original_reverb");
    if (reverb && reverb->is_boolean()) c.reverb = reverb->as_boolean();
    if (auto v = read_bool(t, "stereo_compressor_qrunvx")) c.stereo_compressor_qrunvx = *v;
}

}  // namespace

void read_settings_document(config& c, const settings_value& doc) {
    // The two readers that can reject a value come first, so their throw leaves the later sections
    // unread.
    read_assets(c, copy_table(doc, "assets"));
    read_display(c, copy_table(doc, "display"));
    read_gameplay(c, copy_table(doc, "gameplay"));
    const settings_value style = copy_table(doc, "style");
    if (const settings_value* block = find_key(style, "qrunvx"); block && block->is_table())
        read_style_settings(c.game_style, c.style_flags, *block);
    read_audio(c, copy_table(doc, "audio"));
    read_input_profiles(copy_table(doc, "input"), c.joystick_profiles, c.gamepad_profiles);
}

void config::load() {
    if (!entry_exists(settings_file)) {
        save();
        return;
    }
    spdlog::info("Config: Loading configuration file from \"{}\"", settings_file.string());
    // Holds the error's text, or no text for an exception of another kind.
    std::optional<std::optional<std::string>> failure;
    try {
        read_settings_document(*this, parse_settings_file(settings_file));
    } catch (const std::exception& e) {
        failure.emplace(e.what());
    } catch (...) {
        failure.emplace(std::nullopt);
    }
    if (!failure) return;
    // Construction must complete whatever the fresh file's save does.
    try {
        if (*failure) {
            // The caught exception no longer exists here, so its saved text is wrapped in a new
            // one to pass on.
            const std::runtime_error error(**failure);
            rename_bad_config_file(*this, &error);
        } else {
            rename_bad_config_file(*this, nullptr);
        }
    } catch (const std::exception& e) {
        log_config_save_failure(&e);
    } catch (...) {
        log_config_save_failure(nullptr);
    }
}

}  // namespace tvl
