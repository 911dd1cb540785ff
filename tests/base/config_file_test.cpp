/*
 * Checks how tvl::config reads, repairs and rewrites its settings file, using real files in a
 * temporary folder. A config loads its file when constructed and saves it again when destroyed, so
 * many tests load a text, let the config go and then parse what the save left behind. A file that
 * cannot be used is moved to the bad-file name and a new one takes its place; log_capture shows
 * what was reported. The last tests leave out the explicit path and check how the settings file is
 * located from the environment and the working folder.
 */
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/config.h"
#include "base/config_paths.h"
#include "base/user_folders.h"
#include "config_test_helpers.h"
#include "input/profiles/device_profiles.h"
#include "support/environment_guard.h"

namespace fs = std::filesystem;
using tvl::test::find_path;
using tvl::test::log_capture;
using tvl::test::read_text_file;
using tvl::test::settings_folder;
using tvl::test::write_text_file;

namespace {

// Keeps only the nine permission bits, without the file type. EXPECT is used because ASSERT needs
// a function returning void; if stat fails, the zeroed struct gives 0, which does not match the
// 0600 the callers want.
mode_t permission_bits_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 0777;
}

// Every member that the file stores, compared one by one.
void expect_same_settings(const tvl::config& a, const tvl::config& b) {
    // Floating-point members are compared exactly too, so writing a value and reading it back must
    // give the very same number, not one that is merely close.
    EXPECT_EQ(a.asset_folder, b.asset_folder);
    EXPECT_EQ(a.setup_complete_qor, b.setup_complete_qor);
    EXPECT_EQ(a.setup_complete_qrunvx, b.setup_complete_qrunvx);
    EXPECT_EQ(a.window_position, b.window_position);
    EXPECT_EQ(a.window_size, b.window_size);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.screen_pixel_density, b.screen_pixel_density);
    EXPECT_EQ(a.refresh_rate_numerator, b.refresh_rate_numerator);
    EXPECT_EQ(a.refresh_rate_denominator, b.refresh_rate_denominator);
    EXPECT_EQ(a.interface_scale, b.interface_scale);
    EXPECT_EQ(a.hud_position_bias, b.hud_position_bias);
    EXPECT_EQ(a.draw_distance_bias, b.draw_distance_bias);
    EXPECT_EQ(a.msaa_samples, b.msaa_samples);
    EXPECT_EQ(a.anisotropic_filtering, b.anisotropic_filtering);
    EXPECT_EQ(a.metric, b.metric);
    EXPECT_EQ(a.explorer_mode, b.explorer_mode);
    EXPECT_EQ(a.language, b.language);
    EXPECT_EQ(a.audio_language, b.audio_language);
    EXPECT_EQ(a.user_interface_theme, b.user_interface_theme);
    EXPECT_EQ(a.show_damage, b.show_damage);
    EXPECT_EQ(a.retain_damage_after_manual_abort, b.retain_damage_after_manual_abort);
    EXPECT_EQ(a.remember_name, b.remember_name);
    EXPECT_EQ(a.car_color, b.car_color);
    EXPECT_EQ(a.default_name, b.default_name);
    EXPECT_EQ(a.first_game_tracks, b.first_game_tracks);
    EXPECT_EQ(a.vennix.variant, b.vennix.variant);
    EXPECT_EQ(a.vennix.select_background, b.vennix.select_background);
    EXPECT_EQ(a.vennix.remember_last_player_profile, b.vennix.remember_last_player_profile);
    EXPECT_EQ(a.vennix.last_player_profile_pin, b.vennix.last_player_profile_pin);
    EXPECT_EQ(a.vennix.drone_car_liveries_from_profile, b.vennix.drone_car_liveries_from_profile);
    EXPECT_EQ(a.vennix.free_game_ghost, b.vennix.free_game_ghost);
    EXPECT_EQ(a.vennix.free_game_continue, b.vennix.free_game_continue);
    EXPECT_EQ(a.vennix.cabinet1_bug_fix, b.vennix.cabinet1_bug_fix);
    EXPECT_EQ(a.vennix.hv_attract_movies, b.vennix.hv_attract_movies);
    EXPECT_EQ(a.vennix.ghost_opacity_scalar, b.vennix.ghost_opacity_scalar);
    EXPECT_EQ(a.vennix.tracks, b.vennix.tracks);
    EXPECT_EQ(a.vennix.unlocked_cheats, b.vennix.unlocked_cheats);
    EXPECT_EQ(a.vennix.enabled_cheats, b.vennix.enabled_cheats);
    EXPECT_EQ(a.game_style, b.game_style);
    EXPECT_EQ(a.style_flags, b.style_flags);
    EXPECT_EQ(a.game_volume, b.game_volume);
    EXPECT_EQ(a.attract_volume, b.attract_volume);
    EXPECT_EQ(a.background_volume, b.background_volume);
    EXPECT_EQ(a.match_attract_to_game_volume, b.match_attract_to_game_volume);
    EXPECT_EQ(a.reverb, b.reverb);
    EXPECT_EQ(a.stereo_compressor_qrunvx, b.stereo_compressor_qrunvx);
    // For device profiles only the counts are compared here; the tests that bind buttons check the
    // contents themselves.
    EXPECT_EQ(a.joystick_profiles.size(), b.joystick_profiles.size());
    EXPECT_EQ(a.gamepad_profiles.size(), b.gamepad_profiles.size());
}

