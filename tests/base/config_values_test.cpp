/*
 * Checks how the text of a settings file becomes configuration fields and what saving puts back
 * into the file. The tests write TOML into a temporary folder through settings_folder, load it and
 * compare fields; the saving tests then change fields, call save and look keys up in the reparsed
 * file, where a null from find_path means the key is absent. A configuration also saves when it is
 * destroyed, so a test that reads the file must do so with the object's lifetime in mind. Several
 * tests also require that a bad value does not produce the bad-settings file.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "base/config.h"
#include "config_test_helpers.h"

namespace fs = std::filesystem;
using tvl::test::find_path;
using tvl::test::settings_folder;

namespace {

// One row of the float table: a settings text, the field it affects and the value that field must
// end up with.
struct float_case {
    const char* text;  // the [section] body
    // A pointer to member lets one test body check whichever float field the row names.
    float tvl::config::*member;
    float expected;
};

class config_float_fallbacks : public testing::TestWithParam<float_case> {};

// Loading must succeed for every row, since a value out of range or of the wrong type is repaired
// on its own and does not condemn the whole file.
TEST_P(config_float_fallbacks, are_clamped_or_fall_back) {
    settings_folder s;
    auto c = s.load(GetParam().text);
    EXPECT_FALSE(fs::exists(s.bad_file()));
    // The pointer is dereferenced first because unique_ptr has no ->* operator. The comparison
    // allows a few units in the last place, so clamping arithmetic need not be bit exact.
    EXPECT_FLOAT_EQ((*c).*GetParam().member, GetParam().expected) << GetParam().text;
}

// Out of range numbers are clamped, while wrong types and nan give the default: interface_scale
// 9.5 becomes 4.0 but "big" becomes 1.0. An infinite hud_position_bias still clamps to 1.0.
// anisotropic_filtering has no clamp, so -3.5 stays, but nan, infinities and 1e300, too large for
// a float, give 16. screen_pixel_density takes no integer: 1.5 is kept, yet 2 gives 1.0. The
// number 1 is not a boolean, so match_attract_to_game_volume stays on and attract_volume becomes
// 0.4.
INSTANTIATE_TEST_SUITE_P(
    table, config_float_fallbacks,
    testing::Values(
        float_case{"[display]\ninterface_scale = 0", &tvl::config::interface_scale, 0.5f},
        float_case{"[display]\ninterface_scale = 9.5", &tvl::config::interface_scale, 4.0f},
        float_case{"[display]\ninterface_scale = 2", &tvl::config::interface_scale, 2.0f},
        float_case{"[display]\ninterface_scale = \"big\"", &tvl::config::interface_scale, 1.0f},
        float_case{"[display]\ninterface_scale = nan", &tvl::config::interface_scale, 1.0f},
        float_case{"[display]\nhud_position_bias = -1", &tvl::config::hud_position_bias, 0.0f},
        float_case{"[display]\nhud_position_bias = inf", &tvl::config::hud_position_bias, 1.0f},
        float_case{"[display]\nhud_position_bias = 0.25", &tvl::config::hud_position_bias, 0.25f},
        float_case{"[display]\nhud_position_bias = true", &tvl::config::hud_position_bias, 0.95f},
        float_case{"[display]\ndraw_distance_bias = 0.5", &tvl::config::draw_distance_bias, 1.0f},
        float_case{"[display]\ndraw_distance_bias = 40", &tvl::config::draw_distance_bias, 4.0f},
        float_case{"[display]\ndraw_distance_bias = []", &tvl::config::draw_distance_bias, 2.0f},
        float_case{"[display]\nanisotropic_filtering = 8", &tvl::config::anisotropic_filtering, 8.0f},
        float_case{"[display]\nanisotropic_filtering = -3.5", &tvl::config::anisotropic_filtering, -3.5f},
        float_case{"[display]\nanisotropic_filtering = \"x\"", &tvl::config::anisotropic_filtering, 16.0f},
        float_case{"[display]\nanisotropic_filtering = nan", &tvl::config::anisotropic_filtering, 16.0f},
        float_case{"[display]\nanisotropic_filtering = -inf", &tvl::config::anisotropic_filtering, 16.0f},
        float_case{"[display]\nanisotropic_filtering = 1e300", &tvl::config::anisotropic_filtering, 16.0f},
        float_case{"[display]\nscreen_pixel_density = 1", &tvl::config::screen_pixel_density, 1.0f},
        float_case{"[display]\nscreen_pixel_density = 1.5", &tvl::config::screen_pixel_density, 1.5f},
        float_case{"[display]\nscreen_pixel_density = 2", &tvl::config::screen_pixel_density, 1.0f},
        float_case{"[audio]\ngame_volume = 3", &tvl::config::game_volume, 1.0f},
        float_case{"[audio]\ngame_volume = -0.5", &tvl::config::game_volume, 0.0f},
        float_case{"[audio]\ngame_volume = \"loud\"", &tvl::config::game_volume, 1.0f},
        float_case{"[audio]\nbackground_volume = 0.5", &tvl::config::background_volume, 0.5f},
        float_case{"[audio]\nbackground_volume = false", &tvl::config::background_volume, 0.25f},
        // The attract volume follows the game volume unless told otherwise.
        float_case{"[audio]\ngame_volume = 0.4\nattract_volume = 0.9", &tvl::config::attract_volume, 0.4f},
        float_case{"[audio]\ngame_volume = 0.4\nmatch_attract_to_game_volume = 1\nattract_volume = 0.9",
                   &tvl::config::attract_volume, 0.4f},
        float_case{"[audio]\ngame_volume = 0.4\nmatch_attract_to_game_volume = false\nattract_volume = 0.9",
                   &tvl::config::attract_volume, 0.9f},
        float_case{"[audio]\nmatch_attract_to_game_volume = false\nattract_volume = 7", &tvl::config::attract_volume, 1.0f},
        float_case{"[audio]\nmatch_attract_to_game_volume = false\nattract_volume = \"x\"", &tvl::config::attract_volume,
                   1.0f}));

// The text is pasted after the equals sign, so a row can hold any TOML value, including a float or
// a quoted string.
struct int_case {
    const char* text;
    std::int32_t expected;
};

class config_msaa : public testing::TestWithParam<int_case> {};

// Counts are powers of two from 1 to 64 and the value is rounded down to one of them: 12 gives 8
// and 31 gives 16.
TEST_P(config_msaa, takes_the_largest_sample_count_not_above_the_value) {
    settings_folder s;
    auto c = s.load(std::string("[display]\nmsaa_samples = ") + GetParam().text);
    EXPECT_EQ(c->msaa_samples, GetParam().expected) << GetParam().text;
}

// Values below 1 give 1 and values above 64 give 64. 4294967304 is 2^32 + 8, and only its low 32
// bits count, so it gives 8 and not 64. The quoted "16" is not a number and leaves the default of
// 4.
INSTANTIATE_TEST_SUITE_P(table, config_msaa,
                         testing::Values(int_case{"12", 8}, int_case{"0", 1}, int_case{"-3", 1}, int_case{"500", 64},
                                         int_case{"2", 2}, int_case{"31", 16}, int_case{"4294967304", 8},
                                         int_case{"4.0", 4}, int_case{"\"16\"", 4}));

// The text holds one or two whole lines of the gameplay section, so a row can leave audio_language
// out.
struct word_case {
    const char* text;
    std::uint8_t language;
    std::uint8_t audio_language;
};

class config_languages : public testing::TestWithParam<word_case> {};

// Without a key of its own the audio language follows the text language, except that Japanese text
// is paired with English speech.
TEST_P(config_languages, map_words_and_never_speak_japanese) {
    settings_folder s;
    auto c = s.load(std::string("[gameplay]\n") + GetParam().text);
    EXPECT_EQ(c->language, GetParam().language) << GetParam().text;
    EXPECT_EQ(c->audio_language, GetParam().audio_language) << GetParam().text;
}

// Words are matched with their exact case, so "German" falls back to English just like the unknown
// "klingon". An audio_language that is present but unusable, such as 3 or "japanese", gives
// English and does not fall back to the Italian text language.
INSTANTIATE_TEST_SUITE_P(
    table, config_languages,
    testing::Values(word_case{"language = \"french\"", tvl::language_french, tvl::language_french},
                    word_case{"language = \"klingon\"", tvl::language_english, tvl::language_english},
                    word_case{"language = \"German\"", tvl::language_english, tvl::language_english},
                    word_case{"language = \"japanese\"", tvl::language_japanese, tvl::language_english},
                    word_case{"language = \"italian\"\naudio_language = \"japanese\"", tvl::language_italian,
                              tvl::language_english},
                    word_case{"language = \"italian\"\naudio_language = \"spanish\"", tvl::language_italian,
                              tvl::language_spanish},
                    word_case{"language = \"italian\"\naudio_language = 3", tvl::language_italian,
                              tvl::language_english},
                    word_case{"language = 2", tvl::language_english, tvl::language_english}));

// An unknown theme leaves the optional empty, which differs from the explicit word "none", whereas
// an unknown or non-string colour becomes 0.
TEST(config_values, words_of_theme_and_car_colour) {
    settings_folder s;
    const struct {
        const char* text;
        std::optional<std::uint8_t> theme;
        std::uint8_t color;
    } cases[] = {
        {"user_interface_theme = \"none\"\ncar_color = \"teal\"", tvl::theme_none, 5},
        {"user_interface_theme = \"qrun\"\ncar_color = \"white\"", tvl::theme_qrun, 8},
        {"user_interface_theme = \"qrunvx\"\ncar_color = \"pink\"", tvl::theme_qrunvx, 0},
        {"user_interface_theme = \"dark\"\ncar_color = 3", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        // The configuration is destroyed at the end of each pass and saves then, before the next
        // pass overwrites the file with its own text.
        auto settings = s.load(std::string("[gameplay]\n") + c.text);
        EXPECT_EQ(settings->user_interface_theme, c.theme) << c.text;
        EXPECT_EQ(settings->car_color, c.color) << c.text;
    }
}

// Letters are raised to upper case, bytes outside the allowed set become '!', and the result is
// cut to eight characters. "ab-cd-ef-gh-" therefore gives "AB!CD!EF". The replacement works on
// bytes, so the two-byte UTF-8 letter in the second row turns into two marks, while '?' and '.'
// are kept.
TEST(config_values, default_name_is_forced_into_the_name_characters) {
    settings_folder s;
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"ab-cd-ef-gh-", "AB!CD!EF"},
        {"z\xc3\xa9", "Z!!"},
        {"Ok?.", "OK?."},
        {"", ""},
        {"a b", "A!B"},
    };
    for (const auto& c : cases) {
        auto settings = s.load(std::string("[gameplay]\ndefault_name = \"") + c.value + "\"\n");
        EXPECT_EQ(settings->default_name, c.expected) << c.value;
    }
    // With remember_name off the stored name is ignored on loading, even though the file still
    // holds a valid one.
    auto not_remembered = s.load("[gameplay]\nremember_name = false\ndefault_name = \"ACE\"\n");
    EXPECT_EQ(not_remembered->default_name, "");
}

// Saving with the flag off must remove the key already in the file, not just skip writing it. The
// name stays in memory meanwhile, so turning the flag on again brings "ACE" back.
TEST(config_values, remember_name_decides_whether_default_name_is_written) {
    settings_folder s;
    auto c = s.load("[gameplay]\ndefault_name = \"ACE\"\n");
    c->remember_name = false;
    c->save();
    EXPECT_EQ(find_path(s.parse(), {"gameplay", "default_name"}), nullptr);
    c->remember_name = true;
    c->save();
    EXPECT_EQ(find_path(s.parse(), {"gameplay", "default_name"})->as_string(), "ACE");
}

// A pair is set only when both keys are present and are integers. The lone width leaves
// window_size empty, and the float 2.0 spoils the position although x is valid.
TEST(config_values, window_position_and_size_need_both_integers) {
    settings_folder s;
    auto one = s.load("[display]\nscreen_width = 800\nscreen_position_x = 1\nscreen_position_y = 2.0\n");
    EXPECT_FALSE(one->window_size);
    EXPECT_FALSE(one->window_position);
    // 4294967297 is 2^32 + 1, which is cut down to 1, and the negative x must survive as it is.
    auto both = s.load("[display]\nscreen_width = 800\nscreen_height = 600\nscreen_position_x = -5\n"
                       "screen_position_y = 4294967297\n");
    ASSERT_TRUE(both->window_size);
    EXPECT_EQ(*both->window_size, std::make_pair(800, 600));
    ASSERT_TRUE(both->window_position);
    EXPECT_EQ(*both->window_position, std::make_pair(-5, 1));  // low 32 bits
}

// Different words may share a mode, and an accepted older word must not make the file count as
// bad. A value that is not a string gives the borderless default.
TEST(config_values, display_modes_old_and_new_words) {
    settings_folder s;
    const struct {
        const char* word;
        std::int32_t mode;
    } cases[] = {{"windowed", 0}, {"windowed_maximized", 0}, {"full_screen", 1},
                 {"full_screen_borderless", 2}, {"full_screen_windowed", 2}};
    for (const auto& c : cases) {
        auto settings = s.load(std::string("[display]\nmode = \"") + c.word + "\"\n");
        EXPECT_EQ(settings->mode, c.mode) << c.word;
        EXPECT_FALSE(fs::exists(s.bad_file())) << c.word;
    }
    auto not_a_string = s.load("[display]\nmode = 1\n");
    EXPECT_EQ(not_a_string->mode, tvl::display_borderless);
    EXPECT_FALSE(fs::exists(s.bad_file()));
}

// The refresh rate and pixel density belong to exclusive full screen, so saving in another mode
// has to delete the keys that an earlier save left in the file.
TEST(config_values, full_screen_keys_are_written_only_for_exclusive_full_screen) {
    settings_folder s;
    auto c = s.load("[display]\nmode = \"full_screen\"\nscreen_pixel_density = 2.0\n"
                    "refresh_rate_numerator = 60\nrefresh_rate_denominator = 1\n");
    EXPECT_EQ(c->refresh_rate_numerator, 60);
    c->save();
    EXPECT_EQ(find_path(s.parse(), {"display", "refresh_rate_denominator"})->as_integer(), 1);
    // The value is read back as a float because an integer would not be accepted on the next load.
    EXPECT_EQ(find_path(s.parse(), {"display", "screen_pixel_density"})->as_floating(), 2.0);
    c->mode = tvl::display_borderless;
    c->save();
    const tvl::settings_value doc = s.parse();
    EXPECT_EQ(find_path(doc, {"display", "screen_pixel_density"}), nullptr);
    EXPECT_EQ(find_path(doc, {"display", "refresh_rate_numerator"}), nullptr);
    EXPECT_EQ(find_path(doc, {"display", "refresh_rate_denominator"}), nullptr);
}

// A scale of 0 in memory stands for automatic and has no form in the file: written as 0 it would
// be clamped to 0.5 on the next load. Saving therefore leaves the earlier 2.0 in place.
TEST(config_values, an_automatic_interface_scale_leaves_the_file_key_alone) {
    settings_folder s;
    auto c = s.load("[display]\ninterface_scale = 2.0\n");
    c->interface_scale = 0.0f;
    c->save();
    EXPECT_EQ(find_path(s.parse(), {"display", "interface_scale"})->as_floating(), 2.0);
}

// The older single boolean speaks only for qor, so qrunvx stays unfinished. Saving replaces the
// boolean with a table holding one flag for each.
TEST(config_values, setup_complete_older_bool_form) {
    settings_folder s;
    auto c = s.load("[assets]\nsetup_complete = true\n");
    EXPECT_TRUE(c->setup_complete_qor);
    EXPECT_FALSE(c->setup_complete_qrunvx);
    c->save();
    const tvl::settings_value doc = s.parse();
    EXPECT_TRUE(find_path(doc, {"assets", "setup_complete", "qor"})->as_boolean());
    EXPECT_FALSE(find_path(doc, {"assets", "setup_complete", "qrunvx"})->as_boolean());
}

// The current key wins when both are present, and the older one is read only in its absence.
// Saving moves the value to the current key and drops the old one.
TEST(config_values, reverb_and_its_older_name) {
    settings_folder s;
    auto both = s.load("[audio]\nreverb = false\noriginal_reverb = true\n");
    EXPECT_FALSE(both->reverb);
    auto old = s.load("[audio]\noriginal_reverb = false\n");
    EXPECT_FALSE(old->reverb);
    old->save();
    const tvl::settings_value doc = s.parse();
    EXPECT_FALSE(find_path(doc, {"audio", "reverb"})->as_boolean());
    EXPECT_EQ(find_path(doc, {"audio", "original_reverb"}), nullptr);
}

// A section that is a number, string or array is treated as if it held no settings, and a wrongly
// typed key keeps its default: metric = 1 does not switch metric on, nor does show_damage = "no"
// switch that off.
TEST(config_values, wrong_types_and_non_table_sections_keep_defaults) {
    settings_folder s;
    auto c = s.load("display = 5\ngameplay = \"x\"\naudio = [1, 2]\n[input]\njoysticks = 3\n");
    EXPECT_FALSE(fs::exists(s.bad_file()));
    EXPECT_EQ(c->mode, tvl::display_borderless);
    EXPECT_EQ(c->hud_position_bias, 0.95f);
    auto typed = s.load("[gameplay]\nmetric = 1\nshow_damage = \"no\"\n[audio]\nstereo_compressor_qrunvx = 0\n");
    EXPECT_FALSE(typed->metric);
    EXPECT_TRUE(typed->show_damage);
    EXPECT_TRUE(typed->stereo_compressor_qrunvx);
    // Saving puts a boolean where the integer 1 stood, so the next load finds the right type.
    typed->save();
    // A section that was not a table is replaced by one.
    EXPECT_TRUE(find_path(s.parse(), {"gameplay", "metric"})->is_boolean());
}

// Loading alone must not touch the file. The inner block ends the configuration's life, and the
// save made by its destructor is what adds the version section.
TEST(config_values, an_empty_file_is_valid_and_left_alone_until_saved) {
    settings_folder s;
    s.write("");
    {
        tvl::config c(false, s.file());
        EXPECT_EQ(s.read(), "");
        EXPECT_FALSE(fs::exists(s.bad_file()));
    }
    EXPECT_NE(s.read().find("[version]"), std::string::npos);
}

// The float 0.3f widened to double is about 0.300000012, so it has to be written with the fewest
// digits that still read back as the same float. The second half proves that nothing was lost.
TEST(config_values, floats_are_written_in_their_shortest_form) {
    settings_folder s;
    auto c = s.open();
    c->hud_position_bias = 0.3f;
    c->save();
    EXPECT_NE(s.read().find("hud_position_bias = 0.3\n"), std::string::npos) << s.read();
    auto back = s.open();
    EXPECT_EQ(back->hud_position_bias, 0.3f);
}

}  // namespace

namespace {

// The TOML library keeps formatting details with a parsed value, and the old 1.0 has one decimal.
// Reusing that for the new volume would store 0.1, so the number's format must be renewed while
// its comment is kept.
TEST(config_values, a_new_value_is_not_rounded_to_the_old_values_precision) {
    settings_folder s;
    auto c = s.load("[audio]\ngame_volume = 1.0 # main volume\n[display]\nhud_position_bias = 0.5\n");
    c->game_volume = 0.123456789f;
    c->hud_position_bias = 0.25f;
    c->save();
    auto back = s.open();
    EXPECT_EQ(back->game_volume, 0.123456789f);
    EXPECT_EQ(back->hud_position_bias, 0.25f);
    EXPECT_NE(s.read().find("# main volume"), std::string::npos) << s.read();
}

// Here gameplay exists only through a dotted key and input only through a deeper header. A new
// plain key in such a table must still come out as TOML that parses, without losing the entries
// already there.
TEST(config_values, keys_added_to_implied_and_dotted_tables_can_be_written) {
    settings_folder s;
    auto c = s.load("gameplay.qrunvx.variant = \"qrun\"\n[input.joysticks.j.buttons]\n\"1\" = \"gear1\"\n"
                    "[style.qrunvx]\ngame_style = \"custom\"\n");
    c->metric = true;
    c->save();
    const tvl::settings_value doc = s.parse();
    EXPECT_TRUE(find_path(doc, {"gameplay", "metric"})->as_boolean());
    EXPECT_EQ(find_path(doc, {"gameplay", "qrunvx", "variant"})->as_string(), "qrun");
    EXPECT_EQ(find_path(doc, {"input", "joysticks", "j", "buttons", "1"})->as_string(), "gear1");
}

}  // namespace

namespace {

// 1e300 is finite as a double but far above the largest float, so it is refused along with nan and
// infinity.
TEST(config_values, pixel_density_must_be_a_usable_float) {
    settings_folder s;
    for (const char* value : {"nan", "inf", "1e300"}) {
        auto c = s.load(std::string("[display]\nscreen_pixel_density = ") + value + "\n");
        EXPECT_EQ(c->screen_pixel_density, 1.0f) << value;
    }
}

}  // namespace
