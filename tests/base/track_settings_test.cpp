/*
 * Checks how the difficulty and lap count of each track are read from and written to "track-N"
 * tables. Reading starts from settings the caller already holds and replaces just the values it
 * can use, clamped to their ranges. Writing fills in the seven tracks and leaves other content
 * alone, and a final read brings the same settings back.
 */
#include "base/track_settings.h"

#include <gtest/gtest.h>

namespace {

// Indexes count from 0, the names in the file from 1.
TEST(track_settings, keys) {
    EXPECT_EQ(tvl::make_track_key(0), "track-1");
    EXPECT_EQ(tvl::make_track_key(6), "track-7");
}

// Difficulty is held to 0..7 and laps to 1..99, after the number is cut to 32 bits: 4294967298 is
// 2^32 + 2 and gives 2, and -4294967295 gives 1.
TEST(track_settings, reading_clamps_and_keeps_what_it_cannot_read) {
    const struct {
        const char* table;
        tvl::track_setting expected;
    } cases[] = {
        {"difficulty = -5\nlaps = 0", {0, 1}},
        {"difficulty = 12\nlaps = 150", {7, 99}},
        {"difficulty = 4\nlaps = 1", {4, 1}},
        {"difficulty = 7\nlaps = 98", {7, 98}},
        {"difficulty = 4294967298\nlaps = 4294967299", {2, 3}},  // low 32 bits
        {"difficulty = -4294967295\nlaps = -1", {1, 1}},
        {"difficulty = \"hard\"\nlaps = 2.0", {5, 6}},
    };
    for (const auto& c : cases) {
        tvl::track_settings tracks = tvl::first_game_track_defaults;
        // Values unlike the defaults, so the last row, a string and a float, shows that unreadable
        // values leave the old ones in place.
        tracks[2] = {5, 6};
        tvl::read_track_settings(tracks, toml::parse_str<toml::ordered_type_config>(std::string("[track-3]\n") + c.table));
        EXPECT_EQ(tracks[2], c.expected) << c.table;
        EXPECT_EQ(tracks[0], tvl::first_game_track_defaults[0]);
    }
}

TEST(track_settings, tracks_that_are_not_tables_or_beyond_seven_are_not_read) {
    tvl::track_settings tracks = tvl::second_game_track_defaults;
    tvl::read_track_settings(tracks, toml::parse_str<toml::ordered_type_config>("track-1 = 5\n[track-8]\ndifficulty = 0\nlaps = 1\n"));
    EXPECT_EQ(tracks, tvl::second_game_track_defaults);
}

TEST(track_settings, writing_sets_all_seven_and_keeps_other_keys) {
    tvl::track_settings tracks = tvl::first_game_track_defaults;
    tracks[4] = {1, 42};
    // Covers three starting states: track-5 is a string and must become a table, track-2 has a
    // foreign key to keep, and track-8 lies beyond the seven and stays untouched.
    tvl::settings_value table = toml::parse_str<toml::ordered_type_config>("track-5 = \"junk\"\n[track-2]\nnote = \"mine\"\ndifficulty = 0\n[track-8]\nlaps = 3\n");
    tvl::write_track_settings(tracks, table);
    for (std::size_t i = 0; i < tvl::track_count; ++i) {
        const tvl::settings_value& t = table.at(tvl::make_track_key(i));
        EXPECT_EQ(t.at("difficulty").as_integer(), tracks[i].difficulty);
        EXPECT_EQ(t.at("laps").as_integer(), tracks[i].laps);
    }
    EXPECT_EQ(table.at("track-2").at("note").as_string(), "mine");
    EXPECT_EQ(table.at("track-8").at("laps").as_integer(), 3);
    tvl::track_settings back{};
    tvl::read_track_settings(back, table);
    EXPECT_EQ(back, tracks);
}

}  // namespace