TEST(config_file, first_run_writes_a_complete_owner_only_file_that_python_reads) {
    settings_folder s;
    log_capture log;
    { tvl::config c(false, s.file()); }
    // The config has been both constructed and destroyed by now, so this is the file that a whole
    // first run leaves behind.
    ASSERT_TRUE(fs::is_regular_file(s.file()));
    EXPECT_TRUE(log.contains("Saving new configuration file to \"" + s.file().string() + "\""));
    EXPECT_EQ(permission_bits_of(s.file()), 0600u);

    // Python's own TOML reader must accept the file, with every section.
    const fs::path script = s.folder() / "check.py";
    // Settings without a value must be absent from the file instead of being written as
    // placeholders, hence the "not in" checks. Python compares with doubles, so the float 0.95 has
    // to be written as 0.95; its widened form, about 0.949999988, would fail.
    write_text_file(script, R"(import sys, tomllib
with open(sys.argv[1], "rb") as f:
    d = tomllib.load(f)
assert d["version"]["semantic"] == "0.7.1", d["version"]
assert isinstance(d["version"]["hash"], str)
assert d["assets"]["setup_complete"] == {"qor": False, "qrunvx": False}
assert "path" not in d["assets"]
disp = d["display"]
assert disp["mode"] == "full_screen_borderless"
assert disp["hud_position_bias"] == 0.95 and disp["draw_distance_bias"] == 2.0
assert disp["msaa_samples"] == 4 and disp["anisotropic_filtering"] == 16.0
for k in ("screen_pixel_density", "refresh_rate_numerator", "interface_scale", "screen_width", "screen_position_x"):
    assert k not in disp, k
g = d["gameplay"]
assert g["language"] == "english" and g["audio_language"] == "english" and g["car_color"] == "red"
assert g["metric"] is False and g["explorer_mode"] is False and g["show_damage"] is True
assert g["retain_damage_after_manual_abort"] is False and g["remember_name"] is True and g["default_name"] == ""
assert "user_interface_theme" not in g
assert [(g["track-%d" % i]["difficulty"], g["track-%d" % i]["laps"]) for i in range(1, 8)] == \
    [(2, 2), (3, 3), (3, 2), (3, 3), (3, 3), (2, 3), (2, 3)]
v = g["qrunvx"]
assert v["select_background"] == "default" and v["remember_last_player_profile"] is True
assert v["drone_car_liveries_from_profile"] is False and v["free_game_ghost"] is True
assert v["free_game_continue"] is True and v["cabinet1_bug_fix"] is True and v["hv_attract_movies"] is True
assert v["ghost_opacity_scalar"] == 1.0
for k in ("variant", "last_player_profile_pin", "cheats_unlocked", "cheats_enabled", "hud_style"):
    assert k not in v, k
assert all(v["track-%d" % i] == {"difficulty": 3, "laps": 3} for i in range(1, 8))
st = d["style"]["qrunvx"]
assert st["game_style"] == "custom" and len(st) == 17
assert st["spark_particles"] is True and st["leader_sound_with_players_drones"] is True and st["original_font"] is False
assert d["input"] == {"joysticks": {}, "gamepads": {}}
a = d["audio"]
assert a == {"game_volume": 1.0, "match_attract_to_game_volume": True, "background_volume": 0.25,
             "reverb": True, "stereo_compressor_qrunvx": True}, a
)");
    // A failed assert makes Python exit with a nonzero status, which std::system passes on; the
    // file is then printed with the failure.
    const std::string command = "python3 " + script.string() + " " + s.file().string();
    EXPECT_EQ(std::system(command.c_str()), 0) << read_text_file(s.file());
}

