// The second game's save-file readers read back what the fixture writer put
// into players.rwm, scores.rwm and teams.rwm, and the save-data import takes
// them from a drive's folders.
#include <gtest/gtest.h>

#include "fixtures/player_files_writer.h"
#include "fixtures/synthetic_track.h"
#include "games/vennix/players/players_file.h"
#include "games/vennix/players/save_data_import.h"
#include "games/vennix/players/score_table.h"
#include "games/vennix/players/team_table.h"

namespace tvl {
namespace {

// Gives the fields values that differ from one another, so a reader that mixes up two offsets is
// noticed. Each best entry is a pair of tag word and value.
fixtures::player_profile sample_profile(std::string name, std::string number) {
    fixtures::player_profile p;
    p.name = std::move(name);
    p.number = std::move(number);
    // The lap word carries 5 above bit 18 and 61,234 below it, 1,371,954 in all, so it is compared
    // as a whole word and not as a time.
    p.best_lap[3][1] = {0x00031234, (5u << 18) | 61234u};
    p.best_race[7][0] = {0x00030070, 190500};
    p.last_used = 123456;
    p.mileage = 321;
    p.races = 17;
    p.graded_races = 4;
    p.grade_sum = 2.5f;
    p.wins[2] = 3;
    p.track_settings[5] = 0x00021050;
    p.coin_sets[1][0] = 0x05;  // coins 0 and 2
    p.coin_sets[1][12] = 0x20;  // two completed sets
    return p;
}

// The same two profiles are written in three file versions and must decode to the same record. The
// checks use the second profile, because a wrong record size for a version would leave the first
// one intact and shift the second.
TEST(player_files_writer, every_players_version_decodes_to_the_written_profile) {
    for (std::uint8_t version : {std::uint8_t{20}, std::uint8_t{24}, std::uint8_t{25}}) {
        SCOPED_TRACE(version);
        const std::vector<std::uint8_t> file =
            fixtures::build_players_file({sample_profile("ARIN", "5550101"), sample_profile("BEX", "5550102")}, version);
        const auto header = read_players_header(file);
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->version, version);
        EXPECT_EQ(header->count, 2u);
        // The caller sizes the output; the decoder fills these two records and returns how many it
        // read.
        std::vector<player_record> records(2);
        ASSERT_EQ(decode_player_records(file, version, records), 2u);
        player_record& r = records[1];
        EXPECT_FALSE(r.is_damaged());
        EXPECT_EQ(r.name(), "BEX");
        EXPECT_EQ(r.number(), make_player_number("5550102"));
        EXPECT_EQ(r.best_lap(3, 1).tag.word, 0x00031234u);
        EXPECT_EQ(r.best_lap(3, 1).value, (5u << 18) | 61234u);
        EXPECT_EQ(r.best_race(7, 0).value, 190500u);
        EXPECT_EQ(r.last_used(), 123456u);
        EXPECT_EQ(r.mileage(), 321);
        EXPECT_EQ(r.races(), 17);
        EXPECT_EQ(r.graded_races(), 4);
        EXPECT_FLOAT_EQ(r.grade_sum(), 2.5f);
        EXPECT_EQ(r.wins(2), 3);
        EXPECT_EQ(r.track_settings(5).word, 0x00021050u);
        // The sample sets track 5 alone, so track 0 shows the default that the writer puts in for
        // new profiles.
        EXPECT_EQ(r.track_settings(0).word, player_record::new_track_settings);
        // Two completed sets count 100 each and coins 0 and 2 add one each: 2 * 100 + 2 = 202.
        EXPECT_EQ(r.coins(1), 202);
        EXPECT_TRUE(r.has_coin(1, 2));
        EXPECT_FALSE(r.has_coin(1, 1));
    }
}

TEST(player_files_writer, a_damaged_profile_fails_its_check) {
    fixtures::player_profile bad = sample_profile("CAL", "5550103");
    bad.damaged = true;
    std::vector<player_record> records(1);
    const std::vector<std::uint8_t> plain = fixtures::build_players_file({bad}, 25);
    ASSERT_EQ(decode_player_records(plain, 25, records), 1u);
    // Version 25 records are decoded as they stand, so the caller has to ask is_damaged before
    // using one.
    EXPECT_TRUE(records[0].is_damaged());
    // Version 24 checks each stored record itself and zeroes a bad one.
    const std::vector<std::uint8_t> wide = fixtures::build_players_file({bad}, 24);
    // The zeroed record is still counted, so later profiles would keep their index.
    ASSERT_EQ(decode_player_records(wide, 24, records), 1u);
    EXPECT_EQ(records[0].name(), "");
}

TEST(player_files_writer, the_score_table_reads_back_entry_by_entry) {
    fixtures::score_table t;
    // The top two bits of the tag differ by list: 1 here for index 0, 3 below for index 2, and 2
    // in the overall list.
    t.of(2, 1, 0)[0] = {(1u << 30) | 0x00030020u, 45678, 1};
    // Entry 100 is the last of a list's 101, past the ones numbered 0 to 99, so this also covers
    // the end of a list.
    t.of(7, 0, 2)[100] = {(3u << 30) | 0x00010070u, 12, 0};
    t.list[fixtures::score_table::overall][3] = {2u << 30, 999, 1};
    score_table read;
    ASSERT_EQ(decode_scores_file(fixtures::build_scores_file(t), read), scores_file_state::good);
    EXPECT_EQ(read.list(2, 1, 0)[0].tag.word, (1u << 30) | 0x00030020u);
    EXPECT_EQ(read.list(2, 1, 0)[0].value, 45678);
    EXPECT_EQ(read.list(2, 1, 0)[0].player, 1);
    EXPECT_EQ(read.list(7, 0, 2)[100].value, 12);
    EXPECT_EQ(read.overall()[3].value, 999);
    // The last argument spoils the check of an otherwise valid file, while the next line changes
    // nothing but the version, so each failure has one cause and its own state.
    EXPECT_EQ(decode_scores_file(fixtures::build_scores_file(t, 31, true), read), scores_file_state::bad_check);
    EXPECT_EQ(decode_scores_file(fixtures::build_scores_file(t, 30), read), scores_file_state::wrong_version);
}

TEST(player_files_writer, the_team_table_reads_back_with_its_percentage) {
    fixtures::team_table t;
    // Blocks are laid out as track * 2 + variant, so index 5 is read back below as block(2, 1).
    t[5].write_position = 3;
    t[5].oldest_position = 0;
    t[5].results = {150000, 160000, 170000};
    // One below the smallest of the three results, 150,000. The writer stores the number as given,
    // and the reader must return it unchanged.
    t[5].threshold = 149999;
    t[5].races = 3;
    t[5].qualified = 1;
    team_table read;
    ASSERT_EQ(decode_teams_file(fixtures::build_teams_file(t, 15), read), teams_file_state::good);
    const team_block& b = read.block(2, 1);
    EXPECT_EQ(b.write_position, 3u);
    EXPECT_EQ(b.results[2], 170000);
    EXPECT_EQ(b.threshold, 149999);
    EXPECT_EQ(b.races, 3u);
    EXPECT_EQ(b.qualified, 1u);
    EXPECT_EQ(read.percentage, 15u);
    EXPECT_EQ(decode_teams_file(fixtures::build_teams_file(t, 15, 4, true), read), teams_file_state::bad_check);
}

TEST(player_files_writer, a_drive_folder_of_them_is_imported) {
    fixtures::score_table scores;
    scores.of(0, 0, 1)[0] = {0x00030000u, 95000, 1};
    save_file_map files;
    files["PLAYERS/players.rwm"] =
        fixtures::build_players_file({sample_profile("ARIN", "5550101"), sample_profile("BEX", "5550102")});
    files["PLAYERS/scores.rwm"] = fixtures::build_scores_file(scores);
    files["PLAYERS/teams.rwm"] = fixtures::build_teams_file({}, 0);
    save_data_import state;
    // The state is cleared before the import fills it.
    state.clear();
    EXPECT_TRUE(import_save_data(state, files).empty());
    ASSERT_EQ(state.profiles.records.size(), 2u);
    EXPECT_EQ(state.profiles.kept_count, 2u);
    EXPECT_TRUE(state.profiles.find(make_player_number("5550102")).has_value());
    ASSERT_NE(state.scores_copy, nullptr);
    // The copy starts at the first entry, without the file's version byte. A list takes 101
    // entries of 12 bytes, 1212 in all, so list 1 of track 0 starts there, and the value follows
    // the 4-byte tag. A track's six lists make up the 7272.
    EXPECT_EQ((*state.scores_copy)[7272 * 0 + 1212 + 4], 0x18);  // 95000 = 0x17318, low byte at offset 4
    EXPECT_EQ(state.teams_copy.size(), 6736u);
}

TEST(player_files_writer, the_synthetic_drives_save_data_imports_whole) {
    save_file_map files;
    for (auto& [path, bytes] : fixtures::synthetic::vennix_save_files()) files[path] = bytes;
    save_data_import state;
    state.clear();
    EXPECT_TRUE(import_save_data(state, files).empty());
    EXPECT_EQ(state.profiles.records.size(), 3u);
    EXPECT_EQ(state.profiles.kept_count, 3u);
    ASSERT_NE(state.scores_copy, nullptr);
    score_table scores;
    decode_score_table(*state.scores_copy, scores);
    // Runs with the player count of 3 before the values are read, so an entry that broke a limit
    // or named a fourth player would be zeroed and fail the checks below.
    scores.validate_all(3);  // nothing the game's checks would drop
    EXPECT_EQ(scores.list(1, 0, 0)[0].value, 61000);
    EXPECT_EQ(scores.list(1, 0, 1)[2].player, 2);
    EXPECT_EQ(state.teams_copy.size(), 6736u);
    // Ghost files are keyed by bare file name, without the folder they came from.
    EXPECT_TRUE(state.ghost_files.contains("phan2_3.rom"));
}

}  // namespace
}  // namespace tvl
