/*
 * Writes a config into the settings file while keeping what the file already holds.
 * write_settings_file parses the existing file into a document, write_settings_document updates it
 * section by section, and the result replaces the file atomically. Because the document starts
 * from the old contents, a setting that no longer applies has to be erased explicitly; merely not
 * setting it would leave the old value behind.
 */
#include <stdexcept>
#include <string>
#include <system_error>

#include <spdlog/spdlog.h>

#include "base/atomic_file.h"
#include "base/config.h"
#include "base/config_document.h"
#include "base/entry_exists.h"
#include "base/settings_document.h"
#include "base/settings_values.h"
#include "base/style_settings.h"
#include "base/version.h"
#include "input/profiles/profile_settings.h"

namespace fs = std::filesystem;

namespace tvl {

namespace {

using std::int64_t;

void write_assets(const config& c, settings_value& t) {
    if (!c.asset_folder.empty()) set_key(t, "path", c.asset_folder.string());
    // Starts from the existing table so that other keys in it survive, then stores the flags in
    // the per-game form that loading accepts.
    settings_value setup = copy_table(t, "setup_complete");
    set_key(setup, "qor", c.setup_complete_qor);
    set_key(setup, "qrunvx", c.setup_complete_qrunvx);
    set_key(t, "setup_complete", std::move(setup));
}

void write_display(const config& c, settings_value& t) {
    // Valid modes are 0 to 2, the indexes of the word table. The throw happens before the file is
    // opened for writing and outside the caught part of write_settings_file, so it reaches the
    // caller even through save().
    if (c.mode < 0 || c.mode >= static_cast<std::int32_t>(display_mode_words.size()))
        throw std::runtime_error(invalid_config_value_text);
    set_key(t, "mode", std::string(display_mode_words[static_cast<std::size_t>(c.mode)]));
    // Without a known position the keys already in the file stay as they are; the size below works
    // the same way.
    if (c.window_position) {
        set_key(t, "screen_position_x", static_cast<int64_t>(c.window_position->first));
        set_key(t, "screen_position_y", static_cast<int64_t>(c.window_position->second));
    }
    if (c.window_size) {
        set_key(t, "screen_width", static_cast<int64_t>(c.window_size->first));
        set_key(t, "screen_height", static_cast<int64_t>(c.window_size->second));
    }
    // Density and refresh rate are kept for full screen only; leaving that mode removes them from
    // the file.
    if (c.mode == display_full_screen)
        set_float(t, "screen_pixel_density", c.screen_pixel_density);
    else
        erase_key(t, "screen_pixel_density");
    // A zero denominator gives no usable rate, so both keys go together, just as loading accepts
    // them only as a pair.
    if (c.mode == display_full_screen && c.refresh_rate_denominator != 0) {
        set_key(t, "refresh_rate_numerator", static_cast<int64_t>(c.refresh_rate_numerator));
        set_key(t, "refresh_rate_denominator", static_cast<int64_t>(c.refresh_rate_denominator));
    } else {
        erase_key(t, "refresh_rate_numerator");
        erase_key(t, "refresh_rate_denominator");
    }
    // 0.5 is also the lower bound used when loading. A smaller scale is not written, and any value
    // already in the file remains.
    if (c.interface_scale >= 0.5f) set_float(t, "interface_scale", c.interface_scale);
    set_float(t, "hud_position_bias", c.hud_position_bias);
    set_float(t, "draw_distance_bias", c.draw_distance_bias);
    set_key(t, "msaa_samples", static_cast<int64_t>(c.msaa_samples));
    set_float(t, "anisotropic_filtering", c.anisotropic_filtering);
}

void write_gameplay(const config& c, settings_value& t) {
    set_key(t, "language", std::string(language_word(c.language)));
    set_key(t, "audio_language", std::string(language_word(c.audio_language)));
    set_key(t, "metric", c.metric);
    set_key(t, "explorer_mode", c.explorer_mode);
    // An unset theme must remove the key, or the word from the old file would come back on the
    // next load.
    if (c.user_interface_theme)
        set_key(t, "user_interface_theme", std::string(theme_word(*c.user_interface_theme)));
    else
        erase_key(t, "user_interface_theme");
    set_key(t, "car_color", std::string(car_color_word(c.car_color)));
    set_key(t, "show_damage", c.show_damage);
    set_key(t, "retain_damage_after_manual_abort", c.retain_damage_after_manual_abort);
    set_key(t, "remember_name", c.remember_name);
    // Turning the option off also removes the stored name from the file.
    if (c.remember_name)
        set_key(t, "default_name", c.default_name);
    else
        erase_key(t, "default_name");
    write_track_settings(c.first_game_tracks, t);
    settings_value block = copy_table(t, "qrunvx");
    write_vennix_settings(c.vennix, block);
    set_key(t, "qrunvx", std::move(block));
}

void write_style(const config& c, settings_value& t) {
    settings_value block = copy_table(t, "qrunvx");
    write_style_settings(c.game_style, c.style_flags, block);
    set_key(t, "qrunvx", std::move(block));
}

void write_audio(const config& c, settings_value& t) {
    // Written even when true, because loading treats a missing key as a match and then ignores
    // attract_volume.
    set_key(t, "match_attract_to_game_volume", c.match_attract_to_game_volume);
    // While matched, the volume is derived from game_volume on load, so storing it would be
    // redundant.
    if (c.match_attract_to_game_volume)
        erase_key(t, "attract_volume");
    else
        set_float(t, "attract_volume", c.attract_volume);
    set_float(t, "game_volume", c.game_volume);
    set_float(t, "background_volume", c.background_volume);
    // The older spelling is dropped once its value lives under "reverb".
    erase_key(t, "original_reverb");
    set_key(t, "reverb", c.reverb);
    set_key(t, "stereo_compressor_qrunvx", c.stereo_compressor_qrunvx);
}

// Records which build wrote the file; read_settings_document takes nothing from this section.
void write_version(settings_value& t) {
    set_key(t, "semantic", std::string(version_number));
    set_key(t, "hash", std::string(build_id()));
}

// Edits a copy of the section and stores it back afterwards. Keys the writer does not touch are
// kept, and if the writer throws, the section in the document is unchanged.
template <typename Writer>
void update_section(settings_value& doc, const char* key, Writer&& write) {
    settings_value section = copy_table(doc, key);
    write(section);
    set_key(doc, key, std::move(section));
}

}  // namespace

void write_settings_document(const config& c, settings_value& doc) {
    update_section(doc, "assets", [&](settings_value& t) { write_assets(c, t); });
    update_section(doc, "display", [&](settings_value& t) { write_display(c, t); });
    update_section(doc, "gameplay", [&](settings_value& t) { write_gameplay(c, t); });
    update_section(doc, "style", [&](settings_value& t) { write_style(c, t); });
    update_section(doc, "input", [&](settings_value& t) { write_input_profiles(t, c.joystick_profiles, c.gamepad_profiles); });
    update_section(doc, "audio", [&](settings_value& t) { write_audio(c, t); });
    update_section(doc, "version", [](settings_value& t) { write_version(t); });

    // Comes last so that it covers the sections added above.
    make_tables_explicit(doc);
}

void config::save() { write_settings_file(false); }

void config::save_checked() { write_settings_file(true); }

// The flag affects only failures in formatting and writing, which are logged either way. An
// exception from parsing or from a section writer leaves this method regardless, before the file
// on disk is touched.
void config::write_settings_file(bool write_failures_throw) {
    settings_value doc = empty_table();
    if (entry_exists(settings_file)) {
        doc = parse_settings_file(settings_file);
        if (!doc.is_table()) doc = empty_table();
    } else {
        spdlog::info("Saving new configuration file to \"{}\"", settings_file.string());
    }

    write_settings_document(*this, doc);

    try {
        // Owner-only: the file may hold the remembered sign-in number.
        write_file_atomically(settings_file, toml::format(doc, toml::spec::v(1, 0, 0)), owner_only_perms);
    } catch (const std::exception& e) {
        spdlog::error("Failed to save configuration file to \"{}\": {}", settings_file.string(), e.what());
        // Rethrows the original exception with its own type, for save_checked.
        if (write_failures_throw) throw;
    }
}

}  // namespace tvl