TEST(config_file, a_fresh_file_loads_back_into_the_defaults) {
    settings_folder s;
    auto fresh = s.open();
    // fresh is still alive here, so this reads the file written during construction, before any
    // destructor has saved.
    auto again = s.open();
    expect_same_settings(*fresh, *again);
    // The keyboard profile is not part of expect_same_settings, so it is compared separately.
    EXPECT_EQ(again->keyboard_profile, tvl::init_keyboard_profile());
}

TEST(config_file, changed_members_survive_a_save_and_load) {
    settings_folder s;
    auto c = s.open();
    c->asset_folder = s.folder();
    c->setup_complete_qor = true;
    c->setup_complete_qrunvx = true;
    c->window_position = {{-20, 40}};
    c->window_size = {{1920, 1080}};
    // The density and refresh rate below are stored only where the mode uses them. With the
    // borderless default a save would drop them and the comparison at the end would fail.
    c->mode = tvl::display_full_screen;
    c->screen_pixel_density = 1.25f;
    c->refresh_rate_numerator = 60000;
    c->refresh_rate_denominator = 1001;
    c->interface_scale = 1.5f;
    c->hud_position_bias = 0.3f;
    c->draw_distance_bias = 3.3f;
    c->msaa_samples = 8;
    c->anisotropic_filtering = 4.0f;
    c->metric = true;
    c->explorer_mode = true;
    c->language = tvl::language_german;
    c->audio_language = tvl::language_spanish;
    c->user_interface_theme = tvl::theme_qrunvx;
    c->show_damage = false;
    c->retain_damage_after_manual_abort = true;
    c->car_color = 8;
    c->default_name = "ACE!";
    c->first_game_tracks[6] = {7, 99};
    c->vennix.variant = tvl::variant_qrunvxk;
    c->vennix.select_background = 1;
    // The leading zero shows that the PIN is kept as text; stored as a number it would come back
    // as 123456789.
    c->vennix.set_pin("0123456789");
    c->vennix.drone_car_liveries_from_profile = true;
    c->vennix.cabinet1_bug_fix = false;
    c->vennix.ghost_opacity_scalar = 0.4f;
    c->vennix.tracks[0] = {0, 1};
    // Two cheats are unlocked but only one is enabled, so the two sets must come back different
    // from each other.
    c->vennix.unlock_cheat(tvl::cheat_code_table[0].code);
    c->vennix.unlock_cheat(tvl::cheat_code_table[6].code);
    c->vennix.enabled_cheats.insert(tvl::cheat_code_table[6].code);
    c->game_style = tvl::game_style_original;
    // Under a named style the file need not hold single flags, as the removal of spark_particles
    // under "updated" shows further down. The flags therefore have to agree with the style, or
    // they could not come back the same.
    c->style_flags = tvl::original_style_preset;
    c->game_volume = 0.7f;
    // attract_volume is stored only while it does not follow the game volume, so this has to be
    // false for the 0.2 below to survive.
    c->match_attract_to_game_volume = false;
    c->attract_volume = 0.2f;
    c->background_volume = 0.0f;
    c->reverb = false;
    c->stereo_compressor_qrunvx = false;
    auto& stick = tvl::get_or_create_joystick_profile(c->joystick_profiles, "stick-1", "Wheel", tvl::device_type::wheel_and_pedals);
    // The index is the button number and -1 marks a button without a control. Button 1 is the gap:
    // if it were closed up on loading, start would move from button 2 to button 1.
    stick.button_bindings = {tvl::game_control::gear1, -1, tvl::game_control::start};
    c->save();
    auto back = s.open();
    expect_same_settings(*c, *back);
    const auto& read_stick = back->joystick_profiles.at("stick-1");
    EXPECT_EQ(read_stick.header, stick.header);
    // The loaded list may be longer than the three entries set above, so only a lower bound is
    // required before indexing.
    ASSERT_GE(read_stick.button_bindings.size(), 3u);
    EXPECT_EQ(read_stick.button_bindings[0], tvl::game_control::gear1);
    EXPECT_EQ(read_stick.button_bindings[1], -1);
    EXPECT_EQ(read_stick.button_bindings[2], tvl::game_control::start);
}

