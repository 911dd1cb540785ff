/*
 * Checks how one game's settings block is read from a table, held in memory and written back.
 * Unusable values leave the current setting alone, numbers are clamped, and cheat lists are
 * bounded and filtered against a table of known codes. Writing also removes keys that no longer
 * apply, so many tests write into a table that already has them. The last test takes the block
 * through a real settings file, including one where the block is not a table.
 */
#include <string>

#include <gtest/gtest.h>

#include "base/settings_values.h"
#include "base/vennix_settings.h"
#include "config_test_helpers.h"

namespace fs = std::filesystem;
using tvl::test::find_path;
using tvl::test::settings_folder;

namespace {

tvl::settings_value parse(const std::string& text) { return toml::parse_str<toml::ordered_type_config>(text); }

// Reads into freshly constructed settings, so a key that is absent or refused shows up as its
// default.
tvl::vennix_settings read(const std::string& body) {
    tvl::vennix_settings s;
    tvl::read_vennix_settings(s, parse(body));
    return s;
}

// The start text is what the table holds before writing. A key given there and gone afterwards was
// removed, not merely left unwritten.
tvl::settings_value written(const tvl::vennix_settings& s, const std::string& start = "") {
    tvl::settings_value table = parse(start);
    tvl::write_vennix_settings(s, table);
    return table;
}

constexpr std::uint32_t code(std::size_t entry) { return tvl::cheat_code_table[entry].code; }

TEST(vennix_settings, defaults) {
    tvl::vennix_settings s;
    EXPECT_EQ(s.variant, tvl::variant_unset);
    EXPECT_EQ(s.select_background, 0);
    EXPECT_TRUE(s.remember_last_player_profile);
    EXPECT_TRUE(s.pin().empty());
    EXPECT_FALSE(s.drone_car_liveries_from_profile);
    EXPECT_TRUE(s.free_game_ghost);
    EXPECT_TRUE(s.free_game_continue);
    EXPECT_TRUE(s.cabinet1_bug_fix);
    EXPECT_TRUE(s.hv_attract_movies);
    EXPECT_EQ(s.ghost_opacity_scalar, 1.0f);
    EXPECT_EQ(s.tracks, tvl::second_game_track_defaults);
    EXPECT_TRUE(s.unlocked_cheats.empty());
    // Bucket count times load factor is the number of elements the set can hold before it
    // rehashes. At least 10 leaves room for every code in the table.
    EXPECT_GE(s.unlocked_cheats.bucket_count() * s.unlocked_cheats.max_load_factor(), 10.0f);
}

TEST(vennix_settings, variant_and_background_words) {
    const struct {
        const char* body;
        std::uint8_t variant;
        std::uint8_t background;
    } cases[] = {
        {"variant = \"qrun\"", 1, 0},       {"variant = \"qrunos\"", 2, 0},
        {"variant = \"qrunvx\"", 3, 0},     {"variant = \"qrunvxh\"\nselect_background = \"crv\"", 4, 1},
        {"variant = \"qrunvxk\"", 5, 0},    {"variant = \"QRUN\"\nselect_background = \"CRV\"", 0, 0},
        {"variant = 3\nselect_background = 1", 0, 0},
    };
    // The words are case-sensitive, so "QRUN" and "CRV" leave both values at 0, and so do plain
    // numbers.
    for (const auto& c : cases) {
        auto s = read(c.body);
        EXPECT_EQ(s.variant, c.variant) << c.body;
        EXPECT_EQ(s.select_background, c.background) << c.body;
    }
    tvl::vennix_settings s;
    EXPECT_EQ(tvl::find_key(written(s), "variant"), nullptr);
    s.variant = 4;
    EXPECT_EQ(written(s)["variant"].as_string(), "qrunvxh");
    // A number without a word is written as an empty string, unlike the unset variant above, which
    // writes no key.
    s.variant = 9;
    EXPECT_EQ(written(s)["variant"].as_string(), "");
    s.select_background = 1;
    EXPECT_EQ(written(s)["select_background"].as_string(), "crv");
}

// The text is cut to ten characters first and checked for digits second. So "1234567890x" is
// accepted as ten digits, while "12a45" is refused and the old "555" stays. An empty string is a
// valid pin and does replace it.
TEST(vennix_settings, pin_reading) {
    const struct {
        const char* body;
        const char* pin;
    } cases[] = {
        {"last_player_profile_pin = \"12345678901234\"", "1234567890"},
        {"last_player_profile_pin = \"0042\"", "0042"},
        {"last_player_profile_pin = \"12a45\"", "555"},
        {"last_player_profile_pin = \"1234567890x\"", "1234567890"},  // the 11th character is dropped unseen
        {"last_player_profile_pin = 1234", "555"},
        {"last_player_profile_pin = \"\"", ""},
    };
    for (const auto& c : cases) {
        tvl::vennix_settings s;
        s.set_pin("555");
        tvl::read_vennix_settings(s, parse(c.body));
        EXPECT_EQ(s.pin(), c.pin) << c.body;
        // Index 10 must hold the terminator even when ten digits fill the places before it.
        EXPECT_EQ(s.last_player_profile_pin[10], '\0');
    }
}

TEST(vennix_settings, pin_is_written_only_while_remembered) {
    // The flag does not affect reading: the pin is in memory although it is not to be remembered.
    // Writing is where it is held back, and a pin already in the table is erased.
    auto s = read("remember_last_player_profile = false\nlast_player_profile_pin = \"777\"");
    EXPECT_EQ(s.pin(), "777");
    EXPECT_EQ(tvl::find_key(written(s, "last_player_profile_pin = \"777\""), "last_player_profile_pin"), nullptr);
    s.remember_last_player_profile = true;
    EXPECT_EQ(written(s)["last_player_profile_pin"].as_string(), "777");
    s.set_pin("");
    EXPECT_EQ(tvl::find_key(written(s, "last_player_profile_pin = \"777\""), "last_player_profile_pin"), nullptr);
    // A view without a pointer clears too (the sanitizer builds check the copy).
    s.set_pin("12");
    s.set_pin(std::string_view{});
    EXPECT_EQ(s.pin(), "");
}

TEST(vennix_settings, free_game_continue_needs_the_ghost) {
    // The rule is applied on reading, whatever the text says about continuing.
    auto s = read("free_game_ghost = false\nfree_game_continue = true");
    EXPECT_FALSE(s.free_game_ghost);
    EXPECT_FALSE(s.free_game_continue);
    tvl::settings_value t = written(s);
    EXPECT_FALSE(t["free_game_ghost"].as_boolean());
    EXPECT_FALSE(t["free_game_continue"].as_boolean());
    // Set in memory against the rule, it is still written false.
    s.free_game_continue = true;
    EXPECT_FALSE(written(s)["free_game_continue"].as_boolean());
    EXPECT_FALSE(read("free_game_continue = false").free_game_continue);
}

TEST(vennix_settings, ghost_opacity_is_clamped) {
    // An integer is accepted as a number here and clamped like a float, to the range 0 to 2; a
    // string leaves the default of 1.
    EXPECT_EQ(read("ghost_opacity_scalar = 5").ghost_opacity_scalar, 2.0f);
    EXPECT_EQ(read("ghost_opacity_scalar = -1.0").ghost_opacity_scalar, 0.0f);
    EXPECT_EQ(read("ghost_opacity_scalar = 0.5").ghost_opacity_scalar, 0.5f);
    EXPECT_EQ(read("ghost_opacity_scalar = \"half\"").ghost_opacity_scalar, 1.0f);
}

TEST(vennix_settings, unlock_cheat_refuses_zero_and_too_large_and_keeps_one_copy) {
    tvl::vennix_settings s;
    s.unlock_cheat(code(0));
    s.unlock_cheat(code(0));
    s.unlock_cheat(0);
    s.unlock_cheat(0xFFFFFFFFu);
    // The argument is wider than 32 bits. Cut down, this value would be stored as 5, so it has to
    // be refused before any narrowing.
    s.unlock_cheat(0x1'0000'0005u);
    EXPECT_EQ(s.unlocked_cheats, tvl::cheat_code_set{code(0)});
    s.unlock_cheat(0xFFFFFFFEu);  // not a cheat code, but unlock_cheat does not filter
    EXPECT_EQ(s.unlocked_cheats.size(), 2u);
}

TEST(vennix_settings, cheat_lists_are_bounded_and_filtered) {
    const std::string valid = std::to_string(code(1)) + ", " + std::to_string(code(6));
    // Bad entries are dropped one by one and the good ones around them stay: of six unlocked
    // entries the two real codes are left.
    auto s = read("cheats_unlocked = [" + valid + ", 123, -5, \"x\", 0]\ncheats_enabled = [" + std::to_string(code(6)) +
                  ", 4294967295, 99]");
    EXPECT_EQ(s.unlocked_cheats, (tvl::cheat_code_set{code(1), code(6)}));
    EXPECT_EQ(s.enabled_cheats, tvl::cheat_code_set{code(6)});

    // Enabled without being unlocked still counts.
    auto only_enabled = read("cheats_enabled = [" + std::to_string(code(3)) + "]");
    EXPECT_TRUE(only_enabled.unlocked_cheats.empty());
    EXPECT_EQ(only_enabled.enabled_cheats, tvl::cheat_code_set{code(3)});

    std::string eleven;
    // The index wraps, giving codes 0 to 9 and then code 0 again: eleven entries, ten distinct.
    // The list is refused for its length, not shortened to ten, and the repeated code does not
    // bring it under the limit.
    for (int i = 0; i < 11; ++i) eleven += std::to_string(code(static_cast<std::size_t>(i % 10))) + ",";
    EXPECT_TRUE(read("cheats_unlocked = [" + eleven + "]").unlocked_cheats.empty());
    EXPECT_TRUE(read("cheats_enabled = [" + eleven + "]").enabled_cheats.empty());
    // A single number in place of an array is ignored, even when it is a valid code.
    EXPECT_TRUE(read("cheats_unlocked = " + std::to_string(code(0))).unlocked_cheats.empty());
}

TEST(vennix_settings, cheat_lists_are_written_only_when_not_empty) {
    tvl::vennix_settings s;
    tvl::settings_value t = written(s, "cheats_unlocked = [1]\ncheats_enabled = [2]");
    EXPECT_EQ(tvl::find_key(t, "cheats_unlocked"), nullptr);
    EXPECT_EQ(tvl::find_key(t, "cheats_enabled"), nullptr);
    s.unlock_cheat(code(6));
    s.unlock_cheat(code(2));
    s.enabled_cheats.insert(code(6));
    t = written(s);
    // The codes are compared as a set because the container has no defined order, so their order
    // in the file may vary.
    tvl::cheat_code_set back;
    for (const auto& v : t["cheats_unlocked"].as_array()) back.insert(static_cast<std::uint32_t>(v.as_integer()));
    EXPECT_EQ(back, s.unlocked_cheats);
    ASSERT_EQ(t["cheats_enabled"].as_array().size(), 1u);
    // Passed through a signed 32-bit integer, this code would come out as -1132689636.
    EXPECT_EQ(t["cheats_enabled"].as_array()[0].as_integer(), 3162277660);  // above 2^31, positive in the file
}

TEST(vennix_settings, hud_style_is_dropped_and_unknown_keys_kept) {
    tvl::vennix_settings s;
    tvl::settings_value t = written(s, "hud_style = 2\nmine = \"yes\"");
    EXPECT_EQ(tvl::find_key(t, "hud_style"), nullptr);
    EXPECT_EQ(t["mine"].as_string(), "yes");
}

TEST(cheat_codes, table_holds_ten_distinct_codes_of_the_stated_lengths) {
    tvl::cheat_code_set seen;
    for (const auto& entry : tvl::cheat_code_table) {
        // Compares the stated digit count with the decimal length of the code, so the two fields
        // of an entry cannot drift apart unnoticed.
        EXPECT_EQ(std::to_string(entry.code).size(), entry.digits) << entry.code;
        seen.insert(entry.code);
    }
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_GT(tvl::cheat_code_table[6].code, 0x8000'0000u);
    tvl::cheat_code_set mixed{code(0), 5, code(9), 0xFFFFFFFEu};
    // Filters in place: 5 and 0xFFFFFFFE are in no table entry and go, though unlock_cheat would
    // accept both.
    tvl::filter_cheat_codes(mixed);
    EXPECT_EQ(mixed, (tvl::cheat_code_set{code(0), code(9)}));
}

TEST(vennix_settings, the_block_survives_the_settings_file) {
    settings_folder f;
    auto c = f.load(R"([gameplay.qrunvx]
variant = "qrunvx"
remember_last_player_profile = true
last_player_profile_pin = "4242"
cheats_unlocked = [)" + std::to_string(code(4)) + R"(]
[gameplay.qrunvx.track-2]
difficulty = 6
laps = 12
)");
    EXPECT_EQ(c->vennix.variant, tvl::variant_qrunvx);
    EXPECT_EQ(c->vennix.pin(), "4242");
    // The file's track-2 is index 1 here.
    EXPECT_EQ(c->vennix.tracks[1], (tvl::track_setting{6, 12}));
    EXPECT_EQ(c->vennix.unlocked_cheats, tvl::cheat_code_set{code(4)});
    // A non-table block is ignored and replaced on saving.
    auto replaced = f.load("[gameplay]\nqrunvx = 7\n");
    EXPECT_EQ(replaced->vennix.variant, tvl::variant_unset);
    // Saved explicitly, because the object is still alive when the file is parsed below. The
    // number 7 has to give way to a table before any key can be written.
    replaced->save();
    EXPECT_TRUE(find_path(f.parse(), {"gameplay", "qrunvx", "free_game_ghost"})->is_boolean());
}

}  // namespace
