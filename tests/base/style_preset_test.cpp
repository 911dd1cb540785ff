/*
 * Checks how a style and its flags move between settings text, the caller's variables and the
 * process-wide active flags. Reading turns a game style word into a full flag set and stores that
 * set as active; writing does the reverse and leaves the flag keys out for a preset. The tests
 * first pin down the preset tables, then read and write single tables, and last go through a whole
 * settings file. Because the active flags are shared by the process, every test runs in a fixture
 * that puts them back.
 */
#include <gtest/gtest.h>

#include "base/style_presets.h"
#include "base/style_settings.h"
#include "config_test_helpers.h"

using tvl::test::find_path;
using tvl::test::settings_folder;

namespace {

// Leaves the process-wide flags as it found them.
class style_presets : public testing::Test {
protected:
    void TearDown() override { tvl::store_active_style_flags(saved_); }
    // Loaded while the fixture is being constructed, before the test body can change the active
    // flags, so TearDown has the earlier state to restore.
    tvl::style_flag_set saved_ = tvl::load_active_style_flags();
};

// Gives one line for each flag key, such as "spark_particles = true". Setting every key to the
// same value contradicts any preset that mixes true and false.
std::string all_keys(bool value) {
    std::string text;
    for (auto key : tvl::style_flag_keys) text += std::string(key) + (value ? " = true\n" : " = false\n");
    return text;
}

TEST_F(style_presets, the_columns) {
    using enum tvl::style_flag;
    EXPECT_TRUE(tvl::updated_style_preset[spark_particles]);
    EXPECT_FALSE(tvl::original_style_preset[spark_particles]);
    EXPECT_TRUE(tvl::original_style_preset[leader_sound_with_ghosts]);
    // The custom defaults are the updated preset plus one flag.
    tvl::style_flag_set expected = tvl::updated_style_preset;
    expected[leader_sound_with_players_drones] = true;
    EXPECT_EQ(tvl::default_style_flags, expected);
    // The two presets differ in every flag, so no flag set can match both.
    for (std::size_t i = 0; i < tvl::style_flag_count; ++i)
        EXPECT_NE(tvl::updated_style_preset[i], tvl::original_style_preset[i]) << tvl::style_flag_keys[i];
}

TEST_F(style_presets, flags_match_preset_compares_all_sixteen) {
    EXPECT_TRUE(tvl::flags_match_preset(tvl::updated_style_preset, tvl::updated_style_preset));
    EXPECT_TRUE(tvl::flags_match_preset(tvl::original_style_preset, tvl::original_style_preset));
    EXPECT_FALSE(tvl::flags_match_preset(tvl::default_style_flags, tvl::updated_style_preset));
    // Flips one flag at a time and leaves the others equal. A comparison that skipped an index
    // would pass the checks above but fail here, with that index in the message.
    for (std::size_t i = 0; i < tvl::style_flag_count; ++i) {
        tvl::style_flag_set one_off = tvl::original_style_preset;
        one_off[i] = !one_off[i];
        EXPECT_FALSE(tvl::flags_match_preset(one_off, tvl::original_style_preset)) << i;
    }
}

TEST_F(style_presets, reading_a_style) {
    const struct {
        std::string body;
        std::uint8_t style;
        tvl::style_flag_set flags;
    } cases[] = {
        {"game_style = \"updated\"\n" + all_keys(false), tvl::game_style_updated, tvl::updated_style_preset},
        {"game_style = \"original\"\n" + all_keys(false), tvl::game_style_original, tvl::original_style_preset},
        {"game_style = \"anything\"", tvl::game_style_updated, tvl::updated_style_preset},
        {"game_style = \"custom\"\n" + all_keys(false), tvl::game_style_custom, tvl::style_flag_set{}},
        {"game_style = \"custom\"\nhud_shake = false\nspark_particles = 0", tvl::game_style_custom,
         [] {
             // Starts from the defaults because keys absent from the text keep the caller's value.
             // The row's spark_particles = 0 is an integer, not a boolean, so that flag stays true
             // and hud_shake alone changes.
             auto f = tvl::default_style_flags;
             f[tvl::hud_shake] = false;
             return f;
         }()},
        // Without a game style the keys are not read.
        {all_keys(false), tvl::game_style_custom, tvl::default_style_flags},
        {"game_style = 1\n" + all_keys(false), tvl::game_style_custom, tvl::default_style_flags},
    };
    for (const auto& c : cases) {
        std::uint8_t style = tvl::game_style_custom;
        tvl::style_flag_set flags = tvl::default_style_flags;
        // The active flags start out different from the defaults. The rows without a usable game
        // style therefore pass the last check only if the reader stores the caller's flags even
        // when it read no key.
        tvl::store_active_style_flags(tvl::original_style_preset);
        tvl::read_style_settings(style, flags, toml::parse_str<toml::ordered_type_config>(c.body));
        EXPECT_EQ(style, c.style) << c.body;
        EXPECT_EQ(flags, c.flags) << c.body;
        EXPECT_EQ(tvl::load_active_style_flags(), flags) << c.body;
    }
}

TEST_F(style_presets, a_style_that_is_not_a_table_changes_nothing) {
    std::uint8_t style = tvl::game_style_custom;
    tvl::style_flag_set flags = tvl::default_style_flags;
    tvl::store_active_style_flags(tvl::original_style_preset);
    // An integer in place of the table leaves the active flags as they were. A table without a
    // game style behaves differently: it still stores the caller's flags.
    tvl::read_style_settings(style, flags, tvl::settings_value(5));
    EXPECT_EQ(tvl::load_active_style_flags(), tvl::original_style_preset);
}

TEST_F(style_presets, a_preset_loses_its_keys_on_saving_and_comes_back_on_loading) {
    settings_folder s;
    {
        // The updated preset has leader_sound_with_ghosts false, the opposite of the original one,
        // so these all-true keys disagree with it. Equality shows that the preset word wins over
        // the keys beside it.
        auto c = s.load("[style.qrunvx]\ngame_style = \"updated\"\n" + all_keys(true));
        EXPECT_EQ(c->style_flags, tvl::updated_style_preset);
    }
    tvl::settings_value doc = s.parse();
    for (auto key : tvl::style_flag_keys) EXPECT_EQ(find_path(doc, {"style", "qrunvx", key}), nullptr) << key;

    {
        // Nothing here calls save: the changes reach the file when c goes out of scope. The inner
        // block must therefore close before the file is parsed again.
        auto c = s.open();
        c->game_style = tvl::game_style_original;
        c->style_flags = tvl::original_style_preset;
    }
    doc = s.parse();
    EXPECT_EQ(find_path(doc, {"style", "qrunvx", "game_style"})->as_string(), "original");
    EXPECT_EQ(find_path(doc, {"style", "qrunvx", "spark_particles"}), nullptr);
    auto back = s.open();
    EXPECT_EQ(back->game_style, tvl::game_style_original);
    EXPECT_EQ(back->style_flags, tvl::original_style_preset);
    EXPECT_EQ(tvl::load_active_style_flags(), tvl::original_style_preset);
}

TEST_F(style_presets, custom_flags_are_written_one_by_one) {
    tvl::style_flag_set flags{};
    flags[tvl::checkpoint_ding] = true;
    tvl::settings_value table = toml::parse_str<toml::ordered_type_config>("");
    tvl::write_style_settings(tvl::game_style_custom, flags, table);
    EXPECT_EQ(table.at("game_style").as_string(), "custom");
    for (std::size_t i = 0; i < tvl::style_flag_count; ++i)
        EXPECT_EQ(table.at(std::string(tvl::style_flag_keys[i])).as_boolean(), flags[i]);
    // 9 is no known style and is written as "updated". The same table still holds the flag keys
    // from the custom write, so a size of 1 shows that they were removed.
    tvl::write_style_settings(9, flags, table);
    EXPECT_EQ(table.at("game_style").as_string(), "updated");
    EXPECT_EQ(table.as_table().size(), 1u);
}

}  // namespace