TEST(config_file, unknown_keys_and_sections_survive_a_load_and_save) {
    settings_folder s;
    // The returned config is not kept, so it is destroyed at the end of this statement and its
    // save has rewritten the file before parse reads it.
    s.load(R"(# my settings
[display]
mode = "windowed"
my_own_key = 42
[my_section]
word = "kept"
[gameplay.qrunvx]
future_option = true
[gameplay.track-1]
difficulty = 1
laps = 5
note = "track note"
[gameplay.track-9]
difficulty = 1
[version]
semantic = "0.1"
built_by = "me"
)");
    const tvl::settings_value doc = s.parse();
    EXPECT_EQ(find_path(doc, {"display", "my_own_key"})->as_integer(), 42);
    EXPECT_EQ(find_path(doc, {"display", "mode"})->as_string(), "windowed");
    EXPECT_EQ(find_path(doc, {"my_section", "word"})->as_string(), "kept");
    EXPECT_TRUE(find_path(doc, {"gameplay", "qrunvx", "future_option"})->as_boolean());
    EXPECT_EQ(find_path(doc, {"gameplay", "track-1", "note"})->as_string(), "track note");
    EXPECT_EQ(find_path(doc, {"gameplay", "track-1", "laps"})->as_integer(), 5);
    // The settings know tracks 1 to 7 only, so track-9 is treated like any other unknown table and
    // kept.
    EXPECT_EQ(find_path(doc, {"gameplay", "track-9", "difficulty"})->as_integer(), 1);
    // Within one table the program's own key is overwritten, here "0.1" with the current version,
    // while the foreign key beside it stays.
    EXPECT_EQ(find_path(doc, {"version", "semantic"})->as_string(), "0.7.1");
    EXPECT_EQ(find_path(doc, {"version", "built_by"})->as_string(), "me");
}

TEST(config_file, a_save_keeps_the_files_order_of_sections_and_keys_and_a_second_save_changes_nothing) {
    settings_folder s;
    s.load(R"([version]
built_by = "me"
[audio]
reverb = false
game_volume = 0.5
[display]
msaa_samples = 1
my_own_key = 42
mode = "windowed"
[my_section]
zebra = 1
apple = 2
)");
    const std::string first = s.read();
    // Loads the file that was just saved and, since the result is dropped at once, saves it again.
    // The first save may add missing keys, but this one must leave every byte as it was.
    s.open();
    EXPECT_EQ(s.read(), first) << "the second save rewrote the file differently";

    // What stood in the file keeps its order; what the save adds comes after.
    auto at = [&](std::string_view text) {
        const std::size_t found = first.find(text);
        EXPECT_NE(found, std::string::npos) << text << " is missing from\n" << first;
        return found;
    };
    // The order is not alphabetical, with reverb before game_volume and zebra before apple, so a
    // writer that sorted its keys would fail. Each text is looked up by its first occurrence in
    // the file.
    const std::vector<std::string_view> in_file_order = {"[version]", "built_by", "[audio]",    "reverb",
                                                         "game_volume", "[display]", "msaa_samples", "my_own_key",
                                                         "mode",        "[my_section]", "zebra",  "apple"};
    for (std::size_t i = 1; i < in_file_order.size(); ++i)
        EXPECT_LT(at(in_file_order[i - 1]), at(in_file_order[i])) << in_file_order[i - 1] << " / " << in_file_order[i];
    // semantic and [gameplay] were not in the loaded text, so the save added them and they belong
    // after what was already there.
    EXPECT_LT(at("built_by"), at("semantic"));
    EXPECT_LT(at("[my_section]"), at("[gameplay]"));
}

TEST(config_file, obsolete_and_inapplicable_keys_are_removed) {
    settings_folder s;
    // Most keys go because another setting makes them pointless: borderless mode drops the density
    // and refresh rate, the two false remember settings drop the name and the PIN, and the
    // "updated" style drops its single flags. attract_volume goes because matching the game volume
    // is the default. hud_style and original_reverb are obsolete names.
    s.load(R"(
[display]
mode = "full_screen_borderless"
screen_pixel_density = 2.0
refresh_rate_numerator = 60
refresh_rate_denominator = 1
[gameplay]
remember_name = false
default_name = "OLD"
[gameplay.qrunvx]
hud_style = "classic"
remember_last_player_profile = false
last_player_profile_pin = "1234"
[style.qrunvx]
game_style = "updated"
spark_particles = false
[audio]
original_reverb = false
attract_volume = 0.5
)");
    const tvl::settings_value doc = s.parse();
    for (auto path : std::initializer_list<std::initializer_list<std::string_view>>{
             {"display", "screen_pixel_density"},
             {"display", "refresh_rate_numerator"},
             {"display", "refresh_rate_denominator"},
             {"gameplay", "default_name"},
             {"gameplay", "qrunvx", "hud_style"},
             {"gameplay", "qrunvx", "last_player_profile_pin"},
             {"style", "qrunvx", "spark_particles"},
             {"audio", "original_reverb"},
             {"audio", "attract_volume"}}) {
        EXPECT_EQ(find_path(doc, path), nullptr) << *path.begin() << "." << *(path.end() - 1);
    }
    // reverb is true by default, so false can only have been carried over from original_reverb
    // before that key was removed.
    EXPECT_FALSE(find_path(doc, {"audio", "reverb"})->as_boolean());
    EXPECT_EQ(find_path(doc, {"style", "qrunvx", "game_style"})->as_string(), "updated");
}

TEST(config_file, a_file_with_a_parse_error_is_kept_byte_for_byte_and_replaced) {
    settings_folder s;
    // The first two lines are valid, the third is a syntax error, and the last two bytes are not
    // valid UTF-8, so a copy that passed through any text conversion would not match.
    const std::string broken = "[display]\nmode = \"windowed\"\nmsaa_samples = = 2\n\xff\xfe";
    log_capture log;
    auto c = s.load(broken);
    EXPECT_EQ(read_text_file(s.bad_file()), broken);
    EXPECT_TRUE(log.contains("[warning] Failed to parse configuration file. Renaming bad file to \"tarvolt.bad.toml\". Error: "));
    EXPECT_TRUE(log.contains("Saving new configuration file to"));
    // A syntax error discards the whole text: "windowed" stands before the error, yet the default
    // mode applies. Compare the next test, where the text parses and only a value is wrong.
    EXPECT_EQ(c->mode, tvl::display_borderless);
    EXPECT_EQ(find_path(s.parse(), {"display", "mode"})->as_string(), "full_screen_borderless");
    EXPECT_EQ(permission_bits_of(s.file()), 0600u);
}

TEST(config_file, an_unknown_display_mode_keeps_what_was_read_before_it) {
    settings_folder s;
    log_capture log;
    // Sections are taken in the order assets, display, gameplay, and the bad mode stops the
    // reading. Both setup flags are therefore already set, while metric keeps its default, and the
    // replacement file is written from that mixture.
    auto c = s.load("[assets]\nsetup_complete = { qor = true, qrunvx = true }\n[display]\nmode = \"fullscreen\"\n"
                    "[gameplay]\nmetric = true\n");
    EXPECT_TRUE(log.contains("Error: Invalid configuration value provided"));
    EXPECT_TRUE(fs::exists(s.bad_file()));
    EXPECT_TRUE(c->setup_complete_qor);
    EXPECT_TRUE(c->setup_complete_qrunvx);
    EXPECT_FALSE(c->metric);  // [gameplay] comes after [display]
    const tvl::settings_value doc = s.parse();
    EXPECT_TRUE(find_path(doc, {"assets", "setup_complete", "qrunvx"})->as_boolean());
    EXPECT_FALSE(find_path(doc, {"gameplay", "metric"})->as_boolean());
}

TEST(config_file, a_missing_asset_folder_makes_the_file_unusable) {
    settings_folder s;
    log_capture log;
    const fs::path missing = s.folder() / "no-such-assets";
    auto c = s.load("[assets]\npath = \"" + missing.string() + "\"\nsetup_complete = { qor = true }\n");
    // The quotes round the path may appear in the log either escaped or plain, so both forms are
    // accepted.
    EXPECT_TRUE(log.contains("Asset path doesn't exist: \\\"" + missing.string() + "\\\"") ||
                log.contains("Asset path doesn't exist: \"" + missing.string() + "\""))
        << log.text();
    // The path is stored before it is checked and setup_complete is read after it, so the config
    // keeps the missing folder but not the flag.
    EXPECT_EQ(c->asset_folder, missing);
    EXPECT_FALSE(c->setup_complete_qor);
    EXPECT_TRUE(fs::exists(s.bad_file()));
}

TEST(config_file, asset_folder_rules) {
    settings_folder s;
    fs::create_directory(s.folder() / "beside");
    // Outside portable mode an empty path is unusable.
    {
        auto c = s.load("[assets]\npath = \"\"\n");
        EXPECT_TRUE(fs::exists(s.bad_file()));
        // A leftover bad file would make the existence check in the next block fail for the wrong
        // reason.
        fs::remove(s.bad_file());
    }
    // A portable run finds a relative path beside the settings file.
    {
        auto c = s.load("[assets]\npath = \"beside\"\n", true);
        EXPECT_EQ(c->asset_folder, s.folder() / "beside");
        EXPECT_FALSE(fs::exists(s.bad_file()));
    }
    // Not portable: the same relative path is not looked for there.
    {
        auto c = s.load("[assets]\npath = \"beside\"\n", false);
        EXPECT_TRUE(fs::exists(s.bad_file()));
    }
}

TEST(config_file, a_folder_where_the_file_belongs_is_moved_aside_not_lost) {
    settings_folder s;
    // A folder cannot be read as a file, so it takes the same way as a file that does not parse:
    // it is renamed as a whole, contents included, and a regular file is written in its place.
    fs::create_directory(s.file());
    write_text_file(s.file() / "inside.txt", "keep");
    {
        log_capture log;
        tvl::config c(false, s.file());
        EXPECT_TRUE(log.contains("Failed to parse configuration file."));
    }
    EXPECT_EQ(read_text_file(s.bad_file() / "inside.txt"), "keep");
    EXPECT_TRUE(fs::is_regular_file(s.file()));
}

TEST(config_file, a_failed_rename_leaves_the_bad_file_untouched) {
    settings_folder s;
    // A rename cannot put a file in the place of a folder, so occupying the bad-file name with one
    // forces the move to fail.
    fs::create_directory(s.bad_file());
    write_text_file(s.bad_file() / "x", "occupied");
    const std::string broken = "not toml at all [";
    log_capture log;
    {
        auto c = s.load(broken);
        EXPECT_TRUE(log.contains("[error] Failed to move the bad configuration file. It has not been moved. Error: "));
    }
    // The destructor's save cannot read the file either: it is logged, nothing written.
    EXPECT_TRUE(log.contains("[error] Failed to save configuration file: "));
    // Neither the failed move nor the save in the destructor may replace the only copy of the
    // user's text.
    EXPECT_EQ(s.read(), broken);
}

TEST(config_file, an_unwritable_location_is_logged_and_the_run_goes_on) {
    settings_folder s;
    write_text_file(s.folder() / "plain-file", "");
    // Nothing can be created below a regular file, not even by root, so this path fails for any
    // user, which taking away write permission would not ensure.
    const fs::path impossible = s.folder() / "plain-file" / "tarvolt.toml";
    log_capture log;
    {
        tvl::config c(false, impossible);
        // The destructor's save fails as well; the error has to end up in the log, because an
        // exception leaving a destructor would end the program.
        c.metric = true;
    }
    EXPECT_TRUE(log.contains("[error] Failed to save configuration file to \"" + impossible.string() + "\": "));
    EXPECT_EQ(read_text_file(s.folder() / "plain-file"), "");
}

TEST(config_file, the_remembered_pin_is_never_logged) {
    settings_folder s;
    log_capture log;
    // A syntax error on the PIN's own line: the parser quotes the line.
    auto c = s.load("[gameplay.qrunvx]\nlast_player_profile_pin = \"8675309912\n");
    EXPECT_TRUE(log.contains("Failed to parse configuration file."));
    // The parser's message quotes the offending line, so the logged error has to leave that
    // quotation out.
    EXPECT_FALSE(log.contains("8675309912")) << log.text();
    // A valid PIN must stay out of the log just as well when it is set and saved normally.
    c->vennix.set_pin("8675309912");
    c->save();
    EXPECT_FALSE(log.contains("8675309912")) << log.text();
    EXPECT_EQ(permission_bits_of(s.file()), 0600u);
}

TEST(config_file, oversized_and_deeply_nested_files_are_refused_without_a_crash) {
    settings_folder s;
    {
        log_capture log;
        // The brackets nest 100000 levels deep. A parser that recursed once for each level could
        // exhaust the stack, so the depth has to be refused before that.
        auto c = s.load("a = " + std::string(100000, '[') + std::string(100000, ']') + "\n");
        EXPECT_TRUE(log.contains("nested"));
        EXPECT_TRUE(fs::exists(s.bad_file()));
    }
    {
        log_capture log;
        // One long comment is valid TOML, so only the size can be the reason for refusal. The text
        // has 10 + 5242880 + 1 = 5242891 bytes, and the bad file must keep all of them.
        std::string big = "[display]\n" + std::string(5 * 1024 * 1024, '#') + "\n";
        auto c = s.load(big);
        EXPECT_TRUE(log.contains("larger than"));
        EXPECT_EQ(fs::file_size(s.bad_file()), big.size());
    }
}

TEST(config_file, a_symbolic_link_is_written_through_to_its_target) {
    settings_folder s;
    const fs::path target = s.folder() / "real.toml";
    write_text_file(target, "[gameplay]\nmetric = true\n");
    fs::create_symlink(target, s.file());
    {
        tvl::config c(false, s.file());
        EXPECT_TRUE(c.metric);
        c.explorer_mode = true;
    }
    // Renaming a finished temporary file onto the link itself would replace the link with a
    // regular file and leave real.toml stale, so a save has to follow the link first.
    EXPECT_TRUE(fs::is_symlink(s.file()));
    EXPECT_NE(read_text_file(target).find("explorer_mode = true"), std::string::npos);
}

TEST(config_file, device_tables_are_read_and_written_through_the_profiles) {
    settings_folder s;
    // Contains one good binding, one unknown control name, one empty joystick table and one
    // gamepad entry that is a string instead of a table. None of these may make the file unusable.
    auto c = s.load(R"(
[input.joysticks.stick-1]
name = "My Wheel"
type = "wheel_and_pedals"
buttons = { "3" = "gear1", "4" = "nonsense" }
[input.joysticks.not-a-table]
[input.gamepads]
pad-1 = "not a table"
)");
    ASSERT_EQ(c->joystick_profiles.count("stick-1"), 1u);
    const auto& stick = c->joystick_profiles.at("stick-1");
    EXPECT_EQ(stick.header.display_name, "My Wheel");
    // Button "3" is stored at index 3, so the list needs at least four entries.
    ASSERT_GE(stick.button_bindings.size(), 4u);
    EXPECT_EQ(stick.button_bindings[3], tvl::game_control::gear1);
    EXPECT_TRUE(c->gamepad_profiles.empty());
    c->save();
    const tvl::settings_value doc = s.parse();
    EXPECT_EQ(find_path(doc, {"input", "joysticks", "stick-1", "buttons", "3"})->as_string(), "gear1");
    // find_path gives a null pointer for a missing path. Unlike unknown keys elsewhere, a gamepad
    // entry that is not a table does not survive the save.
    EXPECT_EQ(find_path(doc, {"input", "gamepads", "pad-1"}), nullptr);
}

TEST(config_file, a_joystick_key_that_is_not_a_number_makes_the_file_unusable) {
    settings_folder s;
    // The value is not a string, so the entry is skipped before its key matters. Below, the value
    // is a control name, the key "x" has to be a button number, and the whole file is rejected.
    auto skipped = s.load("[input.joysticks.j.buttons]\nx = true\n");
    EXPECT_FALSE(fs::exists(s.bad_file()));
    auto bad = s.load("[input.joysticks.j.buttons]\nx = \"gear1\"\n");
    EXPECT_TRUE(fs::exists(s.bad_file()));
}

TEST(config_file, a_file_without_keyboard_section_leaves_the_keyboard_profile_as_built) {
    settings_folder s;
    // The keyboard table exists but holds nothing the profile uses, so the profile must stay as
    // init_keyboard_profile builds it.
    auto c = s.load("[input]\nkeyboard = { anything = 1 }\n");
    EXPECT_EQ(c->keyboard_profile, tvl::init_keyboard_profile());
}

// Gives each test an empty home and working folder, so that a config made without an explicit path
// finds its place there and not in the real user's settings.
class config_file_place : public testing::Test {
protected:
    void SetUp() override {
        // The folders are cached once looked up, so the caches are cleared before the environment
        // changes; otherwise a folder found by an earlier test would still be used.
        tvl::reset_user_folder_caches();
        tvl::reset_config_folder_cache();
        for (const char* v : {"XDG_CONFIG_HOME", "APPDIR"}) env.unset(v);
        env.set("HOME", work.path().string());
        env.change_folder(work.path());
    }
    void TearDown() override {
        // Clears the lookups made during the test, whose results point into the temporary folder,
        // so that later tests do not inherit them.
        tvl::reset_user_folder_caches();
        tvl::reset_config_folder_cache();
    }
    // Members are destroyed in reverse order, so env goes first, while the folder it refers to
    // still exists.
    tvl::test::temp_folder work;
    tvl::test::environment_guard env;
};

TEST_F(config_file_place, first_run_creates_the_settings_folder_and_file) {
    // The test does not create cfg itself, so the config has to make both that folder and Tarvolt
    // inside it before it can write the file.
    env.set("XDG_CONFIG_HOME", (work / "cfg").string());
    {
        tvl::config c(false);
        EXPECT_EQ(c.settings_file, work / "cfg" / "Tarvolt" / "tarvolt.toml");
    }
    EXPECT_TRUE(fs::is_regular_file(work / "cfg" / "Tarvolt" / "tarvolt.toml"));
}

TEST_F(config_file_place, a_portable_file_in_the_working_folder_is_used) {
    write_text_file(work / "tarvolt.toml", "[gameplay]\nmetric = true\n");
    tvl::config c(true);
    // Both sides are made canonical because the same file may be named by a relative path or
    // through a symbolic link.
    EXPECT_EQ(fs::canonical(c.settings_file), fs::canonical(work / "tarvolt.toml"));
    EXPECT_TRUE(c.metric);
    EXPECT_TRUE(c.portable);
}

}  // namespace
